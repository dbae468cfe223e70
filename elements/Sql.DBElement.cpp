// The roots of the element chain: the refusal without an account book.
#include "elements/Sql.DBElement.h"

#include "core/Exception.h"

namespace kv {

Ref<ISqlAccountBookElement> CheckedAccountBook(const Ref<ISqlAccountBookElement>& Book,
                                               const QString& ClassName) {
    if (!Book) throw Exception(ClassName + QStringLiteral("未设置 AccountBook"));
    return Book;
}

} // namespace kv
