// Users of every kind of stored status a book written by other means may hold (none, a text or
// a blob "0", a real, another integer, the integer 0): the table of users declared with a status
// column of no type, so that a text stays a text, one user of each, all with the password "pw".
#pragma once

#include "accountbook/AccountBookSchema.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/tests/TestSupport.h"
#include "core/EMBMD5.h"

#include <QString>

namespace kv::test {

struct TOldStatusRow {
    const char* Name; // the case
    QString User;
    QString Status; // SQLite's literal as written
    QString Stored; // its type and text as stored (StoredStatus)
    bool LogsIn;    // a number equal to 0, as "status=0" compares
};

inline const TOldStatusRow OldStatusRows[] = {
    {"a status not set", u"nullman"_qs, u"NULL"_qs, u"null "_qs, false},
    {"the text 0", u"textman"_qs, u"'0'"_qs, u"text 0"_qs, false},
    {"a blob whose text is 0", u"blobman"_qs, u"x'30'"_qs, u"blob 0"_qs, false},
    {"the real 0, equal to 0", u"realman"_qs, u"0.0"_qs, u"real 0.0"_qs, true},
    {"another integer", u"fiveman"_qs, u"5"_qs, u"integer 5"_qs, false},
    {"the integer 0", u"zeroman"_qs, u"0"_qs, u"integer 0"_qs, true},
};

// Writes the rows into the closed book file, its column Status made one of no type first.
inline void WriteOldStatusRows(const QString& BookFile) {
    const std::unique_ptr<TSqliteDb> db = OpenAccountBook(BookFile);
    db->ExecuteSqliteScript(u"PRAGMA writable_schema=ON; "
                            "UPDATE sqlite_master SET sql=replace(sql,'Status INTEGER DEFAULT 0','Status DEFAULT 0') "
                            "WHERE type='table' AND name='Audit'; PRAGMA writable_schema=OFF;"_qs);
    db->Reopen();
    for (const TOldStatusRow& row : OldStatusRows)
        db->ExecuteSqliteScript(u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) "
                                "values (%1,%2,%3,%3,%4,'');"_qs.arg(S(CreateRandomGUID().ToString()), row.Status,
                                                                   S(row.User), S(MD5Str(u"pw"_qs))));
}

// The status as stored: its type and its text, as "integer 0"; empty without the user. Read
// through a handle of its own that leaves the book's journal as it is, also while a program or
// a server holds the book.
inline QString StoredStatus(const QString& BookFile, const QString& User) {
    const auto db = std::make_unique<TSqliteDb>(BookFile, TSqliteDb::TOpenMode::OpenExisting);
    return db->OneValue(u"select typeof(Status)||' '||ifnull(Status,'') from Audit where UserName=%1"_qs.arg(S(User)))
        .ToString();
}

} // namespace kv::test
