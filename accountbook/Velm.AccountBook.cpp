// The identity and the login of the open account book: login and logout in their order, the
// idle jobs of the login, the business date, the path lookups and the voucher-number search.
#include "accountbook/Velm.AccountBook.h"

#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/velm.MsgBox.h"
#include "core/velm.ProgressWorker.h"

namespace kv {

// Carries an open account book from login to logout and answers questions about its identity. The
// simple element takes address, caption and hint from the bound information element and keeps
// computed answers in SmartBuff until they are cleared. Login fills FLoginData, notes the book in
// the program's options and queues idle jobs made by factories in a shared slot table; Logout
// undoes this, using the login GUID as the sign that a login is active. Path lookups and the
// voucher search go through the login's syntax manager and so find nothing outside a login.
TAccountBookSlots& AccountBookSlots() {
    static TAccountBookSlots Slots;
    return Slots;
}

// ---- TSimpleAccountBookElement

bool TSimpleAccountBookElement::QueryDefaultAccountBook() {
    IProgram* prog = GetProgram();
    return prog && prog->Get_Option()->Get_DefaultUNC() == Get_UNC();
}

bool TSimpleAccountBookElement::IsDefaultAccountBook() {
    // The buffer is addressed by object and method, so ClearDefaultAccountBookMemo must name the
    // same method to drop this answer.
    return SmartBuff().Get_SmartValue(this, &TSimpleAccountBookElement::QueryDefaultAccountBook);
}

void TSimpleAccountBookElement::ClearDefaultAccountBookMemo() {
    SmartBuff().ClearSmartVlaue(this, &TSimpleAccountBookElement::QueryDefaultAccountBook);
}

QString TSimpleAccountBookElement::InfoCaption() {
    // Without a bound information element the text is empty rather than an error; InfoHint and
    // Get_UNC follow the same rule.
    return FAccountBookInfoElement ? FAccountBookInfoElement->Caption() : QString();
}

QString TSimpleAccountBookElement::InfoHint() {
    return FAccountBookInfoElement ? FAccountBookInfoElement->Hint() : QString();
}

QString TSimpleAccountBookElement::Caption() {
    return SmartBuff().Get_SmartValue(this, &TSimpleAccountBookElement::InfoCaption);
}

QString TSimpleAccountBookElement::Hint() {
    return SmartBuff().Get_SmartValue(this, &TSimpleAccountBookElement::InfoHint);
}

QString TSimpleAccountBookElement::TypeName() {
    return QStringLiteral("账套");
}

Ref<IAccountBookInfoElement> TSimpleAccountBookElement::Get_AccountBookInfoElement() {
    return FAccountBookInfoElement;
}

QString TSimpleAccountBookElement::Get_UNC() {
    return FAccountBookInfoElement ? FAccountBookInfoElement->Get_UNC() : QString();
}

// ---- TVelmAccountBookElement

TVelmAccountBookElement::TVelmAccountBookElement() : FOpDate(Date()) {}

Ref<IInterface> TVelmAccountBookElement::AptitudeSearch(const QString&, IProgressTaskCallback*) {
    return {};
}

QString TVelmAccountBookElement::Get_AptitudeCaption() {
    return QStringLiteral("智能搜索");
}

HRESULT TVelmAccountBookElement::Get_AptitudeMenuItems(QList<QAction*>&, const TMenuClickEvent&) {
    // Leaves the item list untouched and reports that there is no menu to choose from.
    return E_NOTIMPL;
}

HRESULT TVelmAccountBookElement::Get_AuthorityElements(TAuthorityElements&) {
    return E_NOTIMPL;
}

HRESULT TVelmAccountBookElement::WriteLoginLog(IAccountElement*) {
    // S_FALSE is a success code, so a caller testing with SUCCEEDED does not see a failure
    // although nothing was written.
    return S_FALSE;
}

HRESULT TVelmAccountBookElement::WriteLogoutLog() {
    return S_FALSE;
}

HRESULT TVelmAccountBookElement::Init_BarList(IInterface*, IAccountElement*) {
    return S_OK;
}

void TVelmAccountBookElement::Init_TopElements(IAccountElement*, ISyntaxManage* SyntaxManage) {
    if (SyntaxManage) SyntaxManage->Clear();
}

int TVelmAccountBookElement::ChangeOpDate() {
    const auto& dialog = AccountBookSlots().ChangeOpDateDialog;
    TDateTime date = FOpDate;
    // The dialog edits a copy, so a cancelled dialog leaves the business date as it was even if it
    // changed its argument.
    if (dialog && dialog(date)) FOpDate = date;
    return 1;
}

int TVelmAccountBookElement::AddIdleSink(IIdleAdviseSink* Sink) {
    if (!Sink) return S_OK;
    // The job is held in two places: this list records what belongs to the login, so that logout
    // can take exactly these jobs out of the program's queue.
    FIdleSinkList.append(Ref<IIdleAdviseSink>(Sink));
    if (IProgram* prog = GetProgram()) prog->AddIdleSink(Sink);
    return S_OK;
}

int TVelmAccountBookElement::RemoveIdleSink(IIdleAdviseSink* Sink) {
    if (!Sink) return S_OK;
    // Keeps the job alive while the program unqueues it.
    const Ref<IIdleAdviseSink> keep(Sink);
    FIdleSinkList.removeAll(keep);
    if (IProgram* prog = GetProgram()) prog->RemoveIdleSink(Sink);
    return S_OK;
}

void TVelmAccountBookElement::RemoveAllIdleSinks() {
    // The list is emptied before the program is called, so FIdleSinkList no longer shows these
    // jobs while they are being unqueued; the local copy keeps them alive until the loop ends.
    const QList<Ref<IIdleAdviseSink>> sinks = std::exchange(FIdleSinkList, {});
    if (IProgram* prog = GetProgram())
        for (const Ref<IIdleAdviseSink>& sink : sinks)
            prog->RemoveIdleSink(sink.get());
}

void TVelmAccountBookElement::Login(IAccountElement* Account, IInterface* Window) {
    // The manager, account, company and window are stored before the log and bar hooks run, so an
    // override of those hooks can already use them.
    FLoginData.SyntaxManage = CreateSyntaxManage(Account);
    FLoginData.ActiveAccountElement = Account;
    FLoginData.MyCompany = CreateMyCompany();
    FLoginData.AccountBookWindow = Window;
    FOpDate = Date();
    // From here on the login counts as active: Logout does nothing while this GUID is GUID_NULL.
    FLoginData.LogInfo.UnquelIID = CreateRandomGUID();
    FLoginData.LogInfo.LocalTime = Now();
    if (!IsLogDisabled()) WriteLoginLog(Account);
    Init_BarList(Window, Account);

    IProgram* prog = GetProgram();
    // The book is registered under its current caption, which needs both the program and a bound
    // information element.
    if (prog && FAccountBookInfoElement)
        prog->Get_Option()->AddUNC({FAccountBookInfoElement->Get_UNC(), FAccountBookInfoElement->Caption()});

    const TAccountBookSlots& Slots = AccountBookSlots();
    // An empty slot means the job is not offered. The temporary Ref lives to the end of the
    // statement, by which time AddIdleSink has taken its own reference; a factory returning null
    // is ignored there.
    if (Slots.NewIdleUpdateOnlineStatus) AddIdleSink(Slots.NewIdleUpdateOnlineStatus(this).get());
    if (Slots.NewIdleCompanyHelp) AddIdleSink(Slots.NewIdleCompanyHelp(FLoginData.MyCompany.get(), 0).get());
    if (Slots.NewIdleSmartHelp) AddIdleSink(Slots.NewIdleSmartHelp(Account, 0, true).get());
    if (Slots.NewIdleUpgrade && prog) AddIdleSink(Slots.NewIdleUpgrade(prog).get());
}

void TVelmAccountBookElement::Logout() {
    // Makes a second Logout, or one without a Login, harmless: no log entry is written and nothing
    // is released twice.
    if (FLoginData.LogInfo.UnquelIID == GUID_NULL) return;
    // Must come before the GUID is reset and the account released, since the log hook may need
    // both to identify the login.
    if (!IsLogDisabled()) WriteLogoutLog();
    // The jobs were created with the company, the account or this book, so they leave the queue
    // before those references are dropped.
    RemoveAllIdleSinks();
    FLoginData.LogInfo.UnquelIID = GUID_NULL;
    FLoginData.LogInfo.LocalTime = Now();
    FLoginData.LogInfo.SrvTime = FLoginData.LogInfo.LocalTime;
    // The bars are disconnected while window, company and account are still held; only then are
    // the references released.
    if (Ref<IBarList> bars = Supports<IBarList>(FLoginData.BarList)) bars->DisConnectAll();
    FLoginData.BarList.reset();
    FLoginData.AccountBookWindow.reset();
    FLoginData.MyCompany.reset();
    FLoginData.ActiveAccountElement.reset();
    // The manager is moved out of FLoginData before Clear, so a path lookup made during the
    // clearing gets null instead of a half-emptied manager.
    if (Ref<ISyntaxManage> manager = std::exchange(FLoginData.SyntaxManage, {})) manager->Clear();
}

Ref<IInterface> TVelmAccountBookElement::QuerySyntaxObject(const QString& Path) {
    return FLoginData.SyntaxManage ? FLoginData.SyntaxManage->QuerySyntaxObject(Path) : Ref<IInterface>();
}

Ref<IInterface> TVelmAccountBookElement::QuerySyntaxObjectFrom(IInterface* Start, const QString& Path) {
    return FLoginData.SyntaxManage ? FLoginData.SyntaxManage->QuerySyntaxObjectFrom(Start, Path)
                                   : Ref<IInterface>();
}

Ref<IInterfaceList> TVelmAccountBookElement::Get_TopSyntaxObjects() {
    return FLoginData.SyntaxManage ? FLoginData.SyntaxManage->Get_TopSyntaxObjects() : Ref<IInterfaceList>();
}

Ref<IInterfaceList> TVelmAccountBookElement::SearchVoucherBySN(const QString& SN,
                                                               IProgressTaskCallback* PtaskCB) {
    Ref<IInterfaceList> result = MakeRef<TInterfaceList>();
    Ref<IInterfaceList> tops = Get_TopSyntaxObjects();
    // Without a login the caller gets an empty list, not null.
    if (!tops) return result;
    TProgressWorker worker;
    worker.TaskName = QStringLiteral("单据");
    worker.RuningTxt = QStringLiteral("搜索");
    worker.pTaskCB = PtaskCB;
    // The upper bound is the last index: three top objects run from 0 to 2, and an empty list
    // gives 0 to -1.
    worker.ForLoop(0, tops->Count() - 1, [&](int i) {
        Ref<IVSearchAble> searchable = Supports<IVSearchAble>(tops->Get(i));
        // Leaves only this iteration; top objects that cannot search by number are skipped and the
        // loop goes on.
        if (!searchable) return;
        Ref<IInterface> found;
        searchable->SearchBySN(SN, false, found, PtaskCB);
        // Each hit list is flattened into the result: two objects finding 2 and 3 vouchers give 5
        // entries, in the order of the top objects. An answer that is not a collection adds
        // nothing.
        if (Ref<ICollection> collection = Supports<ICollection>(found))
            if (Ref<IInterfaceList> elements = collection->Get_Elements())
                for (int k = 0; k < elements->Count(); ++k)
                    result->Add(elements->Get(k));
    });
    return result;
}

void TVelmAccountBookElement::SetDefaultAccountBook(QObject*) {
    const QString unc = Get_UNC();
    TMsgBox box{QStringLiteral("默认帐套"),
                Format(u"确认将该帐套\r\n\r\n%s\r\n%s\r\n\r\n设置为默认帐套", {Caption(), unc})};
    if (!box.YesNo()) return;
    if (IProgram* prog = GetProgram()) prog->Get_Option()->Set_DefaultUNC(unc);
    // Drops the remembered answer so that the next IsDefaultAccountBook compares with the new
    // default.
    ClearDefaultAccountBookMemo();
}

} // namespace kv
