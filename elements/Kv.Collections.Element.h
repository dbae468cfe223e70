// The lists of dated rows by finance period: the rows not yet closed into a period
// ("本期待结") and the rows one closed period holds. Their bars walk the chain of periods: a
// period leads to the one before it (when there is one) and always on, the latest period to
// the unclosed rows, and those back to the latest period. Each link makes a new list when it
// is followed.
#pragma once

#include "elements/Sql.Collections.DateMarshal.h"
#include "elements/Velm.Element.def.h"

namespace kv {

class TNoPeriodDbEmCollection : public TOvDbElementCollection, public virtual IViewElement2 {
public:
    using TOvDbElementCollection::TOvDbElementCollection;
    QString Caption() override { return u"本期待结"_qs + ElementType(); }
    int Init_NavBars(IInterfaceList* Navlinks) override;

    // The row and count queries.
    QString ReadSql() override;
    QString CntSql() override;
};

class TPeriodDbEmCollection : public TOvDbElementCollection, public virtual IViewElement2 {
public:
    TPeriodDbEmCollection(Ref<IDateMarshalConvert> AElementConvert, Ref<IPeriodElement> Period);
    QString Caption() override { return FPeriodElement->Get_YMCaption() + ElementType(); }
    int Init_NavBars(IInterfaceList* Navlinks) override;
    Ref<IPeriodElement> Get_PeriodElement() const { return FPeriodElement; }

    // The row and count queries.
    QString ReadSql() override;
    QString CntSql() override;

private:
    Ref<IPeriodElement> FPeriodElement;
};

} // namespace kv
