// The account-book properties dialog "属性": the default account-book address (a local file or
// a cloud account book, reached plain or over TLS), its test, and the actions on the file
// (properties, folder, repair, backup). Every box and file dialog goes through the
// user-interface service.
#pragma once

#include "core/Velm.Types.h"
#include "core/Velm.Prog.option.h"

#include <QDialog>
#include <QFileDialog>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kv {

// The save dialog of the backup: a target that exists is replaced only after the user agreed.
class TFmSaveBackUpFile : public QFileDialog {
public:
    explicit TFmSaveBackUpFile(QWidget* parent);
    void accept() override;
};

// The address of the dialog is "JET4:" and EFileName while the page "帐套文件" is shown,
// "JLD:" and ESrvIP while the page "云端帐套" is. The file actions (AcFileOption,
// AcFileLocation, AcRepair, AcBackUp) only run on an existing file; otherwise a balloon at
// EFileName says "该帐套文件不存在". The cloud page also holds how its address is reached
// (CbTls, ECertFile), kept in the option store beside the known books under that address;
// a certificate file named there must exist before it is stored or tested.
class TFmJetJLDOption : public QDialog {
public:
    explicit TFmJetJLDOption(const TProgConst& ProgConst, QWidget* parent = nullptr);

    // Shows a "JET4:" address on the file page and a "JLD:" address on the cloud page with
    // its stored TLS setting; any other address changes nothing.
    void ReadFrom(const QString& UNC);
    QString Get_UNC() const;
    TUncTls Get_Tls() const;

    QTabWidget* PgActype;
    QWidget* TsFile;
    QWidget* TsCloud;
    QLineEdit* EFileName;
    QLineEdit* ESrvIP;
    QCheckBox* CbTls;
    QLineEdit* ECertFile;
    QLabel* LbCloudHelp;
    QAction* acSelectFIle;
    QAction* AcFileOption;
    QAction* AcFileLocation;
    QAction* AcRepair;
    QAction* AcBackUp;
    QAction* AcSelectHistory;
    QAction* acTestServer;
    QAction* acApply;
    QAction* acSelectCert;
    QPushButton* btSelectFile;
    QPushButton* btSelectCert;
    QPushButton* btFileHistory;
    QPushButton* btCloudHistory;
    QPushButton* btTest;
    QPushButton* btOk;
    QPushButton* btCancel;
    QPushButton* btApply;
    TProgConst ProgConst;

private:
    // True when EFileName names an existing file; else the balloon.
    bool CheckFileExists();
    // On the cloud page: true when TLS names no certificate file or an existing one; else
    // the balloon at ECertFile.
    bool CheckCertFile();
    // Stores the address (and on the cloud page its TLS setting); false, storing nothing,
    // when CheckCertFile refuses.
    bool Apply();
    void TestServer();
    void SelectCert();
    void SelectHistory();
    void SelectFile();
    void FileOption();
    void FileLocation();
    void Repair();
    void BackUp();
};

} // namespace kv
