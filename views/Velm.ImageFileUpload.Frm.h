// The frame of the picture upload ("图形"): the chosen file, its size and pixels, and a size
// limit by tab under which the picture goes up shrunk and re-compressed as JPEG. The preview
// loads a file by its extension as the picture page does, so a file the page could not show
// (a PNG, content not of its extension, a picture too large) is no picture here either.
#pragma once

#include "views/Velm.Picture.Helper.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QIODevice;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

namespace kv {

class TFrmImageFileUpload : public QWidget {
public:
    explicit TFrmImageFileUpload(QWidget* Parent = nullptr);

    // The size limit of a tab: none (0 x 0) on tab 0, then 1920 x 1024, 1024 x 768, 800 x 600
    // and 640 x 480.
    static QSize TabLimit(int Tab);
    // W x H fitted into Limit with its proportions kept, never enlarged.
    static QSize FitSize(const QSize& Size, const QSize& Limit);

    // EFilePath and EFileName joined as a path.
    QString ImageFileName() const;
    // Whether the chosen tab's limit shrinks the picture.
    bool bSizeLimit() const;
    // The picture fitted to the tab's limit as JPEG into Stream.
    void SaveLimitToJpgStream(QIODevice& Stream) const;
    // What a choice in the dialog does: the preview, the name, the folder and the picture's
    // size and pixels; a file that does not load clears the preview.
    void LoadFile(const QString& FileName);
    const TPicture& Picture() const { return FPicture; }

    // The open-picture dialog, starting at the given name; answers the chosen file, empty
    // when cancelled.
    std::function<QString(const QString& Start)> OpenPictureDialog;

    QWidget* Panel1;
    QLineEdit* EFileName;
    QLineEdit* EFilePath;
    QLineEdit* EImageInfo;
    QPushButton* BSelect; // "选择(&S)..."
    QTabBar* TabControl1;
    QLabel* Image1;
    QLabel* LCompressInfo;

private:
    void TabChanged();
    TPicture FPicture;
};

} // namespace kv
