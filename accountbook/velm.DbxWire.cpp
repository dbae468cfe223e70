// The shared conventions of the hosted account-book wire.
#include "accountbook/velm.DbxWire.h"

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Guid.h"
#include "core/uCommFunc.h"

#include <QDir>

namespace kv {

QString DbxBookTransportUser() {
    return QStringLiteral("rfbrook");
}

QString DbxBookTransportPassword() {
    return QStringLiteral("73pinecove");
}

std::string ToUtf8(const QString& Text) {
    return Text.toStdString();
}

QString FromUtf8(const std::string& Bytes) {
    // The length is passed explicitly, so a NUL byte inside Bytes does not end the text early.
    return Utf8Text(QByteArrayView(Bytes.data(), qsizetype(Bytes.size())));
}

// Out should arrive as a fresh message: Empty writes nothing, so a kind set earlier would stay and
// be read back in its place. Left unset, it reaches FromWire as KIND_NOT_SET and becomes an empty
// Variant, distinct from Null, which is sent as a kind of its own.
void ToWire(const Variant& Value, dbx::Value* Out) {
    switch (Value.VarType()) {
    case TVarType::Empty:
        break;
    case TVarType::Null:
        Out->set_null(true);
        break;
    case TVarType::Boolean:
        Out->set_bool_(Value.ToBool());
        break;
    case TVarType::Int64:
        Out->set_int_(Value.ToInt64());
        break;
    case TVarType::Double:
        Out->set_float_(Value.ToDouble());
        break;
    case TVarType::Currency:
        // The raw form is sent and FromRaw restores it, so an amount passes through neither text
        // nor a floating-point value.
        Out->set_curr(Value.ToCurrency().Raw());
        break;
    case TVarType::Date:
        Out->set_datetime(double(Value.ToDateTime()));
        break;
    case TVarType::GUID:
        Out->set_guid(ToUtf8(Value.ToGUID().ToString()));
        break;
    case TVarType::String:
    // An Interface value travels as its text and therefore comes back from FromWire as a String.
    case TVarType::Interface:
        Out->set_text(ToUtf8(Value.ToString()));
        break;
    }
}

Variant FromWire(const dbx::Value& Value) {
    switch (Value.Kind_case()) {
    case dbx::Value::kNull:
        return Variant::Null();
    case dbx::Value::kText:
        return Variant(FromUtf8(Value.text()));
    case dbx::Value::kInt:
        return Variant(int64_t(Value.int_()));
    case dbx::Value::kFloat:
        return Variant(Value.float_());
    case dbx::Value::kBool:
        return Variant(Value.bool_());
    case dbx::Value::kCurr:
        return Variant(Currency::FromRaw(Value.curr()));
    case dbx::Value::kDateTime:
        return Variant(TDateTime(Value.datetime()));
    case dbx::Value::kGuid:
        // A guid text that does not parse is read as Null and raises nothing.
        if (auto guid = TGUID::TryParse(Value.guid().data(), qsizetype(Value.guid().size()))) return Variant(*guid);
        return Variant::Null();
    case dbx::Value::KIND_NOT_SET:
        break;
    }
    return Variant();
}

// The test for ".." matches anywhere in the name, so "a..b.txt" is refused as well as "../b.txt",
// while "a.b.txt" passes.
bool IsSafeFileName(const QString& FileName) {
    if (FileName.isEmpty() || FileName.contains(QLatin1Char('/')) || FileName.contains(QLatin1Char('\\')) ||
        FileName.contains(QLatin1String("..")) || QDir::isAbsolutePath(FileName))
        return false;
    // A name that the folder itself stands for, or a NUL that would cut the name short.
    return FileName != QLatin1String(".") && !FileName.contains(QChar(0));
}

} // namespace kv
