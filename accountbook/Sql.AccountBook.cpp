// The SQL layer of the open account book: binding the connection, the keep-alive, the version
// check, the variable fields, the voucher log items and INSERT texts, rights sets and the path
// resolver of a login.
#include "accountbook/Sql.AccountBook.h"

#include "accountbook/Sql.AccountBook.LogItems.h"
#include "accountbook/Sql.AccountBook.VarField.h"
#include "accountbook/Sql.AuthoritySet.h"
#include "accountbook/Velm.AccountBook.Buff.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/Velm.Types.h"
#include "core/uTypedef.h"

namespace kv {

// Serves the open book's requests over one data connection, which Init_DataConn has to bind first
// because the field, log item and INSERT text methods all take it from FSqlDataConn. The login
// data is the other shared state: binding stamps it with the server time, and the log texts and
// the keep-alive look up the active account in it. The database model is kept once made, while
// fields, log items and rights sets are built per call. Views and the syntax manager come from
// factories in AccountBookSlots, looked up at each call, so a factory registered later is still
// found.
HRESULT TSqlAccountBookElement::Init_DataConn(ISqlDataConn* DataConn, IAccountBookInfoElement* Info) {
    Q_ASSERT(DataConn);
    FSqlDataConn = DataConn;
    FAccountBookInfoElement = Info;
    FOpDate = DateOf(DataConn->Get_SrvTime());
    FLoginData.LogInfo.SrvTime = DataConn->Get_SrvTime();
    return S_OK;
}

// Made on the first request, because the product's subclass supplies it through a virtual call;
// later calls share the same object.
Ref<IDataBaseModel> TSqlAccountBookElement::Get_DataBaseModel() {
    if (!FDataBaseModel) FDataBaseModel = CreateDataBaseModel();
    return FDataBaseModel;
}

// Builds the text only; running it is left to the caller. The account is checked before any column
// is added, so a text without a user never arises. The three public variants differ in nothing but
// the table name.
QString TSqlAccountBookElement::LogInsertSql(const char16_t* TbName, const TGUID& VIID) {
    const Ref<IAccountElement>& account = FLoginData.ActiveAccountElement;
    if (!account)
        throw Exception(
            Format(u"%s: no user is logged in to name in the voucher log", {QString::fromUtf16(TbName)}));
    TColumns c(FSqlDataConn, TbName);
    c.Guid("VIID", VIID);
    c.Str("UserName", account->Get_NikeName());
    c.Guid("UserIID", account->IID());
    return c.Insert();
}

QString TSqlAccountBookElement::NewLogInsertSql(const TGUID& VIID) {
    return LogInsertSql(NewLogInsertTbName, VIID);
}

QString TSqlAccountBookElement::RecheckLogInsertSql(const TGUID& VIID) {
    return LogInsertSql(RecheckLogInsertTbName, VIID);
}

QString TSqlAccountBookElement::InvalidLogInsertSql(const TGUID& VIID) {
    return LogInsertSql(InvalidLogInsertTbName, VIID);
}

Ref<IViewElement> TSqlAccountBookElement::CreateClueView(IInterface* Source) {
    const auto& slot = AccountBookSlots().NewClueView;
    return slot ? slot(this, Source) : Ref<IViewElement>();
}

Ref<IViewElement> TSqlAccountBookElement::CreateMapView(IViewElement* ViewElement) {
    const auto& slot = AccountBookSlots().NewMapView;
    return slot ? slot(this, ViewElement) : Ref<IViewElement>();
}

Ref<IViewElement> TSqlAccountBookElement::CreatePivotView(IViewElement* ViewElement) {
    const auto& slot = AccountBookSlots().NewPivotView;
    return slot ? slot(this, ViewElement) : Ref<IViewElement>();
}

void TSqlAccountBookElement::KeepConnected() {
    if (!FLoginData.ActiveAccountElement || !FSqlDataConn) return;
    if (FSqlDataConn->ConnectOK()) {
        FSqlDataConn->KeepAlive(120000);
        return;
    }
    // The broken connection is closed before Connect opens it again on the same object, so holders
    // of FSqlDataConn keep a valid reference.
    FSqlDataConn->Disconnect();
    IProgram* prog = GetProgram();
    Ref<IProgressTaskCallback> callback = prog ? prog->NewWindowProgressCallback() : nullptr;
    // The reconnect is tried even without a program object, then with a null callback; only the
    // notice needs the program, hence the test after the call.
    if (FSqlDataConn->Connect(callback.get()) || !prog) return;
    TMSNMSG msg;
    msg.Flag = 4;
    msg.Title = QStringLiteral("网络通讯异常");
    msg.Content = QStringLiteral("系统尝试重新连接服务器失败");
    msg.ActionCnt = 0;
    prog->ShowPopup(msg);
}

// The program's GUID is used twice: as the key of the field and as a check against the GUID inside
// its XML, so a text written for another program demands nothing. The version test is strict: with
// 12 in the program, a mandatory 12 answers false and a mandatory 13 answers true.
bool TSqlAccountBookElement::QueryMustUpgrade() {
    IProgram* prog = GetProgram();
    if (!prog) return false;
    const TGUID programIID = prog->Get_ProgramIID();
    Ref<IVarField> field = GetVarField(programIID);
    if (!field) return false;
    TVersionInformation info;
    if (!info.LoadFromXmlText(field->Get_XmlValue())) return false;
    return info.ProgramIID == programIID && info.Mustupgrade && info.VersionNum > prog->Get_VersionNum();
}

Ref<IAuthoritySet> TSqlAccountBookElement::XmlToAuthoritySet(const QString& Text) {
    return TAuthoritySet::XmlToAuthoritySet(this, Text);
}

Ref<IAuthoritySet> TSqlAccountBookElement::PowerXmlToAuthoritySet(const QString& Text) {
    return TAuthoritySet::PowerXmlToAuthoritySet(this, Text);
}

// Goes through the virtual XmlToAuthoritySet, so a subclass that overrides that one changes both.
Ref<IAuthoritySet> TSqlAccountBookElement::XmlToAuthoritySet2(const QString& Text) {
    return XmlToAuthoritySet(Text);
}

Ref<IAuthoritySet> TSqlAccountBookElement::PowerXmlToAuthoritySet2(const QString& Text) {
    return PowerXmlToAuthoritySet(Text);
}

Ref<IVarField> TSqlAccountBookElement::GetVarFieldByName(const QString& Name, bool Create) {
    Ref<TVarFiled> field = MakeRef<TVarFiled>(FSqlDataConn);
    if (field->QueryExist(Name)) {
        // ReadALL selects by detail.IID, which the lookup by name has just filled in; the order of
        // the two calls matters.
        field->ReadALL();
        return field;
    }
    if (!Create) return {};
    field->CreateOne(Name);
    return field;
}

Ref<IVarField> TSqlAccountBookElement::GetVarField(const TGUID& IID) {
    Ref<TVarFiled> field = MakeRef<TVarFiled>(FSqlDataConn);
    field->detail.IID = IID;
    if (!field->QueryExist(IID)) return {};
    field->ReadALL();
    return field;
}

// The GUID alone decides whether the field exists. Name serves only the insert, so a row found
// under the GUID comes back with its stored name even when that differs from Name.
Ref<IVarField> TSqlAccountBookElement::GetVarFieldEx(const TGUID& IID, const QString& Name, bool Create) {
    if (Ref<IVarField> field = GetVarField(IID)) return field;
    if (!Create) return {};
    Ref<TVarFiled> created = MakeRef<TVarFiled>(FSqlDataConn);
    created->CreateOne(IID, Name);
    return created;
}

Ref<ILogItem> TSqlAccountBookElement::GetLogItem(const TGUID& VIID, const TGUID& LogKind) {
    Ref<TVoucherLog> item;
    if (LogKind == NewLogKindIID)
        item = MakeRef<TNewLog>();
    else if (LogKind == RecheckLogKindIID)
        item = MakeRef<TRecheckLog>();
    else if (LogKind == InvalidLogKindIID)
        item = MakeRef<TInvalidLog>();
    else if (LogKind == RedLogKindIID)
        item = MakeRef<TRedLog>();
    else if (LogKind == RedNewLogKindIID)
        item = MakeRef<TRedNewLog>();
    else
        return {};
    // Read receives only the connection, so the item must know its voucher before it runs.
    item->SetUniqueIID(VIID);
    if (item->Read(FSqlDataConn.get()) != S_OK) return {};
    return item;
}

bool TSqlAccountBookElement::QueryContextMenuAble(Ref<IContextMenuAble>& ContextMenuAble) {
    return Supports(this, ContextMenuAble);
}

Ref<ISyntaxManage> TSqlAccountBookElement::CreateSyntaxManage(IAccountElement* Account) {
    const auto& slot = AccountBookSlots().NewSyntaxManage;
    Ref<ISyntaxManage> manager = slot ? slot(this) : Ref<ISyntaxManage>();
    // Runs before the rights loop, since ActiveSyntaxObject addresses managers by GUID and they
    // have to be registered by then. It is also reached when the manager or the account is null,
    // so it can be handed null for either.
    Init_TopElements(Account, manager.get());
    if (!manager || !Account) return manager;
    // Items not in use are passed on too, with false, so each rights item states its manager's
    // condition explicitly.
    for (const Ref<IAuthorityELement>& item : AuthorityElementsOf(Account->Get_AuthorityElements().get()))
        manager->ActiveSyntaxObject(item->IID(), item->IsUsed());
    return manager;
}

} // namespace kv
