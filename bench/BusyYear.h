// The busy year of the reports' benchmarks: 100,000 vouchers and 1,000,000 stock rows over
// 10,000 wares, 1,000 customers and 200 providers, dated through 2015. SQLite text, one
// transaction; GUIDs are numbered per kind.
#pragma once

#include <QString>

namespace kv::bench {

// The year's text with each count divided by Part: the test suite's run of a benchmark builds a
// tenth of it.
inline QString BusyYearSql(int Part = 1) {
    // The temporary table n holds the numbers 1 to {ROWS}; each INSERT from it takes those up to
    // its own count and writes i in hex into the GUID, so ware 10 begins with 0000000A. The GUID's
    // last digit is the kind, so a key to another table is worked out, not looked up: with 200
    // providers, voucher 399 takes provider 1 + 399 % 200 = 200 and voucher 400 takes provider 1.
    // The modulo plus one keeps keys within the rows made. Dates wrap alike: i = 364 is
    // 2015-12-31, i = 365 is 2015-01-01 again.
    QString sql = QStringLiteral(R"SQL(
BEGIN;
CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < {ROWS}) INSERT INTO n SELECT i FROM c;
INSERT INTO EWare (IID, PathIID, InPrice) SELECT printf('{%08X-0000-4000-8000-000000000001}', i),
  '{00000000-0000-0000-0000-000000000000}', 5 + i % 7 FROM n WHERE i <= {WARES};
INSERT INTO ECust (IID, PathIID, InitReceiveAble) SELECT printf('{%08X-0000-4000-8000-000000000002}', i),
  '{00000000-0000-0000-0000-000000000000}', i % 100 FROM n WHERE i <= {CUSTS};
INSERT INTO EProvider (IID, PathIID, InitPayAble) SELECT printf('{%08X-0000-4000-8000-000000000003}', i),
  '{00000000-0000-0000-0000-000000000000}', i % 50 FROM n WHERE i <= {PROVIDERS};
INSERT INTO V_InStoreRoom (IID, Status, VrDate, Provider_IID, WareAmount, WareAmountbeforeDiscount, WareNumber,
  CatalogIID) SELECT printf('{%08X-0000-4000-8000-000000000004}', i), 0,
  date('2015-01-01', '+' || (i % 365) || ' days') || ' 10:00:00',
  printf('{%08X-0000-4000-8000-000000000003}', 1 + i % {PROVIDERS}), 100, 100, 20, '{876300FE-615E-491B-ABA7-C73306ECF289}'
  FROM n WHERE i <= {INS};
INSERT INTO V_OutStoreRoom (IID, Status, VrDate, Cust_IID, WareAmount, WareAmountbeforeDiscount, WareNumber,
  CatalogIID) SELECT printf('{%08X-0000-4000-8000-000000000005}', i), 0,
  date('2015-01-01', '+' || (i % 365) || ' days') || ' 11:00:00',
  printf('{%08X-0000-4000-8000-000000000002}', 1 + i % {CUSTS}), 80, 80, 10, '{FA7C0096-3B02-4457-B0C3-799D0D128972}'
  FROM n WHERE i <= {OUTS};
INSERT INTO V_WareReceiveMoney (IID, Status, VrDate, Cust_IID, Amount)
  SELECT printf('{%08X-0000-4000-8000-000000000006}', i), 0, date('2015-01-01', '+' || (i % 365) || ' days'),
  printf('{%08X-0000-4000-8000-000000000002}', 1 + i % {CUSTS}), 50 FROM n WHERE i <= {RECEIVES};
INSERT INTO V_WarePayMoney (IID, Status, VrDate, Provider_IID, Amount)
  SELECT printf('{%08X-0000-4000-8000-000000000007}', i), 0, date('2015-01-01', '+' || (i % 365) || ' days'),
  printf('{%08X-0000-4000-8000-000000000003}', 1 + i % {PROVIDERS}), 60 FROM n WHERE i <= {PAYS};
INSERT INTO RWareIn (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID, VIID)
  SELECT printf('{%08X-0000-4000-8000-000000000008}', i), printf('{%08X-0000-4000-8000-000000000001}', 1 + i % {WARES}),
  2, 5 + i % 3, '{E2D6A86B-9268-4283-8444-693EAF3FA825}', date('2015-01-01', '+' || (i % 365) || ' days'),
  '{C6C32A03-EA36-4382-A774-CB1975CA4CED}', '{876300FE-615E-491B-ABA7-C73306ECF289}',
  printf('{%08X-0000-4000-8000-000000000004}', 1 + i % {INS}) FROM n WHERE i <= {INROWS};
INSERT INTO RWareOut (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID, VIID)
  SELECT printf('{%08X-0000-4000-8000-000000000009}', i), printf('{%08X-0000-4000-8000-000000000001}', 1 + i % {WARES}),
  1, 8, '{E2D6A86B-9268-4283-8444-693EAF3FA825}', date('2015-01-01', '+' || (i % 365) || ' days'),
  '{3E165566-9713-429F-A1A0-CC6BB7FDC105}', '{FA7C0096-3B02-4457-B0C3-799D0D128972}',
  printf('{%08X-0000-4000-8000-000000000005}', 1 + i % {OUTS}) FROM n WHERE i <= {INROWS};
DROP TABLE n;
COMMIT;
)SQL");
    // {ROWS} must be no smaller than any other count, as an INSERT cannot take more numbers than n
    // holds. {INROWS} serves both stock tables, 500,000 rows in and as many out. The vouchers are
    // 25,000 + 50,000 + 15,000 + 10,000 = 100,000.
    const struct {
        const char* Token;
        int Count;
    } counts[] = {{"{ROWS}", 1000000}, {"{WARES}", 10000}, {"{CUSTS}", 1000},       {"{PROVIDERS}", 200},
                  {"{INS}", 25000},    {"{OUTS}", 50000},  {"{RECEIVES}", 15000}, {"{PAYS}", 10000},
                  {"{INROWS}", 500000}};
    // The division drops the remainder, and Part must lie between 1 and 200: 10 leaves 20
    // providers, but 201 would leave none, and since SQLite's i % 0 is NULL the provider keys
    // would then match no row. The opening brace in the token keeps {ROWS} from matching inside
    // {INROWS}.
    for (const auto& c : counts)
        sql.replace(QLatin1String(c.Token), QString::number(c.Count / Part));
    return sql;
}

} // namespace kv::bench
