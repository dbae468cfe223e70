// Row-filled elements: read, fill, change test, key and write.
#include "elements/Sql.DbFillAbleEment.h"

#include "accountbook/DataConn.h"
#include "accountbook/JetTranslator.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/velm.SqlCmder.h"
#include "core/Exception.h"
#include "core/SysUtils.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace kv {

// Used for a row that a list has already read, so no query runs. The status is set last: if a
// Set_Value raises, the element is not marked Synced with half its columns stored.
HRESULT TDBSimpleFillAbleElement::LoadVArry(const QList<Variant>& VArry) {
    for (qsizetype i = 0; i < VArry.size(); ++i)
        Set_Value(int(i), VArry[i]);
    Set_SynStatus(SynStatusSynced);
    return S_OK;
}

HRESULT TDBSimpleFillAbleElement::Read(IProgressTaskCallback*) {
    TSqlVar query{Get_SqlDataConn(), ReadSql()};
    return query.Query_OneRow([this](const QList<Variant>& Values) {
        for (qsizetype i = 0; i < Values.size(); ++i)
            Set_Value(int(i), Values[i]);
        return true;
    });
}

bool TDBSimpleFillAbleElement::QueryIsDirty() {
    TSqlVar query{Get_SqlDataConn(), DirtySql()};
    // Tested before the count runs, so that an element with the default empty DirtySql, or a link
    // that is down, answers unchanged instead of failing.
    if (!query.ConnectOK() || !query.IsValidSql()) return false;
    return query.Query_IntValue(0) == 0;
}

// Refusal must hold two places, the caption first and the operation second. This test is a query
// of its own ahead of the command; RowGuardSql puts the test inside the batch.
void TDBSimpleFillAbleElement::CheckNotDirty(QStringView Refusal, const QString& Caption,
                                             const QString& OpName) {
    if (QueryIsDirty()) throw Exception(Format(Refusal, {Caption, OpName}));
}

QString TDBSimpleFillAbleElement::Class_TypeName() {
    return ClassName();
}

QString TDBSimpleFillAbleElement::TypeName() {
    return Class_TypeName();
}

QString TDBSimpleFillAbleElement::DirtySql() {
    return {};
}

void TDbKeySimpleFillAbleElement::SetUniqueIID(const TGUID& IID) {
    // Returning early keeps the status, so setting the same key again does not force a new read.
    if (IID == this->IID()) return;
    SetKeyIID(IID);
    // Called after the key is stored, so overrides already see the new IID.
    UniqueIIDChanged();
}

void TDbKeySimpleFillAbleElement::SetRandomUniqueIID() {
    SetUniqueIID(CreateRandomGUID());
}

void TDbKeySimpleFillAbleElement::UniqueIIDChanged() {
    Set_SynStatus(SynStatusBlank);
}

QString StoredTimeText(const Variant& Value) {
    return Value.IsClear() ? QString() : DateTimeToDbText(Value.ToDateTime());
}

namespace {

// A time in whole milliseconds, and back.
int64_t WholeMs(TDateTime Value) {
    // Times count in days, so half a day is 43200000 ms. Rounding, not truncating, absorbs the
    // error of the binary fraction and keeps the way there and back exact.
    return std::llround(Value.Value * MSecsPerDay);
}
TDateTime OfWholeMs(int64_t Ms) {
    return TDateTime(double(Ms) / MSecsPerDay);
}

} // namespace

// Works in whole milliseconds. With Now at 10000 and no Last, the mark is drawn from 9000 to 9999;
// with Last at 9500, from 9501 to 9999; with Last at 9998 it is 9999 without a draw. A mark found
// in Taken then moves up by one until it is free, compared in stored form.
TDateTime WriteMark(TDateTime Now, const Variant& Last, const QStringList& Taken) {
    const int64_t now = WholeMs(Now);
    // Without a Last, 1001 back makes after + 1 the start of the one-second window.
    const int64_t after = Last.IsClear() ? now - 1001 : WholeMs(Last.ToDateTime());
    int64_t mark = after + 1;
    if (now - 1 > after + 1) mark = QRandomGenerator::global()->bounded(qint64(std::max(after + 1, now - 1000)), qint64(now));
    while (Taken.contains(DateTimeToDbText(OfWholeMs(mark)))) ++mark;
    return OfWholeMs(mark);
}

QStringList TakenMarks(const QList<TWroteSign>& Signs, TDateTime Base) {
    // Base's time counts as taken because a mark equal to it would leave the row looking
    // unwritten.
    QStringList taken{DateTimeToDbText(Base)};
    for (const TWroteSign& sign : Signs)
        taken << sign.Mark;
    return taken;
}

bool TRowSeen::SameRow(const TRowSeen& Other) const {
    if (Exists != Other.Exists) return false;
    // Compared as stored text, so differences finer than the book keeps do not count; Status is
    // not compared.
    return !Exists || DateTimeToDbText(Modified) == DateTimeToDbText(Other.Modified);
}

HRESULT TDbKeyRWFillAbleElement::Write() {
    // Taken outside the try, so a missing account book still raises to the caller.
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    // Cleared before WriteSql runs, since RowGuardSql sets the sign from there; a batch without a
    // guard leaves it empty and is never reported as refused.
    FGuardSign.clear();
    FRefusedAtGuard = false;
    // Every failure, of any kind, is the failure code: nothing escapes the write.
    try {
        const HRESULT result = conn->ExecuteBatchSql(WriteSql());
        if (result != S_OK && !FGuardSign.isEmpty()) {
            // An answer whose cause carries this write's sign: the book refused it at its guard.
            const TDataConnFailure failure = conn->Get_LastFailure();
            FRefusedAtGuard = !failure.Unanswered && TSqliteDb::IsRowNotAsRead(failure.Code, failure.Message, FGuardSign);
        }
        return result;
    } catch (...) {
        return E_FAIL;
    }
}

QString TDbKeyRWFillAbleElement::RowGuardSql(const TRowSeen& Base,
                                             const std::function<QString(TDateTime, const QString&)>& Guard) {
    // Only the 32 hex digits of the GUID remain. Write later looks for this same text in the
    // failure message.
    FGuardSign = CreateRandomGUID().ToString().remove(u'{').remove(u'}').remove(u'-');
    return Guard(Base.Modified, FGuardSign);
}

} // namespace kv
