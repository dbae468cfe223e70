// The text an error shows, for the program's exceptions, standard ones and anything else thrown.
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kv;

// The "?" fallback must stay unused wherever the error carries a text. An int has none, so the
// fallback is returned as given, even when empty. The null pointer needs its own check, because
// rethrowing a null exception_ptr is undefined. The system error's expected text is taken from
// EOSError itself, not spelled out here.
TEST(ExceptionMessage, NamesOursAndStandardOnesAndFallsBackForTheRest) {
    struct Row {
        const char* name;
        std::exception_ptr error;
        QString unknown, text;
    } rows[] = {
        {"ours", std::make_exception_ptr(Exception(u"库存不足"_qs)), u"?"_qs, u"库存不足"_qs},
        {"system error", std::make_exception_ptr(EOSError(2)), u"?"_qs, EOSError(2).Message()},
        {"standard", std::make_exception_ptr(std::runtime_error("磁盘 bad")), u"?"_qs, u"磁盘 bad"_qs},
        {"anything else", std::make_exception_ptr(42), u"未知错误"_qs, u"未知错误"_qs},
        {"anything else, no fallback", std::make_exception_ptr(42), QString(), QString()},
        {"no error", nullptr, u"?"_qs, u"?"_qs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ExceptionMessage(row.error, row.unknown), row.text);
    }
}
