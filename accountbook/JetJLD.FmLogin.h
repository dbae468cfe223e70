// The login dialog "登录": user name, password and the account book to log in to, chosen from
// the recent account books or from a file. It only collects the choice; the driver opens the
// book and checks the user. Every box and file dialog goes through the user-interface service.
#pragma once

#include "core/uinterface.h"

#include <QDialog>
#include <QFileDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kv {

// The open dialog of the login: it cannot be closed on a file that does not open as an
// account book ("文件类型错误"); the book it opened is kept in Info.
class TFmOpenAccountBookFile : public QFileDialog {
public:
    TFmOpenAccountBookFile(IUncDriver* Driver, QWidget* parent);

    Ref<IAccountBookInfoElement> Info;

    void accept() override;

private:
    IUncDriver* FDriver;
};

// States:
//  1. BtOk is enabled exactly while EAccoutBook shows an account book (SetAccountBook).
//  2. PlMore is visible exactly while AcOption is checked; the form is FullHeight high then,
//     OptionHeight less otherwise.
//  3. EPassWrd is empty whenever the dialog is shown and whenever it gets the focus, except
//     in the showing after KeepTypedPassword: then it keeps its text through the showing and
//     the window's coming back active, until the focus leaves it within the dialog (the user
//     clicks or tabs elsewhere; coming back then empties it) or the dialog closes.
class TFmJetJLDLogin : public QDialog {
public:
    // Driver opens the files and tells the book types; it must outlive the dialog.
    explicit TFmJetJLDLogin(IUncDriver* Driver, QWidget* parent = nullptr);

    // Shows the book in EAccoutBook (null clears it) and fills the user list from it.
    void SetAccountBook(const Ref<IAccountBookInfoElement>& Info);
    Ref<IAccountBookInfoElement> Get_AccountBook() const { return FAccountBook; }

    // Runs AcSelectAccountBook: from the recent account books (RadioButton1) or from a file
    // (RFromFolder).
    void AcSelectAccountBookExecute();
    // The next showing keeps the password typed (state 3): the user stopped the wait of his OK
    // himself, which is no failed try, and his next OK sends the same password.
    void KeepTypedPassword() { FKeepPassword = true; }

    QLabel* ProgImage;
    QComboBox* EUserName;
    QLineEdit* EPassWrd;
    QWidget* PlMore;
    QAction* AcSelectAccountBook;
    QToolButton* SbSelectAccountBook;
    QLineEdit* EAccoutBook;
    QRadioButton* RadioButton1;
    QRadioButton* RFromFolder;
    QPushButton* BtOk;
    QPushButton* BtCancel;
    QAction* AcOption;
    QToolButton* Button1;
    int FullHeight = 0;
    int OptionHeight = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void AcOptionExecute(bool Checked);
    void SelectFromFile();
    void SelectFromRecent();
    // After a choice: the book when it is of this program, else an error box naming What and
    // an empty EAccoutBook; the caption follows.
    void TakeChosen(const Ref<IAccountBookInfoElement>& Info, const QString& What);
    void PlaceButtons();

    IUncDriver* FDriver;
    Ref<IAccountBookInfoElement> FAccountBook;
    bool FKeepPassword = false;
};

} // namespace kv
