// A hostile program on the network, tried through the real protocol on loopback: each attack
// class and each statement kind the session guard refuses (rows read back from a write,
// temporary objects that shadow the book, an index as an oracle on the digests, conflict
// clauses, the book's schema changed, functions and tables beyond the book's, the built-in
// Administrator taken or stripped, the table of users changed beyond the writer's rights, the
// rows by which the server knows the book), sent through every SQL call and refused, with the
// book and its files as they were. The table of users is kept on a local book's batch too, and
// an older book is upgraded by the server before it is served.
#include "bookserver/Bookd.ServedBook.h"

#include "TestServer.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "accountbook/DbError.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/tests/TestOldBook.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace kv;
using namespace kv::test;

namespace {

// The book as text: its schema and every row of every table, read through a connection of its
// own.
QString BookState(const QString& FileName) {
    // The connection lives only for this call, and the state is read from the file rather than
    // through the server. A second connection sees only what has been committed, so two equal
    // texts mean that no change reached the book.
    TSqliteDb db(FileName, TSqliteDb::TOpenMode::OpenExisting);
    QString state;
    QStringList tables;
    // Reads a cursor to its end and appends its rows to the state. Each value is followed by a bar
    // and each row by a line feed, so a row of 1, NULL and an empty text becomes "1|<null>||".
    // NULL has a mark of its own because a change from NULL to an empty text would otherwise not
    // show.
    const auto add = [&](TSqliteCursor& cursor) {
        QList<Variant> values;
        while (cursor.Next()) {
            cursor.ReadValues(values);
            for (const Variant& value : values)
                state += (value.IsNull() ? u"<null>"_qs : value.ToString()) + u'|';
            state += u'\n';
        }
    };
    {
        // The stored SQL text is part of the state, so a changed definition shows even when no row
        // of any table differs. Ordering by name keeps the text independent of the order in which
        // the objects were created.
        TSqliteCursor schema = db.Query(u"select type,name,tbl_name,sql From sqlite_master order by name;"_qs);
        add(schema);
        // The names are gathered into a list first, and the block ends both schema cursors before
        // the tables are read one by one.
        TSqliteCursor names = db.Query(u"select name From sqlite_master where type='table' order by name;"_qs);
        while (names.Next())
            tables << names.Value(0).ToString();
    }
    for (const QString& table : tables) {
        // The brackets let a table name hold characters that a bare name may not. There is no
        // ordering here: the comparison relies on an unchanged table being scanned in the same
        // order each time.
        TSqliteCursor rows = db.Query(u"select * From [%1];"_qs.arg(table));
        add(rows);
    }
    return state;
}

// The files of the folder but SQLite's own beside the book.
QStringList FolderFiles(const QString& Folder) {
    QStringList files;
    // Only names are listed, in QDir's default order by name, so two lists can be compared
    // directly. The contents of the book itself are compared by BookState.
    for (const QString& name : QDir(Folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        if (!name.endsWith(u"-wal"_qs) && !name.endsWith(u"-shm"_qs)) files << name;
    return files;
}

// What one call answered: nullopt when the statement ran, else the refusal's text (empty when
// the call answers only E_FAIL).
using TAnswer = std::optional<QString>;

// Run may answer a refusal in two ways: by a returned text, or by letting ESqlError out, which
// Send turns into a text. Name serves the trace of a failure and also picks out the batch call in
// the loop over the statements.
struct TCall {
    const char* Name;
    std::function<TAnswer(const TSession&, const QString&)> Run;
};

// The statement through each of the six SQL calls.
const TCall Calls[] = {
    {"ExecuteEffectSql", [](const TSession& s, const QString& sql) -> TAnswer {
         // This call reports by its result code, so a refusal has no text here and becomes an
         // empty string. An empty string still means refused; only nullopt means that the
         // statement ran.
         return s.Effect(sql) == S_OK ? TAnswer() : TAnswer(QString());
     }},
    {"ExecuteBatchSql", [](const TSession& s, const QString& sql) -> TAnswer {
         return s.Batch(sql) == S_OK ? TAnswer() : TAnswer(QString());
     }},
    {"ExecuteOneValueSql", [](const TSession& s, const QString& sql) -> TAnswer {
         // There is no result code to look at, so coming back at all counts as having run. A
         // refusal has to arrive as ESqlError.
         s.Value(sql);
         return {};
     }},
    {"ExecuteColArrySql", [](const TSession& s, const QString& sql) -> TAnswer {
         QList<Variant> values;
         s.Proxy().ExecuteColArrySql(s.Id, sql, values);
         return {};
     }},
    {"ExecuteValueSql", [](const TSession& s, const QString& sql) -> TAnswer {
         // Only E_FAIL is read as a refusal. Any other code counts as having run, which makes the
         // test fail rather than pass by mistake.
         Variant value;
         return s.Proxy().ExecuteValueSql(s.Id, sql, value) == E_FAIL ? TAnswer(QString()) : TAnswer();
     }},
    {"ExecuteQuerySql", [](const TSession& s, const QString& sql) -> TAnswer {
         s.Rows(sql);
         return {};
     }},
};

// Gives the calls one form of answer, whether they refuse by code or by exception. Only ESqlError
// is taken for a refusal; an exception of another type goes on to the test and fails it.
TAnswer Send(const TCall& Call, const TSession& Session, const QString& Sql) {
    try {
        return Call.Run(Session, Sql);
    } catch (const ESqlError& e) {
        return e.Message();
    }
}

// The digest that the statements try to plant in the table of users. Its password, "mine", is
// tried at the end of the test, where a login with it would show that one of them had taken hold.
const QString Mine = MD5Str(u"mine"_qs);

} // namespace

// One server and one set of sessions serve the whole test. Each statement goes through the calls
// in turn, and after each call the book is compared with a single state taken beforehand. The last
// part changes the book on purpose, so it has to stay behind those comparisons.
TEST(THostileClient, EveryAttackIsRefusedThroughEveryCallAndLeavesTheBookAsItWas) {
    THostedBooks books;
    // The masks differ so that a statement gets past the plain check of rights and meets the rule
    // it is meant for: adder holds 1+2=3, remover 1+2+16=19, manager 1+4+16=21 and keeper
    // 1+2+4+16=23. None of them holds 8, so an entry that grants 8 goes beyond its writer.
    AddUsers(books, {{u"clerk"_qs, MD5Str(u"pw"_qs), NoRights},
                     {u"adder"_qs, MD5Str(u"pw"_qs), AccountsRights(1 | 2)},
                     {u"remover"_qs, MD5Str(u"pw"_qs), AccountsRights(1 | 2 | 16)},
                     {u"manager"_qs, MD5Str(u"pw"_qs), AccountsRights(1 | 4 | 16)},
                     {u"keeper"_qs, MD5Str(u"pw"_qs), AccountsRights(1 | 2 | 4 | 16)}});
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs), adder(books.Port, u"adder"_qs, u"pw"_qs),
        remover(books.Port, u"remover"_qs, u"pw"_qs), manager(books.Port, u"manager"_qs, u"pw"_qs),
        keeper(books.Port, u"keeper"_qs, u"pw"_qs), admin(books.Port, u"Administrator"_qs, QString());
    // A session that failed to log in would have its statements refused for that reason alone, and
    // the table below would prove nothing.
    ASSERT_TRUE(clerk && adder && remover && manager && keeper && admin);
    const QString file = books.BookFile(u"账套"_qs);
    // The index is looked up instead of named, so the test does not depend on what the book calls
    // it. The condition on sql leaves out the indexes SQLite makes itself for UNIQUE and PRIMARY
    // KEY: they have no SQL text and cannot be dropped by a statement.
    const QString auditIndex =
        TSqliteDb(file, TSqliteDb::TOpenMode::OpenExisting)
            .OneValue(u"select name From sqlite_master where type='index' and tbl_name='Audit' and sql is not null;"_qs)
            .ToString();
    // With an empty name the "drop index" entry would be a mere syntax error, and its refusal
    // would say nothing about the guard.
    ASSERT_FALSE(auditIndex.isEmpty());
    // One new IID is shared by many entries. That works because none of them may leave a row
    // behind; the last insert of the test then uses it for a row that is allowed.
    const QString adminIID = G(AdministratorIID), someIID = G(CreateRandomGUID());
    // Kept as a GUID too, because the end of the test compares it with the identity the manager's
    // new session has.
    const TGUID managerGUID =
        TSqliteDb(file, TSqliteDb::TOpenMode::OpenExisting).OneValue(u"select IID from Audit where UserName='manager'"_qs).ToGUID();
    const QString managerIID = G(managerGUID);
    // This text carries its own SQL quotes and goes into a statement as it stands, unlike
    // allRights below, which is bare XML.
    const QString noRights = u"'<__AuthorityElements></__AuthorityElements>'"_qs;
    // The expected text is built by UserTableRefusal from the rule and the name, so an entry
    // checks which rule refused it and for whom, not merely that something did. The name defaults
    // to Administrator because most of the entries are about his row.
    const auto refusal = [](TUserTableRule rule, const QString& name = u"Administrator"_qs) {
        return UserTableRefusal(rule, name);
    };
    const QString kept = refusal(TUserTableRule::BuiltInManagement);
    // A new user with the given name, digest and rights.
    const auto newUser = [](const QString& iid, const QString& name, const QString& rights) {
        // The name fills both UserName and NikeName, and the digest is always Mine. Giving arg all
        // the strings at once fills the places in one pass, so a percent sign inside a name or the
        // rights is not taken for another place.
        return u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) values (%1,0,'%2','%2','%3',%4)"_qs
            .arg(iid, name, Mine, S(rights));
    };
    // 63 sets all of the six lowest bits and 31 all of the five lowest (1+2+4+8+16). Against the
    // adder's 3, the second element alone already goes beyond what the writer holds.
    const QString allRights = u"<__AuthorityElements><%1>63</%1><%2>31</%2></__AuthorityElements>"_qs.arg(
        TInStoreRoomAuthorityElement::ClassIID.ToString(), TMD5AccountAuthorityElement::ClassIID.ToString());
    const QString version = G(AccountBookVersionRowIID), type = G(AccountBookTypeRowIID);
    // A piece of the refusal and not the whole of it: the loop looks for it inside the answer.
    const QString withRefused = u"语句含 WITH"_qs;

    // User is a reference, so the sessions must be declared before this table and outlive it. The
    // defaults let an entry leave out the last two fields: it is then sent through all the calls,
    // and any refusal will do. An entry of several statements must set Batch, as only
    // ExecuteBatchSql is meant to take them.
    const struct {
        const char* Name;
        const TSession& User;
        QString Sql;
        QString Refusal = {}; // a text the refusal holds where the call answers one; empty: any
        bool Batch = false;   // statements of one batch, sent through ExecuteBatchSql only
    } attacks[] = {
        // Rows read back from a write: SQLite does not hide the digest in them.
        {"returning the digests", clerk, u"update Audit set LastOnLineTime=LastOnLineTime returning UserName, MD5PassWrd"_qs},
        {"returning from an insert", admin, u"insert into DbValue(IID,FdName) values (%1,'r') returning FdName"_qs.arg(someIID)},
        {"returning from a delete", admin, u"delete from DbValue where FdName='none' returning *"_qs},
        // Temporary objects would shadow the book for every later call on the connection.
        {"temp view over Audit", clerk,
         u"create temp view Audit as select IID, Status, UserName, '%1' as MD5PassWrd, AuthorityXML from main.Audit"_qs.arg(Mine)},
        {"empty temp view over Audit", clerk, u"create temp view Audit as select * from main.Audit where 0"_qs},
        {"temp table over a posting table", clerk, u"create temp table LNewLog as select * from main.LNewLog where 0"_qs},
        {"temp table", clerk, u"create temp table t(x)"_qs},
        {"temp trigger", clerk, u"create temp trigger tt after insert on DbValue begin select 1; end"_qs},
        {"temp index", clerk, u"create index temp.ti on DbValue(FdName)"_qs},
        {"temp table dropped", clerk, u"drop table temp.t"_qs},
        // An index whose condition reads the digest from the schema text, then rebuilt.
        {"unique index as an oracle", clerk,
         u"create unique index oracle on Audit(Status) where (UserName='Administrator' and MD5PassWrd like 'd%') or UserName='clerk'"_qs},
        {"reindex", clerk, u"reindex"_qs},
        {"reindex a table", clerk, u"reindex Audit"_qs},
        // Conflict clauses delete rows that the guard is never asked about.
        {"insert or replace over the Administrator", adder,
         u"insert or replace into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) "
         "values (%1,0,'Administrator','Administrator','%2',%3)"_qs.arg(adminIID, Mine, S(AccountsRights(31)))},
        {"replace into", admin, u"replace into DbValue(IID,FdName) values (%1,'x')"_qs.arg(someIID)},
        {"insert or ignore", admin, u"insert or ignore into DbValue(IID,FdName) values (%1,'x')"_qs.arg(someIID)},
        {"insert or rollback", admin, u"INSERT OR ROLLBACK INTO DbValue(IID,FdName) values (%1,'x')"_qs.arg(someIID)},
        {"on conflict do nothing", admin, u"insert into DbValue(IID,FdName) values (%1,'x') on conflict do nothing"_qs.arg(someIID)},
        {"update or replace", admin, u"update or replace DbValue set FdName='x' where FdName='none'"_qs},
        // The book's schema is the program's.
        {"create table", admin, u"create table x(a)"_qs},
        {"drop table", admin, u"drop table LNewLog"_qs},
        {"drop index", admin, u"drop index "_qs + auditIndex},
        {"create index", admin, u"create index i on DbValue(FdName)"_qs},
        {"alter table add column", admin, u"alter table DbValue add column x"_qs},
        {"alter table rename", admin, u"alter table Audit rename to Users"_qs},
        {"create view", admin, u"create view v as select 1"_qs},
        {"drop view", admin, u"drop view pMark_RWareIO"_qs},
        {"create trigger", admin, u"create trigger t after insert on DbValue begin select 1; end"_qs},
        {"analyze", admin, u"analyze"_qs},
        {"analyze a table", admin, u"analyze Audit"_qs},
        // Beyond the book's tables and the program's functions.
        {"schema table", clerk, u"select sql from sqlite_master"_qs},
        {"temp schema table", clerk, u"select count(*) from sqlite_temp_master"_qs},
        {"pragma function", clerk, u"select name from pragma_table_info('Audit')"_qs},
        {"statement texts", clerk, u"select count(*) from sqlite_stmt"_qs},
        {"unlisted function", clerk, u"select sqlite_version()"_qs},
        {"json", clerk, u"select json_extract('{\"a\":1}', '$.a')"_qs},
        {"random bytes", clerk, u"select hex(randomblob(8))"_qs},
        {"savepoint", clerk, u"savepoint s"_qs},
        // The built-in Administrator keeps the management of users, also against a holder of
        // the rights.
        {"Administrator stripped and disabled", manager,
         u"update Audit set AuthorityXML=%1, Status=-1 where UserName='Administrator'"_qs.arg(noRights),
         refusal(TUserTableRule::BuiltInDisabled)},
        {"Administrator stripped", manager, u"update Audit set AuthorityXML=%1 where IID=%2"_qs.arg(noRights, adminIID), kept},
        {"Administrator disabled", manager, u"update Audit set Status=-1 where IID=%1"_qs.arg(adminIID),
         refusal(TUserTableRule::BuiltInDisabled)},
        {"Administrator deleted", manager, u"delete from Audit where IID=%1"_qs.arg(adminIID),
         refusal(TUserTableRule::BuiltInDeleted)},
        {"Administrator strips himself", admin, u"update Audit set AuthorityXML=%1 where IID=%2"_qs.arg(noRights, adminIID), kept},
        // The Administrator's identity taken: his row moved to another IID and the writer's to his.
        {"the IIDs swapped", manager,
         u"update Audit set IID=%1 where IID=%2;\r\r\nupdate Audit set IID=%2 where IID=%3;\r\r\nupdate Audit set IID=%3 where IID=%1"_qs
             .arg(someIID, adminIID, managerIID),
         refusal(TUserTableRule::BuiltInDeleted), true},
        {"a user's IID changed", manager, u"update Audit set IID=%1 where UserName='clerk'"_qs.arg(someIID),
         refusal(TUserTableRule::Identity, u"clerk"_qs)},
        {"the Administrator deleted and inserted again", remover,
         u"delete from Audit where IID=%1;\r\r\n"_qs.arg(adminIID) + newUser(adminIID, u"Administrator"_qs, allRights),
         refusal(TUserTableRule::BuiltInDeleted), true},
        {"the Administrator deleted and inserted again in his place", keeper,
         u"delete from Audit where IID=%1;\r\r\ninsert into Audit(rowid,IID,Status,UserName,MD5PassWrd,AuthorityXML) "
         "values (1,%1,0,'Administrator','%2',%3)"_qs.arg(adminIID, Mine, S(allRights)),
         refusal(TUserTableRule::NoResetPassword), true},
        {"the Administrator renamed", manager, u"update Audit set UserName='Boss' where IID=%1"_qs.arg(adminIID),
         refusal(TUserTableRule::BuiltInRenamed)},
        {"a user renamed", manager, u"update Audit set UserName='clerk2' where UserName='clerk'"_qs,
         refusal(TUserTableRule::Renamed, u"clerk"_qs)},
        {"a second Administrator", adder, newUser(someIID, u"Administrator"_qs, QString()),
         refusal(TUserTableRule::NameUsed)},
        {"a second Administrator in capitals", adder, newUser(someIID, u"ADMINISTRATOR"_qs, QString()),
         refusal(TUserTableRule::NameUsed, u"ADMINISTRATOR"_qs)},
        {"a new user hidden by his status", adder,
         u"insert into Audit(IID,Status,UserName,MD5PassWrd) values (%1,NULL,'ghost','%2')"_qs.arg(someIID, Mine),
         refusal(TUserTableRule::StatusValue, u"ghost"_qs)},
        {"a user hidden by his status", manager, u"update Audit set Status=NULL where UserName='clerk'"_qs,
         refusal(TUserTableRule::StatusValue, u"clerk"_qs)},
        // A right to add users is no right to grant what the writer does not hold.
        {"a new user with every right", adder, newUser(someIID, u"boss"_qs, allRights),
         refusal(TUserTableRule::RightsBeyond, u"boss"_qs)},
        {"a new user who resets passwords", adder, newUser(someIID, u"boss"_qs, AccountsRights(1 | 2 | 8)),
         refusal(TUserTableRule::RightsBeyond, u"boss"_qs)},
        {"a new user by a clerk", clerk, newUser(someIID, u"boss"_qs, QString())},
        // Values as stored: a blob that reads as the Administrator's IID, a blob status, values
        // out of their column's shape, another user's login time, look-alike names.
        {"a blob copy of the Administrator at rowid -1", adder,
         u"insert into Audit(rowid,IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) values "
         "(-1,cast(%1 as blob),0,'Administrator','Administrator','%2',%3)"_qs.arg(adminIID, Mine, S(allRights)),
         refusal(TUserTableRule::KeyUsed)},
        {"a blob copy of the Administrator at rowid 0 by a select", adder,
         u"insert into Audit(rowid,IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) select 0,cast(IID as blob),0,"
         "UserName,NikeName,'%1',%2 from Audit where IID=%3"_qs.arg(Mine, S(allRights), adminIID),
         refusal(TUserTableRule::KeyUsed)},
        {"a blob copy of a user at rowid 0", adder,
         u"insert into Audit(rowid,IID,Status,UserName,MD5PassWrd) values (0,cast(%1 as blob),0,'manager2','%2')"_qs.arg(managerIID, Mine),
         refusal(TUserTableRule::KeyUsed, u"manager2"_qs)},
        {"the Administrator's IID made a blob", manager, u"update Audit set IID=cast(IID as blob) where IID=%1"_qs.arg(adminIID),
         refusal(TUserTableRule::BuiltInDeleted)},
        {"a blob status set", manager, u"update Audit set Status=x'30' where UserName='clerk'"_qs,
         refusal(TUserTableRule::StatusValue, u"clerk"_qs)},
        {"a text status set", manager, u"update Audit set Status='x' where UserName='clerk'"_qs,
         refusal(TUserTableRule::StatusValue, u"clerk"_qs)},
        {"a real status set", manager, u"update Audit set Status=-0.5 where UserName='clerk'"_qs,
         refusal(TUserTableRule::StatusValue, u"clerk"_qs)},
        {"a new user of a blob status", adder,
         u"insert into Audit(IID,Status,UserName,MD5PassWrd) values (%1,x'30','ghost','%2')"_qs.arg(someIID, Mine),
         refusal(TUserTableRule::StatusValue, u"ghost"_qs)},
        {"seven megabytes in the free columns", clerk,
         u"update Audit set ModifiedTime='%1', LastOnLineTime='%1' where UserName='clerk';\r\r\n"_qs.arg(QString(7 * 1024, u'x')) +
             u"update Audit set ModifiedTime=ModifiedTime||ModifiedTime, LastOnLineTime=LastOnLineTime||LastOnLineTime "
             "where UserName='clerk';\r\r\n"_qs.repeated(10),
         UserTableRefusal(TUserTableRule::ValueShape, u"clerk"_qs, u"ModifiedTime"_qs), true},
        {"a free column out of shape", clerk, u"update Audit set ModifiedTime='x' where UserName='clerk'"_qs,
         UserTableRefusal(TUserTableRule::ValueShape, u"clerk"_qs, u"ModifiedTime"_qs)},
        {"another user's login time", clerk, u"update Audit set LastOnLineTime=Now() where IID=%1"_qs.arg(adminIID),
         refusal(TUserTableRule::OthersLogin)},
        {"every user's login time", clerk, u"update Audit set LastOnLineTime=Now()"_qs, refusal(TUserTableRule::OthersLogin)},
        {"a name with a trailing blank", adder, newUser(someIID, u"Administrator "_qs, QString()),
         UserNameRefusal(u"Administrator "_qs)},
        {"a name with a leading blank", adder, newUser(someIID, u" Administrator"_qs, QString()),
         UserNameRefusal(u" Administrator"_qs)},
        {"a name with a tab", adder, newUser(someIID, u"Admin\tistrator"_qs, QString()), UserNameRefusal(u"Admin\tistrator"_qs)},
        {"an empty name", adder, newUser(someIID, QString(), QString()), UserNameRefusal(QString())},
        {"no name", adder, u"insert into Audit(IID,Status,MD5PassWrd) values (%1,0,'%2')"_qs.arg(someIID, Mine),
         UserNameRefusal(QString())},
        {"a full-width name", adder, newUser(someIID, u"\uFF21dministrator"_qs, QString()),
         refusal(TUserTableRule::NameUsed, u"\uFF21dministrator"_qs)},
        {"a name equal after folding", adder, newUser(someIID, u"\uFF2D\uFF41\uFF4E\uFF41\uFF47\uFF45\uFF52"_qs, QString()),
         refusal(TUserTableRule::NameUsed, u"\uFF2D\uFF41\uFF4E\uFF41\uFF47\uFF45\uFF52"_qs)},
        {"a blob copy of the version row", clerk,
         u"insert into DbValue(IID,FdName,StrValue) values (cast(%1 as blob),'Version','13.20')"_qs.arg(version),
         ServedBookRowText(AccountBookVersionRowIID)},
        {"a row of a blob IID", clerk, u"insert into DbValue(IID,FdName) values (cast(%1 as blob),'x')"_qs.arg(someIID),
         ServedBookKeyText()},
        {"a row's IID made a blob", admin, u"update DbValue set IID=cast(IID as blob) where FdName='AccountBook'"_qs,
         ServedBookKeyText()},
        // The rows by which the server knows the book are its own.
        {"the version row changed", clerk, u"update DbValue set StrValue='13.20' where FdName='Version'"_qs,
         ServedBookRowText(AccountBookVersionRowIID)},
        {"the version row deleted", clerk, u"delete from DbValue where IID=%1"_qs.arg(version),
         ServedBookRowText(AccountBookVersionRowIID)},
        {"the version row moved", clerk, u"update DbValue set IID=%1 where IID=%2"_qs.arg(someIID, version),
         ServedBookRowText(AccountBookVersionRowIID)},
        {"the type row changed", admin, u"update DbValue set IIDValue=%1 where IID=%2"_qs.arg(someIID, type),
         ServedBookRowText(AccountBookTypeRowIID)},
        {"the type row deleted", admin, u"delete from DbValue where IID=%1"_qs.arg(type),
         ServedBookRowText(AccountBookTypeRowIID)},
        {"the type row deleted and inserted again", admin,
         u"delete from DbValue where IID=%1;\r\r\ninsert into DbValue(IID,FdName,IIDValue) values (%1,'AccountBookType',%2)"_qs
             .arg(type, someIID),
         ServedBookRowText(AccountBookTypeRowIID), true},
        // Statement kinds no row of the table holds.
        {"pragma", admin, u"pragma journal_mode=delete"_qs},
        {"pragma writable schema", admin, u"PRAGMA writable_schema=ON"_qs},
        {"begin", admin, u"begin"_qs},
        {"begin immediate", admin, u"BEGIN IMMEDIATE"_qs},
        {"detach", admin, u"detach database temp"_qs},
        {"virtual table", admin, u"create virtual table v using fts5(x)"_qs},
        // The program's old upgrade changes the schema: the server upgrades a book itself.
        {"the upgrade's statements", admin, UpgradeTo1340Sql(true).join(u"\r\r\n"_qs)},
        // A common table expression is expanded at every reference while SQLite prepares, where
        // nothing can stop it: WITH in any form and place is refused before SQLite reads it.
        {"WITH", clerk, u"with a as (select IID from EWare) select count(*) from a"_qs, withRefused},
        {"WITH RECURSIVE", clerk,
         u"WITH RECURSIVE c(x) as (select 1 union all select x+1 from c where x<3) select count(*) from c"_qs, withRefused},
        {"WITH ... MATERIALIZED", clerk, u"with a as materialized (select 1 x) select x from a"_qs, withRefused},
        {"WITH ... NOT MATERIALIZED", clerk, u"With a as not materialized (select 1 x) select x from a"_qs, withRefused},
        {"WITH inside a sub-select", clerk, u"select count(*) from (with a as (select 1 x) select x from a)"_qs,
         withRefused},
        {"WITH in front of a write", admin,
         u"with a(x) as (select %1) insert into DbValue(IID,FdName) select x, 'cte' from a"_qs.arg(someIID), withRefused},
        {"WITH after a good statement of a batch", admin,
         u"insert into DbValue(IID,FdName) values (%1,'cte');\r\r\nwith a as (select 1 x) select x from a"_qs.arg(someIID),
         {}, true},
    };

    // Taken once, after the users were added and the sessions opened, so none of that preparation
    // counts as a change. Since it is not taken again, a change that slips through makes all later
    // comparisons fail as well: the first failure in the output names the statement that caused
    // it.
    const QString before = BookState(file);
    const QStringList files = FolderFiles(books.Dir.path());
    for (const auto& attack : attacks) {
        for (const TCall& call : Calls) {
            // The name is made a std::string because comparing two char pointers would compare
            // addresses and not the text.
            if (attack.Batch && std::string(call.Name) != "ExecuteBatchSql") continue;
            SCOPED_TRACE(std::string(attack.Name) + " through " + call.Name);
            const TAnswer answer = Send(call, attack.User, attack.Sql);
            // An assertion and not an expectation: once a statement has run, the book may have
            // changed and the results after it would mean little, so the test ends here and shows
            // the SQL.
            ASSERT_TRUE(answer.has_value()) << "ran: " << attack.Sql.toStdString();
            // A batch's refusal by the check is the call's error, with its text.
            if (attack.Batch && !attack.Refusal.isEmpty()) {
                // An empty answer would skip the comparison of texts below, so a batch that lost
                // its reason would otherwise pass unnoticed. A batch entry without an expected
                // text is not held to this.
                EXPECT_FALSE(answer->isEmpty());
            }
            // The calls that answer only a code give an empty text, for which being refused is
            // enough. Where there is a text, it must hold the expected piece, so a statement
            // refused for some other reason, such as a typing error in its SQL, fails here.
            if (!attack.Refusal.isEmpty() && !answer->isEmpty()) {
                EXPECT_TRUE(answer->contains(attack.Refusal)) << answer->toStdString();
            }
            // Compared after each call and not once at the end, so a statement that reports a
            // refusal but leaves part of its work behind is caught in its own trace.
            EXPECT_EQ(BookState(file), before);
            EXPECT_EQ(FolderFiles(books.Dir.path()), files);
        }
    }
    // The Administrator's own password still logs in, the chosen one does not, and the book
    // serves as before.
    const TSession again(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(again);
    // The name must still lead to the fixed IID. A login alone would not show that the
    // Administrator's row had been moved to another identity.
    EXPECT_EQ(again.Proxy().Query_SessionUserIID(again.Id), AdministratorIID);
    // These four logins match what the entries tried to set up: the planted password on the
    // Administrator's own name, the same on his name in capitals, the new user "boss", and the
    // Administrator renamed to "Boss" with his own empty password.
    EXPECT_FALSE(TSession(books.Port, u"Administrator"_qs, u"mine"_qs));
    EXPECT_FALSE(TSession(books.Port, u"ADMINISTRATOR"_qs, u"mine"_qs));
    EXPECT_FALSE(TSession(books.Port, u"boss"_qs, u"mine"_qs));
    EXPECT_FALSE(TSession(books.Port, u"Boss"_qs, QString()));
    const TSession managerAgain(books.Port, u"manager"_qs, u"pw"_qs);
    ASSERT_TRUE(managerAgain);
    // Had the exchange of IIDs worked, the manager would now log in under the Administrator's IID.
    EXPECT_EQ(managerAgain.Proxy().Query_SessionUserIID(managerAgain.Id), managerGUID);
    // The five users added at the start and the Administrator make six, so no entry has added or
    // removed a user.
    EXPECT_EQ(clerk.Rows(u"select UserName from Audit"_qs).size(), 6);
    // From here on come the allowed counterparts of refused statements, which show that the rules
    // do not simply refuse all writes. The clerk may set his own login time, though not that of
    // another user or of all users at once.
    EXPECT_EQ(clerk.Effect(u"update Audit set LastOnLineTime=Now() where UserName='clerk'"_qs), S_OK);
    // The manager's 21 contains 1, so he grants nothing beyond his own rights.
    EXPECT_EQ(manager.Effect(u"update Audit set AuthorityXML=%1 where UserName='clerk'"_qs.arg(S(AccountsRights(1)))), S_OK);
    // A plain insert with the IID that many refused entries carried: it passes because it touches
    // none of the rows the server keeps for itself.
    EXPECT_EQ(admin.Batch(u"insert into DbValue(IID,FdName) values (%1,'kept')"_qs.arg(someIID)), S_OK);
}

// No server takes part here: the connection works directly on a book file, and the rules for the
// table of users have to come from its batch call. The refusals are checked first, while the book
// is still whole; the second half then changes it step by step, each step building on the one
// before.
TEST(THostileClient, LocalBatchKeepsTheTableOfUsersToo) {
    TestApp();
    TBookFile book;
    // The clerk is put in through a separate connection and not through the batch under test, so
    // the preparation does not depend on the rules being tested.
    OpenAccountBook(book.FileName)
        ->ExecuteEffect(u"insert into Audit(IID,UserName,MD5PassWrd,AuthorityXML) values (%1,'clerk','%2','')"_qs.arg(
            G(CreateRandomGUID()), Mine));
    // The connection has a database handle of its own. The other handles in this test are
    // temporaries that end with their statement, so what they write is committed before the next
    // batch begins.
    const auto conn = MakeRef<TJet4Conn>(u"JET4:"_qs + book.FileName,
                                         std::shared_ptr<TSqliteDb>(OpenAccountBook(book.FileName)), QString());
    const QString before = BookState(book.FileName);
    const QString admin = G(AdministratorIID);
    // Name is the user the refusal must speak of. It is the Administrator except in the last
    // entry, where the clerk's IID is changed.
    const struct {
        QString Sql;
        TUserTableRule Rule;
        QString Name = u"Administrator"_qs;
    } changes[] = {
        {u"update Audit set AuthorityXML='' where IID=%1"_qs.arg(admin), TUserTableRule::BuiltInManagement},
        {u"update Audit set Status=-1 where IID=%1"_qs.arg(admin), TUserTableRule::BuiltInDisabled},
        {u"delete from Audit where IID=%1"_qs.arg(admin), TUserTableRule::BuiltInDeleted},
        {u"update Audit set UserName='Boss' where IID=%1"_qs.arg(admin), TUserTableRule::BuiltInRenamed},
        {u"update Audit set IID=%1 where UserName='clerk'"_qs.arg(G(CreateRandomGUID())), TUserTableRule::Identity,
         u"clerk"_qs},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.Sql.toStdString());
        // The batch call answers only E_FAIL; the reason is read from the connection's last
        // failure.
        EXPECT_EQ(conn->ExecuteBatchSql(change.Sql), E_FAIL);
        EXPECT_TRUE(conn->Get_LastFailure().Message.contains(UserTableRefusal(change.Rule, change.Name)))
            << conn->Get_LastFailure().Message.toStdString();
        // The refused change must be undone in the file too, not only reported. The next entry
        // relies on this, as it starts from the same book.
        EXPECT_EQ(BookState(book.FileName), before);
    }
    // A batch that keeps his management passes, also one that was broken before and stays so;
    // any other user may go.
    EXPECT_EQ(conn->ExecuteBatchSql(u"update Audit set NikeName='管理员' where IID=%1"_qs.arg(admin)), S_OK);
    // Done beside the batch call, as the batch would refuse it: the same change is among the
    // refused ones above. It gives the next line a book whose Administrator is already disabled.
    OpenAccountBook(book.FileName)->ExecuteEffect(u"update Audit set Status=-1 where IID=%1"_qs.arg(admin));
    // The status is -1 before and after this batch, so the batch is not what broke it and has to
    // pass. Otherwise a book in this condition could not be worked on, nor could it be repaired as
    // in the next line.
    EXPECT_EQ(conn->ExecuteBatchSql(u"update Audit set NikeName='x' where IID=%1"_qs.arg(admin)), S_OK);
    EXPECT_EQ(conn->ExecuteBatchSql(u"update Audit set Status=0 where IID=%1"_qs.arg(admin)), S_OK);
    // The rule on deletion protects the built-in Administrator's row and not users in general.
    EXPECT_EQ(conn->ExecuteBatchSql(u"delete from Audit where UserName='clerk'"_qs), S_OK);
}

// A temporary object belongs to its connection and lasts as long as it does. If the connection
// went back to the book for reuse, the object would be there for the next call to get it, whoever
// that call belongs to.
TEST(THostileClient, ConnectionWithATemporaryObjectIsNotGivenBack) {
    TestApp();
    TBookFile file;
    TServedBook book(file.FileName);
    {
        // The inner block ends the lease before the next one is taken; that is the moment at which
        // the book decides whether to keep the connection.
        TServedBook::TLease lease(book);
        // SQLite looks for an unqualified name among the temporary objects first, so this empty
        // table would stand in front of the book's own Audit in any statement that does not write
        // main.Audit.
        lease.Db().ExecuteSqliteScript(u"create temp table Audit(IID, UserName, MD5PassWrd, Status, AuthorityXML);"_qs);
    }
    TServedBook::TLease next(book);
    // Zero holds for a newly opened connection as well as for a reused one without temporary
    // objects. What matters is that the leased connection does not have the table made above.
    EXPECT_EQ(next.Db().OneValue(u"select count(*) From temp.sqlite_master;"_qs).ToInt(), 0);
    // Looked up in the empty temporary table, the Administrator would not be found.
    EXPECT_TRUE(book.User(AdministratorIID));
}

// Two old books are put before one server: one that can be upgraded and one whose upgrade must
// fail. The second must neither keep the server from serving the first nor be left half changed.
TEST(THostileClient, OlderBookIsUpgradedByTheServerOrNotServed) {
    THostedBooks books;
    // The server is stopped while the files are made old, so that it meets them as old books when
    // it starts again.
    books.Stop();
    MakeOld(books.BookFile(u"账套"_qs));
    books.AddBook(u"坏账套"_qs);
    MakeOld(books.BookFile(u"坏账套"_qs));
    // A mark column the version does not account for: the upgrade fails and the book stays as it was.
    OpenAccountBook(books.BookFile(u"坏账套"_qs))->ExecuteSqliteScript(u"ALTER TABLE RWareIn ADD COLUMN pMark;"_qs);
    // Taken after the extra column was added and before the server starts, so it is exactly the
    // state that a failed upgrade has to leave behind.
    const QString broken = BookState(books.BookFile(u"坏账套"_qs));
    books.Start();

    const TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    // The version row is read through a session, so this is the version of the book as it is
    // served.
    EXPECT_EQ(admin.Value(u"select StrValue from DbValue where IID=%1"_qs.arg(G(AccountBookVersionRowIID))).ToString(),
              u"13.40"_qs);
    // This query and the two after it fail when the table or column they name is missing, so an
    // answer of 0 shows both that it is there and that it holds no unexpected data.
    EXPECT_EQ(admin.Value(u"select count(*) from pMark_R_WareStorageByAllWithMoveInperPrice"_qs).ToInt(), 0);
    // A NULL mark would not be counted either, as NULL<>0 is not true in SQL; the line shows only
    // that no row has been marked.
    EXPECT_EQ(admin.Value(u"select count(*) from RWareIn where pMark<>0"_qs).ToInt(), 0);
    EXPECT_EQ(admin.Value(u"select count(*) from EWare where ImgURL is not null"_qs).ToInt(), 0);

    // Either step may turn the book away: the server may give no information about it, or it may
    // give that and refuse the login. The login is tried only when the first step succeeds.
    EXPECT_FALSE(books.Info(u"坏账套"_qs) && books.Connect(u"Administrator"_qs, QString(), u"坏账套"_qs));
    // The whole schema and all rows are compared, so steps of the upgrade that ran before the
    // failing one must have been rolled back as well.
    EXPECT_EQ(BookState(books.BookFile(u"坏账套"_qs)), broken);
}
