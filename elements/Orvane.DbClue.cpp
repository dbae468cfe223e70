// A stored link of the relation diagram: reading its row, the documents at its two ends, and
// the slot that hands lines out by IID.
#include "elements/Orvane.DbClue.h"

#include "accountbook/Velm.AccountBook.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"

namespace kv {

Ref<IInterface> TClueLine::Voucher(bool WithPower, const TGUID& VTypeIID, const TGUID& VIID) {
    const Ref<IOVAccountBookElement> book = Supports<IOVAccountBookElement>(Get_AccountBook());
    if (!book) return {};
    return WithPower ? book->GetVoucherElementWithPower(VTypeIID, VIID) : book->GetVoucherElement(VTypeIID, VIID);
}

QString TClueLine::ReadSql() {
    const Ref<ISqlMaker> m = Get_SqlDataConn()->Get_SqlMaker();
    return TVelmSqlMaker::SelectOneRowSql(QString::fromUtf16(ClueLineColumnList), u"RWorkFlowLog"_qs,
                                          Format(u"IID=%0:s", {m->GUIDToSql(Detail.IID)}));
}

void TClueLine::Set_Value(int Index, const Variant& Value) {
    if (!Value.IsNull()) ClueLineSetValue(Detail, Index, Value);
}

void RegisterClueLines() {
    AccountBookSlots().NewClueLine = [](IOVAccountBookElement* Book, const TGUID& IID) {
        const Ref<TClueLine> line = MakeRef<TClueLine>();
        line->Set_AccountBook(Supports<ISqlAccountBookElement>(Book).get());
        line->SetUniqueIID(IID);
        return Ref<IClueLine>(line);
    };
}

} // namespace kv
