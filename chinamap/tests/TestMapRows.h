// Rows placed on the map by a code text, for the map tests.
#pragma once

#include "core/uBaseClass.h"
#include "core/uinterface.h"

#include <QStringList>

namespace kv::test {

class TCodeRow : public TLifeObject, public virtual IMapValueRow {
public:
    explicit TCodeRow(QString code) : Code(std::move(code)) {}
    QString Get_IDCard() override { return Code; }
    QString Code;
};

class TPlainRow : public TLifeObject {};

// A row per code; a null code gives a row that is no map row.
inline Ref<TInterfaceList> CodeRows(const QStringList& codes) {
    const Ref<TInterfaceList> rows = MakeRef<TInterfaceList>();
    for (const QString& code : codes)
        rows->Add(code.isNull() ? Ref<IInterface>(MakeRef<TPlainRow>()) : Ref<IInterface>(MakeRef<TCodeRow>(code)));
    return rows;
}

} // namespace kv::test
