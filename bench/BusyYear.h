// The busy year of the reports' benchmarks: 100,000 vouchers and 1,000,000 stock rows over
// 10,000 wares, 1,000 customers and 200 providers, dated through 2015. SQLite text, one
// transaction; GUIDs are numbered per kind.
#pragma once

namespace kv::bench {

inline constexpr char BusyYearSql[] = R"SQL(
BEGIN;
CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000000) INSERT INTO n SELECT i FROM c;
INSERT INTO EWare (IID, PathIID, InPrice) SELECT printf('{%08X-0000-4000-8000-000000000001}', i),
  '{00000000-0000-0000-0000-000000000000}', 5 + i % 7 FROM n WHERE i <= 10000;
INSERT INTO ECust (IID, PathIID, InitReceiveAble) SELECT printf('{%08X-0000-4000-8000-000000000002}', i),
  '{00000000-0000-0000-0000-000000000000}', i % 100 FROM n WHERE i <= 1000;
INSERT INTO EProvider (IID, PathIID, InitPayAble) SELECT printf('{%08X-0000-4000-8000-000000000003}', i),
  '{00000000-0000-0000-0000-000000000000}', i % 50 FROM n WHERE i <= 200;
INSERT INTO V_InStoreRoom (IID, Status, VrDate, Provider_IID, WareAmount, WareAmountbeforeDiscount, WareNumber,
  CatalogIID) SELECT printf('{%08X-0000-4000-8000-000000000004}', i), 0,
  date('2015-01-01', '+' || (i % 365) || ' days') || ' 10:00:00',
  printf('{%08X-0000-4000-8000-000000000003}', 1 + i % 200), 100, 100, 20, '{876300FE-615E-491B-ABA7-C73306ECF289}'
  FROM n WHERE i <= 25000;
INSERT INTO V_OutStoreRoom (IID, Status, VrDate, Cust_IID, WareAmount, WareAmountbeforeDiscount, WareNumber,
  CatalogIID) SELECT printf('{%08X-0000-4000-8000-000000000005}', i), 0,
  date('2015-01-01', '+' || (i % 365) || ' days') || ' 11:00:00',
  printf('{%08X-0000-4000-8000-000000000002}', 1 + i % 1000), 80, 80, 10, '{FA7C0096-3B02-4457-B0C3-799D0D128972}'
  FROM n WHERE i <= 50000;
INSERT INTO V_WareReceiveMoney (IID, Status, VrDate, Cust_IID, Amount)
  SELECT printf('{%08X-0000-4000-8000-000000000006}', i), 0, date('2015-01-01', '+' || (i % 365) || ' days'),
  printf('{%08X-0000-4000-8000-000000000002}', 1 + i % 1000), 50 FROM n WHERE i <= 15000;
INSERT INTO V_WarePayMoney (IID, Status, VrDate, Provider_IID, Amount)
  SELECT printf('{%08X-0000-4000-8000-000000000007}', i), 0, date('2015-01-01', '+' || (i % 365) || ' days'),
  printf('{%08X-0000-4000-8000-000000000003}', 1 + i % 200), 60 FROM n WHERE i <= 10000;
INSERT INTO RWareIn (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID, VIID)
  SELECT printf('{%08X-0000-4000-8000-000000000008}', i), printf('{%08X-0000-4000-8000-000000000001}', 1 + i % 10000),
  2, 5 + i % 3, '{E2D6A86B-9268-4283-8444-693EAF3FA825}', date('2015-01-01', '+' || (i % 365) || ' days'),
  '{C6C32A03-EA36-4382-A774-CB1975CA4CED}', '{876300FE-615E-491B-ABA7-C73306ECF289}',
  printf('{%08X-0000-4000-8000-000000000004}', 1 + i % 25000) FROM n WHERE i <= 500000;
INSERT INTO RWareOut (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID, VIID)
  SELECT printf('{%08X-0000-4000-8000-000000000009}', i), printf('{%08X-0000-4000-8000-000000000001}', 1 + i % 10000),
  1, 8, '{E2D6A86B-9268-4283-8444-693EAF3FA825}', date('2015-01-01', '+' || (i % 365) || ' days'),
  '{3E165566-9713-429F-A1A0-CC6BB7FDC105}', '{FA7C0096-3B02-4457-B0C3-799D0D128972}',
  printf('{%08X-0000-4000-8000-000000000005}', 1 + i % 50000) FROM n WHERE i <= 500000;
DROP TABLE n;
COMMIT;
)SQL";

} // namespace kv::bench
