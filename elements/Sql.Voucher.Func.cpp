// Serial numbers by count queries on the voucher and base-data tables.
#include "elements/Sql.Voucher.Func.h"

#include "accountbook/DataConn.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/DateUtils.h"
#include "core/SysUtils.h"

#include <functional>

namespace kv {

namespace {

// The value of a count query; NotANumber when the value is no number. Raises when it fails.
int QueryCount(const Ref<ISqlDataConn>& Conn, const QString& Sql, int NotANumber) {
    TSqlVar query{Conn, Sql};
    // The query runs first because FValue holds its answer only afterwards.
    const int count = query.Query_IntValue(NotANumber);
    return query.FValue.IsNumeric() ? count : NotANumber;
}

// Year and zero-padded month, so July 2015 gives 201507; without the padding the prefix would be
// one digit short until October.
QString MonthPrefix(TDateTime Date) {
    return Format(u"%d%.2d", {YearOf(Date), MonthOf(Date)});
}

// %.3d sets a minimum and cuts nothing off: 7 gives 201507-007, 1000 gives 201507-1000.
QString VoucherSN(const QString& Prefix, int n) {
    return Format(u"%s-%.3d", {Prefix, n});
}

// The lowest free sequence of the prefix reached from the row count + 1: upwards while taken,
// else downwards while the one below is free.
QString NextFreeSN(const Ref<ISqlDataConn>& Conn, const QString& VrTable, const QString& Prefix,
                   const std::function<bool(const QString& SN)>& SnTaken) {
    Q_ASSERT(Conn);
    const QString pattern = Conn->Get_SqlMaker()->StrToSql(Prefix + QStringLiteral("-%"));
    // The count is only a first guess, since gaps and hand-written numbers part it from the
    // highest sequence. With 001, 002 and 005 stored n starts at 4, finds 4 and 3 free and stops
    // above 002, so 003 is returned. With 001, 003 and 004 it starts at 4, which is taken, and
    // ends at 005; the gap at 002 stays.
    int n =
        QueryCount(Conn, TVelmSqlMaker::SelectCntSql(VrTable, QStringLiteral("SN like ") + pattern), 0) + 1;
    // For k = 7 this asks for -007 and, when that is free, for -07. From 100 on both formats give
    // the same text, so the second query is skipped.
    auto taken = [&](int k) {
        return SnTaken(VoucherSN(Prefix, k)) || (k < 100 && SnTaken(Format(u"%s-%.2d", {Prefix, k})));
    };
    if (taken(n)) {
        while (taken(n))
            ++n;
    } else {
        // n > 1 keeps the walk from ever proposing sequence 000.
        while (n > 1 && !taken(n - 1))
            --n;
    }
    return VoucherSN(Prefix, n);
}

} // namespace

QString TDBVoucherFunc::CreateNewAutSN() {
    const Ref<ISqlMaker> maker = DataConn->Get_SqlMaker();
    return NextFreeSN(DataConn, VrTable, MonthPrefix(Date()), [&](const QString& SN) {
        const QString sql =
            TVelmSqlMaker::SelectCntSql(VrTable, TVelmSqlMaker::WhereSql(u"SN"_qs, maker->StrToSql(SN)));
        return QueryCount(DataConn, sql, 0) > 0;
    });
}

QString TDBVoucherFunc::CreateAutSN(const TGUID& VoucherIID) {
    return CreateAutSN(VoucherIID, Date());
}

// The first count in NextFreeSN still includes the voucher's own row; only the probes leave it
// out. If it alone holds 201507-001, n starts at 2, finds 1 free and gives 001 back.
QString TDBVoucherFunc::CreateAutSN(const TGUID& VoucherIID, TDateTime Date) {
    const Ref<ISqlMaker> maker = DataConn->Get_SqlMaker();
    const QString notThis = Format(u"(IID<>%s)", {maker->GUIDToSql(VoucherIID)});
    return NextFreeSN(DataConn, VrTable, MonthPrefix(Date), [&](const QString& SN) {
        const QString sql = TVelmSqlMaker::SelectCntSql(
            VrTable, QStringList{Format(u"(SN=%s)", {maker->StrToSql(SN)}), notThis});
        return QueryCount(DataConn, sql, 0) > 0;
    });
}

// Compares SN as written: unlike the probes of NextFreeSN, it does not look for 201507-01 when
// asked about 201507-001.
bool TDBVoucherFunc::QueryIsSnDuplited(const QString& SN, const TGUID& VoucherIID) {
    const Ref<ISqlMaker> maker = DataConn->Get_SqlMaker();
    const QString sql =
        TVelmSqlMaker::SelectCntSql(VrTable, QStringList{Format(u"(SN=%s)", {maker->StrToSql(SN)}),
                                                         Format(u"(IID<>%s)", {maker->GUIDToSql(VoucherIID)}),
                                                         TVrSqlMaker::SubWhere_NormalWithDraftStatusVr()});
    return QueryCount(DataConn, sql, 0) > 0;
}

QString TDbBaseElementFunc::CreateNumberSN() {
    const int count = QueryCount(DataConn, TVelmSqlMaker::SelectCntSql(BeTable), 0);
    return Format(u"%.*d", {4, count + 1});
}

QString TDbBaseElementFunc::CreateSN(const QString& Prefix, int Style) {
    static const char16_t* const Styles[] = {u"%0:s.%1:d", u"%0:s%1:d", u"%0:s-%1:d"};
    // Style is tested before it indexes Styles, which has just three entries.
    if (Prefix.isEmpty() || Style < 0 || Style > 2) return CreateNumberSN();
    const QString where = Format(
        u"%0:s like %1:s", {SNFdName, DataConn->Get_SqlMaker()->StrToSql(Prefix + QStringLiteral("%"))});
    const int count = QueryCount(DataConn, TVelmSqlMaker::SelectCntSql(BeTable, where), 1);
    return Format(Styles[Style], {Prefix, count + 1});
}

} // namespace kv
