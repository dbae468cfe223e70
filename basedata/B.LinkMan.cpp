// The link man's row, organisation, texts and page.
#include "basedata/B.LinkMan.h"

#include "basedata/B.LinkMan.EditContext.h"

#include "accountbook/DataConn.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "core/Velm.Prog.h"

namespace kv {

// Moves a link man between its stored columns, its SQL and its page. Set_Value fills the fields
// from a read row; for saving, InsertSql and UpdateSql copy them through AssignTo into a fresh
// buffer, which makes the statement. The organisation is fetched when first needed and kept while
// its IID equals Detail.Organ_IID; a null answer is not kept, so the next call asks again.
Ref<IOrganElement> TLinkManElement::Get_OrganElement() {
    if (!FOrgan || FOrgan->IID() != Detail.Organ_IID) {
        const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
        FOrgan = book ? book->GetOrganElement(Detail.Organ_IID, Detail.OrganType) : Ref<IOrganElement>();
    }
    return FOrgan;
}

bool TLinkManElement::QueryIsReferenced() {
    // Counts the Audit rows naming this link man; a single one is enough to make it referenced.
    const QString where = TVelmSqlMaker::WhereSql(u"LinkMan_IID"_qs, Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(IID()));
    TSqlVar count{Get_SqlDataConn(), TVelmSqlMaker::SelectCntSql(u"Audit"_qs, where)};
    return count.Query_IntValue(0) > 0;
}

void TLinkManElement::Set_Value(int Index, const Variant& Value) {
    // A Null column leaves the field as it was, so an element that is read again keeps its old
    // value unless Clear ran before.
    if (Value.IsNull()) return;
    // The common columns come first and the detail columns follow, counted from 0 again: Index
    // equal to PathBaseElementPremColumnCount sets detail column 0.
    if (!SetPremValue(Index, Value)) Detail.SetValue(Index - PathBaseElementPremColumnCount, Value);
}

void TLinkManElement::AssignTo(TLinkManBuff& Buff) {
    Buff.DataConn = Get_SqlDataConn();
    Buff.PremDetail = PremDetail;
    Buff.Detail = Detail;
}

QString TLinkManElement::InsertSql() {
    TLinkManBuff buff;
    AssignTo(buff);
    return buff.InsertSql();
}

QString TLinkManElement::UpdateSql() {
    TLinkManBuff buff;
    AssignTo(buff);
    return buff.UpdateSql();
}

void TLinkManElement::Clear() {
    TOvPathBaseElement::Clear();
    // FOrgan may stay, because Get_OrganElement compares its IID with the new Organ_IID before
    // using it.
    Detail.Clear();
}

QString TLinkManElement::Content() {
    // The stored texts are the user's: escaped; the organisation's link is markup of our own.
    auto h = [](const QString& Text) { return Variant(Text.toHtmlEscaped()); };
    const Ref<IHrefElement> organ = Supports<IHrefElement>(Get_OrganElement());
    // The values go in by position, so their order must fit the resource text. The eighth is
    // always blank, and without an organisation the ninth is too.
    return Format(GetProgram()->LoadResText(u"LinkMan"_qs),
                  {h(Detail.SN), h(Detail.LinkName), h(Detail.Address), h(Detail.Mobile + u","_qs + Detail.Phone),
                   h(Detail.Email), h(Detail.ZIP), h(PremDetail.Comments), QString(),
                   organ ? organ->Get_HrefText() : QString()});
}

Ref<IObjEditContext> TLinkManElement::Class_EditContext() {
    return MakeRef<TLinkManEditContext>();
}

Ref<IObjAppendContext> TLinkManElement::Class_AppendContext() {
    return MakeRef<TLinkManAppendContext>();
}

} // namespace kv
