#include "elements/Orvane.DbClue.h"

#include "accountbook/Velm.AccountBook.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"

namespace kv {

Ref<IOVAccountBookElement> TClueLine::Book() {
    return Supports<IOVAccountBookElement>(Get_AccountBook());
}

Ref<IInterface> TClueLine::Get_SourceElementWithPower() {
    const Ref<IOVAccountBookElement> book = Book();
    return book ? book->GetVoucherElementWithPower(Detail.VSourceTypeIID, Detail.VSourceIID) : Ref<IInterface>();
}

Ref<IInterface> TClueLine::Get_DestElementWithPower() {
    const Ref<IOVAccountBookElement> book = Book();
    return book ? book->GetVoucherElementWithPower(Detail.VDestTypeIID, Detail.VDestIID) : Ref<IInterface>();
}

Ref<IInterface> TClueLine::Get_SourceElement() {
    const Ref<IOVAccountBookElement> book = Book();
    return book ? book->GetVoucherElement(Detail.VSourceTypeIID, Detail.VSourceIID) : Ref<IInterface>();
}

Ref<IInterface> TClueLine::Get_DestElement() {
    const Ref<IOVAccountBookElement> book = Book();
    return book ? book->GetVoucherElement(Detail.VDestTypeIID, Detail.VDestIID) : Ref<IInterface>();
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
