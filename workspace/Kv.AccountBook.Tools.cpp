// The account-book menu's last item: download a hosted book, or rebuild a local one.
#include "workspace/Kv.AccountBook.Tools.h"

#include "accountbook/DataConn.Cause.h"
#include "accountbook/DataConn.Dbx.h"
#include "accountbook/Kv.Power.h"
#include "accountbook/vl.UncDriver.JetJLD.h"
#include "accountbook/velm.WizContext.DownLocal.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/Velm.UNcParser.h"
#include "core/Velm.Wizard.h"
#include "core/uCommFunc.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.MsgBox.h"
#include "reports/Kv.Event.h"
#include "workspace/Kv.AccountBook.h"
#include "workspace/Velm.FmMain.h"
#include "workspace/uFmNewAccountBookWizard.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

namespace kv {

namespace {

const QString RebuildCaption = QStringLiteral("帐套重建");
// Serves both ways: RebuildAccountBook cuts it from the book's address, and BuildRebuiltFile puts
// it before the temporary file's path.
const QString LocalPrefix = QStringLiteral("JET4:");

bool StartProgramOnBook(const QString& BookFile) {
    if (const auto& slot = KvBookToolSlots().StartProgramOnBook) return slot(BookFile);
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), {BookFile});
}

} // namespace

TKvBookToolSlots& KvBookToolSlots() {
    static TKvBookToolSlots instance;
    return instance;
}

HRESULT TKv13AccountBookElement::InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) {
    const HRESULT result = TOvAccountBookElement::InitContextMenu(Items, UIGUID);
    // Any other result of the base menu goes back unchanged, and no item is added.
    if (result != S_OK) return result;
    // The kind of connection decides the item's caption here and, captured by value, the command
    // it runs later.
    const bool hosted = bool(Supports<IFileBackConn>(Get_SqlDataConn()));
    TMenuMaker maker;
    maker.Caption = hosted ? QStringLiteral("下载至本地(&L)...") : QStringLiteral("帐套重建(&R)...");
    // The item keeps the book alive: a menu may outlive the book's window.
    maker.OnClick = [self = Ref<TKv13AccountBookElement>(this), hosted](QObject* Sender) {
        if (hosted)
            self->DownloadToLocal(Sender);
        else
            self->RebuildAccountBook(Sender);
    };
    Items << NewSeparatorItem() << maker.Build();
    return S_OK;
}

void TKv13AccountBookElement::DownloadToLocal(QObject*) {
    // Asked again at the click, because the connection may differ from the one the menu was built
    // for; without it the command ends silently.
    const Ref<IFileBackConn> files = Supports<IFileBackConn>(Get_SqlDataConn());
    IProgram* program = GetProgram();
    if (!files || !program) return;
    const Ref<IProgramOption> option = program->Get_Option();
    const Ref<TDLWizContext> context = MakeRef<TDLWizContext>();
    if (const Ref<IAccountElement> account = Get_ActiveAccountElement()) context->UserName = account->Caption();
    context->InitPath = option->Get_BackPath();
    // No backup folder has been set yet, so the wizard starts in the home directory.
    if (context->InitPath.isEmpty()) context->InitPath = QDir::homePath();
    // The wizard works on the context: the user name and start path go in above, and the file name
    // and the two final options are read from it below.
    if (!TWizEngine::DoWizard(context.get())) return;

    const QString local = context->Get_LocalFileName();
    const QString folder = QFileInfo(local).absolutePath();
    // Stored before the download starts, so the folder is offered next time even if this download
    // fails or is stopped.
    option->Set_BackPath(folder);
    const Ref<IProgressTaskCallback> progress = program->NewWindowProgressCallback();
    const HRESULT result = DownloadBookToFile(files.get(), local, progress.get());
    if (result == S_FALSE) return; // stopped by the user: nothing was written
    if (result != S_OK) {
        TMsgBox{context->Get_Title(),
                WithFailureCause(Format(u"帐套下载失败，未生成文件:\r\n%s", {QDir::toNativeSeparators(local)}),
                                 Supports<IDataConn>(files).get())}
            .Error();
        return;
    }
    TMsgBox{context->Get_Title(), Format(u"帐套下载完成，已生成帐套文件:\r\n%s", {QDir::toNativeSeparators(local)})}.Info();
    // The two options are independent: the folder may be shown and the book started as well, while
    // the present book stays open in this process.
    if (context->Get_bLocInExploer()) OpenFolder(folder);
    if (context->Get_bOpenAfterDown() && !StartProgramOnBook(local))
        TMsgBox{context->Get_Title(), Format(u"无法打开帐套: %s", {QDir::toNativeSeparators(local)})}.Error();
}

void TKv13AccountBookElement::RebuildAccountBook(QObject*) {
    const TKvPower power{Supports<IAuthorityAccountBook>(this)};
    if (!power.CanRebuildAccountBook()) {
        power.ShowNoRight(RebuildCaption);
        return;
    }
    const QString unc = Get_UNC();
    // Only an address with the local prefix has a file to rebuild. For "JET4:D:\a.mdb" the
    // position is 0 and the 5 characters of the prefix are cut, leaving "D:\a.mdb".
    const int at = unc.indexOf(LocalPrefix, 0, Qt::CaseInsensitive);
    if (at < 0) return;
    const QString source = unc.mid(at + LocalPrefix.size());

    TFmNewAccountBookWizard wizard;
    wizard.SetDirectory(QFileInfo(source).absolutePath());
    if (UIService().ExecDialog(wizard) != QDialog::Accepted) return;
    // Only a book from the open one's data can be chosen; the other kinds build nothing.
    if (wizard.CreateKind() != 1) return;
    const QString target = wizard.AccountFileName();
    // The file must be complete before its address becomes the default or is opened, so any result
    // but S_OK ends the command here.
    if (BuildRebuiltFile(source, target, wizard.KeepOptions()) != S_OK) {
        TMsgBox{RebuildCaption, Format(u"帐套重建失败，未生成帐套文件:\r\n%s", {QDir::toNativeSeparators(target)})}
            .Error();
        return;
    }
    TMsgBox{RebuildCaption, Format(u"帐套重建完成，已生成帐套文件:\r\n%s", {QDir::toNativeSeparators(target)})}.Info();
    const QString address = TUncParser::FormatUNC(target, ct_JET4);
    if (wizard.DefaultFileChecked())
        if (IProgram* program = GetProgram()) program->Get_Option()->Set_DefaultUNC(address);
    if (!wizard.AutoOpenChecked()) return;
    auto* window = dynamic_cast<TFmMain*>(Get_AccountBookWindow().get());
    if (!window) return;
    // Queued: the disconnection clears the menu whose item runs this command.
    QTimer::singleShot(0, window, Guarded([window, address] {
                           // The old book is disconnected before the new one is opened. The window
                           // is the timer's context, so nothing runs if it is destroyed first; the
                           // address is a copy, since the wizard is gone by then.
                           window->Disconnect();
                           window->OpenUNC(address);
                       }));
}

// The clearing is done on a temporary copy, so the source keeps its data, and the target file is
// written by the last step alone.
HRESULT TKv13AccountBookElement::BuildRebuiltFile(const QString& SourceFile, const QString& TargetFile, int Keep) {
    // An existing target is refused before the slow work; QFile::copy would not overwrite it
    // either.
    if (QFileInfo::exists(TargetFile)) return E_FAIL;
    QString copy;
    try {
        copy = NewTempFileName();
        BackUpAccountBookFile(SourceFile, copy);
    } catch (const Exception&) {
        // The name is still empty if finding a temporary name was what failed; otherwise a partly
        // written copy may be lying there.
        if (!copy.isEmpty()) QFile::remove(copy);
        return E_FAIL;
    }
    // Removes the copy on each return from here on, success included. It stands outside the inner
    // block so that the connection to the file is closed first.
    const auto removeCopy = qScopeGuard([&] { QFile::remove(copy); });
    {
        Ref<ISqlDataConn> conn;
        IProgram* program = GetProgram();
        // The caller compares with S_OK, so the 1 returned here is reported as a failure just like
        // E_FAIL.
        if (!program || !program->UNCToDataConn(LocalPrefix + copy, nullptr, conn) || !conn) return 1;
        // Keep carries the wizard's options into the SQL that clears the data, run as one batch.
        if (conn->ExecuteBatchSql(TKvReBuild{conn}.ClearAllDataSql(Keep)) != S_OK) return E_FAIL;
    } // the copy's connection closes here, before the file is copied
    return QFile::copy(copy, TargetFile) ? S_OK : E_FAIL;
}

} // namespace kv
