// Lists read by SQL whose rows become elements through a marshal convert: each concrete list
// names its rows (Caption, ReadSql, CntSql) and makes its convert once, when first needed.
// The list never reads the book itself; reading and progress are its base's.
#pragma once

#include "elements/Sql.DbCollection.h"
#include "elements/Sql.DbConvert.h"

namespace kv {

class TMarshalCollection : public TDbReadAbleCollection {
public:
    // The convert, made by CreateMarshalConvert on the first call and kept.
    Ref<IMarshalConvert> Get_MarshalConvert();

protected:
    // The convert factory of a concrete list; the base has none.
    virtual Ref<IMarshalConvert> CreateMarshalConvert() { return {}; }
    // The convert's list row (kind 0) of the values.
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;

private:
    Ref<IMarshalConvert> FMarshalConvert;
};

} // namespace kv
