// The marshal list: its convert, made once, turns each row into an element.
#include "elements/Sql.Collections.Marshal.h"

namespace kv {

Ref<IMarshalConvert> TMarshalCollection::Get_MarshalConvert() {
    if (!FMarshalConvert) FMarshalConvert = CreateMarshalConvert();
    return FMarshalConvert;
}

Ref<IInterface> TMarshalCollection::VarArryToElement(const QList<Variant>& ArrList, int) {
    const Ref<IMarshalConvert> convert = Get_MarshalConvert();
    if (!convert) throw Exception(u"The list \"%1\" has no convert for its rows"_qs.arg(Caption()));
    return convert->VarArryToElement(ArrList, 0);
}

} // namespace kv
