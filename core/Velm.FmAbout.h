// The About box: the program's logo, name, version, chat group, a picture to follow the
// maker's public account, the product's description and a link to the maker's web site.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace kv {

class IProgram;

// The program's own logo, used when the resource library has none.
inline constexpr char OwnProgLogo[] = ":/Prog/ProgLogo";

class TFmAbout : public QDialog {
public:
    explicit TFmAbout(QWidget* parent = nullptr);

    // Fills the box from the program: logo, "Velmora for %s", "Version %s", "官方QQ群: %s",
    // and the site link (plain text while no web host is set).
    void LoadProg(IProgram* Prog);
    // The library's "ProgLogo", else the program's own (OwnLogo); 0 with a logo, 1 without.
    int LoadLogo();

    QLabel* ProgImage;
    QLabel* ProductName;
    QLabel* LbVersion;
    QLabel* QRImage;
    QLabel* lblQQg;
    QLabel* LDescription;
    QLabel* Label6;
    QPushButton* BtOK;
    QString OwnLogo = QString::fromLatin1(OwnProgLogo);

private:
    IProgram* FProg = nullptr;
    QString FSiteURL;
};

} // namespace kv
