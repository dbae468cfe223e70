// The roots of the element chain: the refusal without an account book.
#include "elements/Sql.DBElement.h"

#include "core/Exception.h"

namespace kv {

Ref<ISqlAccountBookElement> CheckedAccountBook(const Ref<ISqlAccountBookElement>& Book, const TLifeObject& Owner) {
    if (!Book) throw Exception(Owner.ClassName() + QStringLiteral("未设置 AccountBook"));
    return Book;
}

} // namespace kv
