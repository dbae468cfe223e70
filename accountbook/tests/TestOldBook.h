// A book made to look as books of version 13.20 are: a fresh book without the month
// settlement's queries, the marks of the voucher and stock tables and the wares' picture name,
// its version row saying 13.20. For the tests of the upgrade to 13.40.
#pragma once

#include "accountbook/AccountBookSchema.h"
#include "accountbook/SqliteDb.h"

namespace kv::test {

inline void MakeOld(TSqliteDb& Db) {
    QString text;
    {
        TSqliteCursor views =
            Db.Query(u"select name From sqlite_master where type='view' and name like 'pMark%';"_qs);
        while (views.Next())
            text += u"DROP VIEW "_qs + views.Value(0).ToString() + u";"_qs;
    }
    for (const char* table : {"V_InStoreRoom", "V_OutStoreRoom", "V_WareReceiveMoney", "V_MoveWare",
                              "V_WarePayMoney", "RWareIn", "RWareOut"})
        text += u"ALTER TABLE "_qs + QLatin1String(table) + u" DROP COLUMN pMark;"_qs;
    text += u"ALTER TABLE EWare DROP COLUMN ImgURL;"
            "UPDATE DbValue SET StrValue='13.20', NumValue=13.2, CurrValue=13.2 WHERE IID='%1';"_qs.arg(
                AccountBookVersionRowIID.ToString());
    Db.ExecuteSqliteScript(text);
}

inline void MakeOld(const QString& FileName) {
    MakeOld(*OpenAccountBook(FileName));
}

} // namespace kv::test
