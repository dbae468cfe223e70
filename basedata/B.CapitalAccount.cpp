// Capital accounts: the element's texts, statements, allowed actions and page, the list row
// and the list.
#include "basedata/B.CapitalAccount.h"

#include "basedata/B.CapitalAccount.Frm.h"

#include "accountbook/velm.SqlCmder.h"
#include "core/Velm.Prog.h"

namespace kv {

// Gives a capital account its behaviour on top of the shared base element. Column values arrive
// through Set_Value, are edited through the contexts made here, and go back as statements that a
// buffer builds from the current fields. The list row adds captions and cell values for the same
// data, and the registration at the end ties the list and the reading of one account to their
// kind.
Ref<IObjEditContext> TCapitalAccountElement::Class_EditContext() {
    return MakeRef<TCapitalAccountEditContext>();
}

Ref<IObjAppendContext> TCapitalAccountElement::Class_AppendContext() {
    return MakeRef<TCapitalAccountAppendContext>();
}

QString TCapitalAccountElement::GetHintText() {
    return Detail.CapitalAccountName + u"\r\n"_qs + Detail.SN;
}

QString TCapitalAccountElement::Content() {
    IProgram* prog = GetProgram();
    const QString page = prog ? prog->LoadResText(u"CapitalAccount"_qs) : QString();
    const TKvDataView::CapitalAccount& d = Detail;
    // The texts are escaped before they enter the page, so a name with a less-than sign shows as
    // typed instead of starting a tag.
    return Format(page, {d.SN.toHtmlEscaped(), d.CapitalAccountName.toHtmlEscaped(),
                         d.Bankofdeposit.toHtmlEscaped(), d.Acount.toHtmlEscaped(),
                         PremDetail.Comments.toHtmlEscaped()});
}

bool TCapitalAccountElement::QueryIsReferenced() {
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    // The connection's own SQL maker writes the GUID, so the literal has the form that this
    // connection's database expects.
    const QString where =
        TVelmSqlMaker::WhereSql(u"CapitalAccountIID"_qs, conn->Get_SqlMaker()->GUIDToSql(IID()));
    for (const QString& table : {u"V_WareReceiveMoney"_qs, u"V_WarePayMoney"_qs}) {
        TSqlVar count{conn, Format(u"select Count(1) From %0:s Where %1:s;", {table, where})};
        // The first hit ends the search, so the second query runs only when the receipts name no
        // such account.
        if (count.Query_IntValue(0) > 0) return true;
    }
    return false;
}

// The order of the tests matters: a disabled cash-settlement account answers 0 and not the edit
// bit, because the status is tested before the built-in IID.
int TCapitalAccountElement::Get_ActionMask() {
    if (IID() == GUID_NULL || PremDetail.Status != BeStatusInUse) return 0;
    if (IID() == CashSettlementAccountIID) return BeActionEdit;
    return BeActionEdit | BeActionDisable | BeActionDelete;
}

void TCapitalAccountElement::Clear() {
    TKvBaseElement::Clear();
    // The base class does not know Detail, so it is emptied here. Set_Value skips null columns,
    // and without this an element used again would keep the former account's text in them.
    Detail.Clear();
}

void TCapitalAccountElement::Set_Value(int Index, const Variant& Value) {
    if (Value.IsNull()) return;
    // SetPremValue takes the shared leading columns and answers false for the others. Those are
    // renumbered for Detail: index BaseElementPremColumnCount becomes its column 0, the next one
    // its column 1.
    if (!SetPremValue(Index, Value)) Detail.SetValue(Index - BaseElementPremColumnCount, Value);
}

TCapitalAccountBuff TCapitalAccountElement::Filled() {
    // Built anew at each call, so a statement carries the fields as they stand at that moment.
    return TCapitalAccountBuff{Get_SqlDataConn(), PremDetail, Detail};
}

QString TCapitalAccountElement::InsertSql() {
    return Filled().InsertSql();
}

QString TCapitalAccountElement::UpdateSql() {
    return Filled().UpdateSql();
}

// ---- The list row ----

QString TAdvCapitalAccountElement::Columns(int Index) {
    // The order must match the cases of Values below: caption 2 is the bank, and case 2 returns
    // Bankofdeposit. For an index outside 0 to 7, value() gives an empty string.
    static const QStringList captions{u"账户简称"_qs, u"账户名称"_qs, u"开户行"_qs,   u"帐号"_qs,
                                      u"备注"_qs,     u"类型"_qs,     u"建立时间"_qs, u"修改时间"_qs};
    return captions.value(Index);
}

Variant TAdvCapitalAccountElement::Values(int Index) {
    const TKvDataView::CapitalAccount& d = Detail;
    switch (Index) {
    case 0:
        return d.SN;
    case 1:
        return d.CapitalAccountName;
    case 2:
        return d.Bankofdeposit;
    case 3:
        return d.Acount;
    case 4:
        return PremDetail.Comments;
    case 5:
        return TypeName();
    case 6:
        return PremDetail.EstablishTime;
    case 7:
        return PremDetail.ModifiedTime;
    default:
        return {};
    }
}

uint32_t TAdvCapitalAccountElement::ColumnStyle(int) {
    // The two styles differ only in the bit 0x00200000. The column index is ignored, so the whole
    // row changes its look.
    return PremDetail.Status == BeStatusDisabled ? 0x10200000u : 0x10000000u;
}

// ---- Registration ----

void RegisterCapitalAccountKind() {
    TKvBookKind kind;
    kind.NewManager = [](IKvAccountBookElement*) {
        // The temporary from MakeRef lives to the end of the full expression, so the returned Ref
        // takes its hold on the list before the temporary lets go.
        return Ref<IInterface>(static_cast<ICollection*>(MakeRef<TAllCapitalAccount>().get()));
    };
    kind.ElementByIID = [](IKvAccountBookElement* Book, const TGUID& IID) {
        const Ref<ISqlAccountBookElement> book = Supports<ISqlAccountBookElement>(Book);
        return Ref<IInterface>(static_cast<ICapitalAccountElement*>(
            TOLE{book}.GetElement<TAdvCapitalAccountElement>(IID).get()));
    };
    RegisterKvBookKind(KvCapitalAccountsIID, std::move(kind));
}

} // namespace kv
