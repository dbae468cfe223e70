// Long statements for the server's tests, built without WITH (which a session may not send): the
// rows of numbers that a test puts into its book before serving it, and the cross joins of them
// that make as many numbers as a test needs, one by one, as a long statement of the program runs.
#pragma once

#include "accountbook/AccountBookSchema.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/tests/TestSupport.h"

#include <QStringList>

namespace kv::test {

// The number rows AddNumberRows puts in.
inline constexpr int NumberRows = 1000;

// Puts the numbers 1..NumberRows into the book file while no server serves it: rows of the
// period prices (a table that the server's tests read for nothing else), the number in Frequency.
inline void AddNumberRows(const QString& bookFile) {
    OpenAccountBook(bookFile)->ExecuteSqliteScript(
        u"WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
        u"INSERT INTO P_PeriodPrice (Frequency) SELECT i FROM c;"_qs.arg(NumberRows));
}

// Puts Count values of Bytes characters each into DbValue (FdName 'filler') of the book file
// while no server serves it: a book large enough that sending it waits for the program.
inline void AddFillerValues(const QString& bookFile, int Count, int Bytes) {
    OpenAccountBook(bookFile)->ExecuteSqliteScript(
        u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
        u"INSERT INTO DbValue(IID,FdName,XmlValue) SELECT x, 'filler', printf('%.*c', %2, 'f') FROM c;"_qs
            .arg(Count)
            .arg(Bytes));
}

// A sub-select of the numbers 1..NumberRows^(Tables-1)*Last as x in ascending order: the cross
// join of Tables copies of the number rows, the outermost cut at Last.
inline QString NumbersSql(int Tables, int Last) {
    QStringList terms, from;
    QString scale = u"1"_qs;
    for (int t = 1; t <= Tables; ++t) {
        terms << (t == 1 ? u"n1.Frequency"_qs : u"%1*(n%2.Frequency-1)"_qs.arg(scale).arg(t));
        scale += u"*%1"_qs.arg(NumberRows);
        from.prepend(u"P_PeriodPrice n%1"_qs.arg(t)); // the first copy is the innermost loop
    }
    return u"(select %1 as x from %2 where n%3.Frequency <= %4)"_qs
        .arg(terms.join(u" + "_qs), from.join(u" cross join "_qs))
        .arg(Tables)
        .arg(Last);
}

// Numbers without end in practice: a million million of them.
inline QString EndlessSql() {
    return NumbersSql(4, NumberRows);
}

// Count users added in one statement by a holder of the accounts item's "新增", as a hostile
// clerk may: 'added1'.. 'added<Count>', enabled, with no right and the password digest given.
inline QString AddedUsersSql(int Count, const QString& Digest) {
    const QString numbers = Count <= NumberRows
                                ? NumbersSql(1, Count)
                                : u"(select x from %1 where x <= %2)"_qs.arg(
                                      NumbersSql(2, (Count + NumberRows - 1) / NumberRows)).arg(Count);
    return u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) "
           u"select '{'||(10000000+x)||'-0000-4000-8000-000000000001}', 0, 'added'||x, NULL, '%1', "
           u"'<__AuthorityElements></__AuthorityElements>' from %2"_qs.arg(Digest, numbers);
}

} // namespace kv::test
