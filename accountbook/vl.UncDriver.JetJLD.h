// The driver of local account books ("JET4:" and a file) and hosted ones ("JLD:" and a server
// text, and file names of cloud account books): opening an address, the login dialog with its
// three tries, the properties dialog, and the file actions of that dialog (backup, repair).
// Addresses "SRV:", "VLD:" and "LITE:" cannot be opened by this program: they answer "not
// available".
#pragma once

#include "accountbook/vl.UncDriver.h"

#include <QString>
#include <QStringList>

#include <exception>

namespace kv {

struct TUncParser;

// What a user whose password matched only its digest of the old form is told after the login.
inline constexpr char16_t OldFormPasswordText[] =
    u"您的密码仍是旧版本保存的格式：开头相同的其他密码也能登录这个用户。\r\n"
    u"请在“工具”菜单的“修改登录者密码”中设置新密码（可以仍用原来的密码），以新的格式保存。";

// Login states: the dialog is shown until OK leads to a user account, the dialog is
// cancelled, or three tries were refused ("无效的用户名密码", or the server's text when it
// asks to wait before the next try); a book of another program is refused without counting
// as a try, and so is an OK whose wait of the server the user stopped (told once, at the stop;
// the next OK asks the server again). A user whose password matched only its old form is told
// OldFormPasswordText once logged in.
class TJetJLDUncDriver : public TSqlUncDriver {
public:
    // The properties dialog filled from the program's default address; 0.
    int ShowOption() override;
    void Login(Ref<IAccountBookInfoElement>& Info, Ref<ISqlAccountBookElement>& AccountBook,
               Ref<IAccountElement>& Account, QString& UserName) override;
    // A "JET4:" address of an account-book file opens it; a "JLD:" address, or a file name
    // with the program's own extension (a cloud account book), is resolved and opened on its
    // server. Every other address gives null with the reason: an address that does not parse,
    // a kind this program does not open, a missing file, a file that is no account book of
    // this program, a hosted book that cannot be resolved or reached.
    Ref<IAccountBookInfoElement> OpenUNC(const QString& UNC, IProgressTaskCallback* PtaskCB,
                                         QString& ErrorText) override;

protected:
    // The domain words that mark cloud account-book names: "cloud".
    virtual QStringList Get_CloudDomainList();

private:
    Ref<IAccountBookInfoElement> OpenHosted(TUncParser& Parser, IProgressTaskCallback* PtaskCB,
                                            QString& ErrorText);
};

// Tells the user in the login's box ("登陆") why an OK did not log in, raised as Error (an
// Exception): a failure of the book (a statement, the file, the link to its server, a read
// that failed) as "登录时未能读取帐套" with its cause in Chinese, the failure's own text in the
// details; any other failure by its text. The opening of the book after the user check (the
// window's first reads) is told the same way, and the login dialog comes back.
void TellLoginFailure(const std::exception_ptr& Error);

// Copies the account-book file into TargetFileName (replaced when it exists) with SQLite's
// online backup, safe while the book is open. Raises, leaving the target as it was, when the
// file is missing or no account book, when the target is the file itself, or when the copy
// fails.
void BackUpAccountBookFile(const QString& FileName, const QString& TargetFileName);

// Rebuilds a closed account-book file: a compacted copy with every index rebuilt, written to
// RepairCopyName beside it, replaces it once the copy passes the integrity check. The file
// is held exclusively throughout (no other process can open it meanwhile). Raises, leaving
// the file as it was, when a connection of this program or another running program holds it
// open, when it is missing or no account book, or when a step fails.
void RepairAccountBookFile(const QString& FileName);
// The one name of the repair's copy: "<file>.repair".
QString RepairCopyName(const QString& FileName);

} // namespace kv
