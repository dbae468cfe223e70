// The account-book rebuild wizard: five pages that ask how the new book is made (only from
// the open book's data), which base data it keeps and where its file goes, then sum the
// answers up. It only asks; the rebuild runs after it closed with OK.
#pragma once

#include <QDialog>
#include <QString>

class QAction;
class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeView;

namespace kv {

// Keep bits of the rebuild: a set bit keeps that base data in the new book.
inline constexpr int KeepAccounts = 0x01;
inline constexpr int KeepWares = 0x02;
inline constexpr int KeepCustomers = 0x04;
inline constexpr int KeepProviders = 0x08;
inline constexpr int KeepStoreRooms = 0x20;
inline constexpr int KeepCapitalAccounts = 0x40;

// Pages: 0 First, 1 SelectCreateType, 2 SelectCreateBy, 3 SelectAccountFile, 4 End. Next
// runs the action of the page (AcGuidNext, AcSelectCreateTYpe, Ac2TypeOk,
// AcSelectAccountDiection, AcFinish); Back the reverse.
// Invariants:
//  1. Page 4 is reached only through CheckLocation: the folder exists, a name is typed and no
//     file of AccountFileName exists.
//  2. Back is enabled on every page but page 0.
//  3. "取消" (and Escape, and the window's close button) closes with Cancel only after the
//     user confirmed it.
class TFmNewAccountBookWizard : public QDialog {
public:
    explicit TFmNewAccountBookWizard(QWidget* Parent = nullptr);

    // 0 blank, 1 from the open book's data, 2 from its balances; 0 when none is checked.
    int CreateKind() const;
    // The Keep bits of the checked boxes.
    int KeepOptions() const;
    // The chosen folder joined with the file-name part of the typed name, ".wdb" appended
    // when it has no extension.
    QString AccountFileName() const;
    bool AutoOpenChecked() const;
    bool DefaultFileChecked() const;
    // False, after a balloon at the directory list, when the folder does not exist, no name
    // is typed or the file exists.
    bool CheckLocation();
    // "%s\r\n\r\n存放位置: %s " of the kind's description and AccountFileName.
    QString SummaryText() const;
    // The directory list shows and selects the folder.
    void SetDirectory(const QString& Folder);
    QString Directory() const { return FDirectory; }
    int PageIndex() const;

    QStackedWidget* NbWizard;
    QRadioButton* RbBlank;
    QRadioButton* RbCreateBy;
    QRadioButton* RbCreateByInit;
    QCheckBox* EO2;
    QCheckBox* Eo21;
    QCheckBox* EO22;
    QCheckBox* EO23;
    QCheckBox* EO25;
    QCheckBox* EO26;
    QCheckBox* EO1;
    QTreeView* ShellTreeView1;
    QLineEdit* EAccountBookFileName;
    QPlainTextEdit* EWizInfo;
    QCheckBox* EDefaultFile;
    QCheckBox* EAutoOpen;
    QPushButton* BtBack;
    QPushButton* BtNext;
    QPushButton* BtCancel;
    QAction* acBack;
    QAction* AcGuidNext;
    QAction* AcSelectCreateTYpe;
    QAction* Ac2TypeOk;
    QAction* AcSelectAccountDiection;
    QAction* AcFinish;

protected:
    void reject() override; // the cancel question first

private:
    void GoTo(int Page, QAction* NextAction);
    void acBackExecute();
    void AcSelectCreateTYpeExecute();
    void AcSelectAccountDiectionExecute();
    void EO2Click();
    // Expands the directory list down to FDirectory and selects it, once the list knows it.
    void ShowDirectory();

    QFileSystemModel* FDirModel;
    QString FDirectory;
    bool FShowPending = false; // FDirectory is to be shown once the list has read it
    QAction* FNextAction = nullptr;
};

} // namespace kv
