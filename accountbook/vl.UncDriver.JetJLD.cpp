// The local account-book driver: addresses, the login loop, the properties dialog and the
// backup and repair of a book file.
#include "accountbook/vl.UncDriver.JetJLD.h"

#include "accountbook/AdoConn.Access.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/DbError.h"
#include "accountbook/JetJLD.FmLogin.h"
#include "accountbook/JetJLD.FmOption.h"
#include "accountbook/Orvane.AccountBook.Sql.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/velm.DbxConn.h"
#include "accountbook/velm.DbxWait.h"
#include "accountbook/vl.UncInfoBuilder.JLD.h"
#include "accountbook/vl.UncInfoBuilder.Jet.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/Velm.UNcParser.h"
#include "core/velm.MsgBox.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>

#include <filesystem>
#include <memory>
#include <optional>

namespace kv {

namespace {

QString NotAvailableText(TConnectionType Kind, const QString& UNC) {
    return Format(u"该程序暂不支持%s: %s", {TUncParser::ConnectionTypeCaption(Kind), UNC});
}

void LoginWarning(const QString& Text) {
    TMsgBox{QStringLiteral("登陆"), Text}.Warning();
}

} // namespace

int TJetJLDUncDriver::ShowOption() {
    TFmJetJLDOption form(ProgDetail());
    // The address the run was started with, until a default is stored; else the default.
    if (IProgram* prog = GetProgram()) {
        const QString start = prog->Get_Option()->Get_StartUNC();
        form.ReadFrom(start.isEmpty() ? prog->Get_Option()->Get_DefaultUNC() : start);
    }
    UIService().ExecDialog(form);
    return 0;
}

Ref<IAccountBookInfoElement> TJetJLDUncDriver::OpenUNC(const QString& UNC, IProgressTaskCallback* PtaskCB,
                                                       QString& ErrorText) {
    ErrorText.clear();
    TUncParser parser;
    parser.UNC = UNC;
    parser.AccountBook_DefaultDBName = ProgDetail().AccountBook_DefaultDBName;
    if (!parser.Parse()) {
        // The parser does not read the prefix it writes for local data connections.
        if (UNC.startsWith(TUncParser::FormatUNC(QString(), ct_Sqlite), Qt::CaseInsensitive))
            ErrorText = NotAvailableText(ct_Sqlite, UNC);
        else
            ErrorText = Format(u"无法识别的帐套地址格式: %s", {UNC});
        return {};
    }
    if (parser.Get_ConnectionType() == ct_JLD) return OpenHosted(parser, PtaskCB, ErrorText);
    if (parser.Get_ConnectionType() != ct_JET4) {
        ErrorText = NotAvailableText(parser.Get_ConnectionType(), UNC);
        return {};
    }
    // A file name with the program's own extension names a cloud account book.
    IProgram* prog = GetProgram();
    if (prog && prog->IsMyFileExt(parser.SrvStr)) return OpenHosted(parser, PtaskCB, ErrorText);
    TJetUncInfoBuilder builder;
    Ref<IAccountBookInfoElement> info;
    if (!builder.TryToInfoElement(UNC, parser.SrvStr, info, PtaskCB)) ErrorText = builder.ErrorText;
    // The book opens; until its repeated numbers are mended, their tables take a number twice.
    if (info && !builder.RepeatedNumbers.isEmpty())
        TMsgBox{QStringLiteral("单据编号重复"),
                Format(u"帐套 %s 中以下单据编号重复，修改这些单据的编号之前，其单据表不能防止重复编号:\r\n%s",
                       {UNC, builder.RepeatedNumbers.join(QStringLiteral("\r\n"))})}
            .Warning();
    return info;
}

QStringList TJetJLDUncDriver::Get_CloudDomainList() {
    return {QStringLiteral("cloud")};
}

Ref<IAccountBookInfoElement> TJetJLDUncDriver::OpenHosted(TUncParser& Parser, IProgressTaskCallback* PtaskCB,
                                                          QString& ErrorText) {
    TTaskScope task(PtaskCB, QStringLiteral("帐套"));
    Parser.CloudDomainList = Get_CloudDomainList();
    if (!Parser.Resolve(PtaskCB)) {
        ErrorText = Format(u"无法解析帐套地址: %s", {Parser.UNC});
        return {};
    }
    // The cloud look-up tells the kind the book is reached as; only "JLD:" is opened here.
    if (Parser.Get_ConnectionType() != ct_JLD) {
        ErrorText = NotAvailableText(Parser.Get_ConnectionType(), Parser.UNC);
        return {};
    }
    TJLDUncInfoBuilder builder;
    builder.AppName = ProgDetail().Program_Name;
    builder.UNCStr = Parser.UNC;
    builder.SrvStr = Parser.SrvStr;
    builder.ip = Parser.Ip;
    builder.port = Parser.Port;
    builder.DbName = Parser.DbName;
    builder.Tls = HostedTlsOf(Parser.UNC);
    Ref<IAccountBookInfoElement> info;
    if (!builder.TryToInfoElement(PtaskCB, info))
        ErrorText = !builder.ErrorText.isEmpty()
                        ? builder.ErrorText
                        : Format(u"无法连接帐套服务器或服务器上没有该帐套: %s", {Parser.UNC});
    return info;
}

void TJetJLDUncDriver::Login(Ref<IAccountBookInfoElement>& Info, Ref<ISqlAccountBookElement>& AccountBook,
                             Ref<IAccountElement>& Account, QString& UserName) {
    AccountBook.reset();
    Account.reset();
    TFmJetJLDLogin form(this);
    const QString title = QGuiApplication::applicationDisplayName();
    if (Info) {
        form.SetAccountBook(Info);
        form.setWindowTitle(Format(u"登录-%s-%s", {Info->Caption(), title}));
    } else {
        form.setWindowTitle(Format(u"登录-%s", {title}));
    }
    IProgram* prog = GetProgram();
    form.EUserName->setEditText(prog ? prog->Get_Option()->Get_LoginUserName()
                                     : (UserName.isEmpty() ? QStringLiteral("Administrator") : UserName));
    // Executing the checked action unchecks it: the selector stays closed when a book is given.
    form.AcOption->setChecked(bool(Info));
    form.AcOption->trigger();

    int failures = 0;
    while (failures < 3) {
        if (UIService().ExecDialog(form) != QDialog::Accepted) break;
        // Each OK asks the server again, also after the user stopped a wait of the one before.
        DbxCommandAsksAgain();
        const QString name = form.EUserName->currentText();
        const QString password = form.EPassWrd->text();
        Ref<IAccountBookInfoElement> chosen = form.Get_AccountBook();
        if (!chosen) continue;
        Info = chosen;
        Ref<ISqlAccountBookElement> book;
        Ref<IAccountElement> account;
        try {
            if (!IsMyAccountBookType(chosen.get())) {
                LoginWarning(QStringLiteral("账套不能被该程序解析，请使用其他软件登陆"));
                continue;
            }
            if (OpenAccountBook(chosen.get(), name, book, password)) book->LoginUser(name, password, account);
        } catch (const EDbxCallStopped&) {
            // The user stopped a wait of the server and was told so at the stop: the dialog
            // again with the password he typed, and no try counted.
            form.KeepTypedPassword();
            continue;
        } catch (const EAbort&) {
            throw;
        } catch (const Exception&) {
            // The book could not be opened for the user or not read: told as it is, and it
            // counts as a try.
            TellLoginFailure(std::current_exception());
            ++failures;
            continue;
        }
        if (account) {
            UserName = name;
            AccountBook = book;
            Account = account;
            if (const auto* ov = dynamic_cast<const TOvAccountBookElement*>(book.get()); ov && ov->OldFormPassword())
                TMsgBox{QStringLiteral("密码"), QString::fromUtf16(OldFormPasswordText)}.Info();
            return;
        }
        LoginWarning(QStringLiteral("无效的用户名密码"));
        ++failures;
    }
}

void TellLoginFailure(const std::exception_ptr& Error) {
    const Exception* e = ExceptionOf(Error);
    const bool ofBook = dynamic_cast<const EDatabaseError*>(e) || dynamic_cast<const EDbxLinkError*>(e) ||
                        dynamic_cast<const EBookReadFailed*>(e);
    TMsgBox{QStringLiteral("登陆"), ofBook ? WithFailureCause(QStringLiteral("登录时未能读取帐套"), FailureOf(Error))
                                         : ExceptionMessage(Error, QStringLiteral("未知错误"))}
        .Error();
}

void BackUpAccountBookFile(const QString& FileName, const QString& TargetFileName) {
    const QFileInfo source(FileName);
    const QFileInfo target(TargetFileName);
    if (target.exists() && source.exists() && target.canonicalFilePath() == source.canonicalFilePath())
        throw Exception(Format(u"备份文件不能是帐套文件本身: %s", {TargetFileName}));
    std::shared_ptr<TSqliteDb> db = TAccessTunnelBuilder{FileName}.Build();
    db->BackupTo(TargetFileName);
}

QString RepairCopyName(const QString& FileName) {
    return FileName + QStringLiteral(".repair");
}

void RepairAccountBookFile(const QString& FileName) {
    const TAccessTunnelBuilder tunnel{FileName};
    if (!tunnel.FileExists()) throw Exception(tunnel.MissingFileText());
    // The file is this process's alone until it is replaced: another running program that
    // held it open would go on writing into the replaced file, and its writes would be lost.
    std::optional<TExclusiveFileHold> hold;
    try {
        hold.emplace(FileName);
    } catch (const EFileInUse& e) {
        if (e.InThisProcess())
            throw Exception(Format(u"帐套文件正在使用，请先关闭该帐套再修复: %s", {FileName}));
        throw Exception(
            Format(u"帐套文件正被其他程序使用，请先在其他程序中关闭该帐套再修复: %s", {FileName}));
    }
    // One name for the copy: a repair that was interrupted leaves at most this file, and the
    // next repair (the only one, while the hold lasts) clears it first.
    const QString repaired = RepairCopyName(FileName);
    auto removeCopy = [&] { QFile::remove(repaired); };
    removeCopy();
    try {
        tunnel.Build()->VacuumInto(repaired);
        TSqliteDb copy(repaired, TSqliteDb::TOpenMode::OpenExisting);
        // The copy keeps the index pages as they were; rebuilding them repairs a broken index.
        copy.ExecuteSqliteScript(QStringLiteral("REINDEX"));
        const QString check = copy.IntegrityCheck();
        if (check != QLatin1String("ok"))
            throw Exception(Format(u"帐套文件修复失败: %s\r\n%s", {FileName, check}));
    } catch (...) {
        removeCopy();
        throw;
    }
    std::error_code error;
    std::filesystem::rename(repaired.toStdString(), FileName.toStdString(), error);
    if (error) {
        removeCopy();
        throw Exception(
            Format(u"帐套文件修复失败: %s\r\n%s", {FileName, QString::fromStdString(error.message())}));
    }
}

} // namespace kv
