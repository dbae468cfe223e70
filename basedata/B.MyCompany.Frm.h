// The editing frame of the own company with its logo, and its edit context. A logo larger than
// the logo panel is cut to the panel's size around its centre.
#pragma once

#include "basedata/B.EditFrame.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

namespace kv {

// The logo's stored form: the picture's own file bytes and the class name of its format
// ("TJpegImage" for JPEG pictures, "TBitmap" for bitmaps; every other picture is kept as a
// bitmap). Empty when there is no logo.
struct TCompanyLogo {
    QImage Image;
    QByteArray Bytes;
    QString ClassName;

    bool IsEmpty() const { return Image.isNull(); }
    // The picture of a file as the logo button takes it: a picture wider or higher than
    // MaxSize becomes a bitmap of at most that size holding its centre. Empty for a file that
    // holds no picture.
    static TCompanyLogo FromFile(const QString& FileName, const QSize& MaxSize);
    // The stored form read back; empty for an unknown class name or text that holds no picture.
    static TCompanyLogo FromBase64(const QString& ClassName, const QString& Text);
    // Base64 of Bytes as the picture helper stores pictures.
    QString ToBase64() const;
};

class TFrmCompany : public QWidget {
public:
    explicit TFrmCompany(QWidget* Parent = nullptr);

    // Shows the logo (centred in pLogo); an empty logo clears it.
    void SetLogo(const TCompanyLogo& Logo);
    const TCompanyLogo& Logo() const { return FLogo; }
    // The picture-open dialog; answers the chosen file, empty when cancelled.
    std::function<QString()> OpenPictureDialog1;

    QLabel* lbTitle; // "本公司信息"
    QLineEdit* ECompanyName;
    QLineEdit* EAccountBookCode;
    QLineEdit* EAddress;
    QLineEdit* EZip;
    QLineEdit* EPhone;
    QLineEdit* EFax;
    QLineEdit* EWeb;
    QLineEdit* EArea;
    QLineEdit* EAD;
    QToolButton* BLogo; // "公司图标..."
    QFrame* pLogo;      // 256 x 128
    QLabel* Elogo;

private:
    void BLogoClick();
    TCompanyLogo FLogo;
};

class TCompanyEditContext : public TFrameEditContext<TFrmCompany> {
public:
    QString Get_Caption() override { return u"本公司"_qs; }
    // The company name must be given: else the balloon "必录项" / "[公司名称]不能为空。".
    bool DoOK() override;
    // 0 for the company, 1 for anything else.
    HRESULT ReadObj(IInterface* Object) override;
    // 0 for the company, E_FAIL for anything else.
    HRESULT WriteObj(IInterface* Object) override;
};

} // namespace kv
