// The local account-book driver: addresses that open and those refused with their reason, the
// opening of a book for a user (only the password's digest travels), the login loop with the
// scripted user-interface service, and the backup and repair of a book file.
#include "accountbook/vl.UncDriver.JetJLD.h"

#include "TestDriver.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/DbError.h"
#include "accountbook/JetJLD.FmLogin.h"
#include "accountbook/SqliteDb.h"
#include "core/EMBMD5.h"
#include "core/UIService.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

TEST(TJetJLDUncDriver, OpensAFileAddressAndTellsWhyOthersGiveNothing) {
    TProgramScope scope;
    TBookFile book;
    TBookFile text;
    text.Replace("这不是账套\n");
    const QByteArray textBytes = text.Bytes();
    const QString missing = book.Dir.filePath(u"无.wdb"_qs);
    struct TRow {
        const char* name;
        QString unc;
        bool opens;
        QString reason;
    } rows[] = {
        {"book", Unc(book), true, QString()},
        {"prefix in lower case", u"jet4:"_qs + book.FileName, true, QString()},
        {"missing file", u"JET4:"_qs + missing, false, u"该帐套文件不存在: "_qs + missing},
        {"no account book", Unc(text), false, u"该文件不是帐套文件或帐套文件版本不正确"_qs},
        {"no prefix", book.FileName, false, u"无法识别的帐套地址格式: "_qs + book.FileName},
        {"server", u"SRV:host,2000|Kv13Data"_qs, false,
         u"该程序暂不支持网络服务连接: SRV:host,2000|Kv13Data"_qs},
        // A cloud name is resolved through the maker's service, which no test configures.
        {"hosted file", u"JLD:shop.cloud"_qs, false, u"无法解析帐套地址: JLD:shop.cloud"_qs},
        {"hosted server", u"VLD:10.0.0.2"_qs, false, u"该程序暂不支持网络服务云连接: VLD:10.0.0.2"_qs},
        {"local data", u"LITE:/a.db"_qs, false, u"该程序暂不支持本地数据连接: LITE:/a.db"_qs},
    };
    Ref<TTestDriver> driver = MakeRef<TTestDriver>();
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        QString reason = u"before"_qs;
        Ref<IAccountBookInfoElement> info = driver->OpenUNC(row.unc, nullptr, reason);
        EXPECT_EQ(bool(info), row.opens);
        if (row.opens) {
            EXPECT_TRUE(reason.isEmpty());
            EXPECT_EQ(info->Caption(), PlaceholderCompanyName());
            EXPECT_TRUE(driver->IsMyAccountBookType(info.get()));
        } else {
            EXPECT_TRUE(reason.startsWith(row.reason)) << reason.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(text.Bytes(), textBytes);
}

TEST(TJetJLDUncDriver, OpenAccountBookPassesOnlyTheDigest) {
    TProgramScope scope;
    Ref<TTestDriver> driver = MakeRef<TTestDriver>();
    Ref<TRecordingConn> conn = MakeRef<TRecordingConn>();
    const QString digest = MD5Str(u"秘密"_qs);
    struct TRow {
        const char* name;
        TGUID type;
        bool refuseSession;
        bool withConn;
        bool opens;
        QStringList calls;
    } rows[] = {
        {"opens",
         KvProgConst().AccountBook_TypeIID,
         false,
         true,
         true,
         {u"Session 张三 "_qs + digest, u"Conn S1 张三 "_qs + digest}},
        {"another program's book", CreateRandomGUID(), false, true, false, {}},
        {"session refused",
         KvProgConst().AccountBook_TypeIID,
         true,
         true,
         false,
         {u"Session 张三 "_qs + digest}},
        {"no connection",
         KvProgConst().AccountBook_TypeIID,
         false,
         false,
         false,
         {u"Session 张三 "_qs + digest, u"Conn S1 张三 "_qs + digest}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<TFakeInfo> info = MakeRef<TFakeInfo>(row.type);
        info->RefuseSession = row.refuseSession;
        if (row.withConn) info->Conn = conn;
        Ref<ISqlAccountBookElement> book = MakeRef<TTestOvAccountBook>();
        EXPECT_EQ(driver->OpenAccountBook(info.get(), u"张三"_qs, book, u"秘密"_qs), row.opens);
        EXPECT_EQ(bool(book), row.opens);
        EXPECT_EQ(info->Calls, row.calls);
        if (book) {
            EXPECT_EQ(book->Get_SqlDataConn(), Ref<ISqlDataConn>(conn));
            EXPECT_EQ(book->Get_AccountBookInfoElement(), Ref<IAccountBookInfoElement>(info));
        }
    }
}

namespace {

// A fresh book file opened by the driver, and the scripted user-interface service.
struct TLoginFixture {
    TProgramScope Scope;
    TBookFile Book;
    Ref<TTestDriver> Driver = MakeRef<TTestDriver>();
    Ref<IAccountBookInfoElement> Info;
    TScriptedUIService UI;

    TLoginFixture() {
        QString reason;
        Info = Driver->OpenUNC(Unc(Book), nullptr, reason);
        EXPECT_TRUE(Info) << reason.toStdString();
    }
    // One showing of the dialog: Also runs first, then the password is typed and OK clicked.
    void Try(const QString& PassWord, std::function<void(TFmJetJLDLogin&)> Also = {}) {
        UI.AnswerDialog([PassWord, Also](QDialog& dialog) {
            auto& form = dynamic_cast<TFmJetJLDLogin&>(dialog);
            if (Also) Also(form);
            form.EPassWrd->setText(PassWord);
            form.BtOk->click();
        });
    }
    QStringList Warnings() const {
        QStringList texts;
        for (const auto& shown : UI.ShownOf(TUIKind::Warning)) {
            EXPECT_EQ(shown.Caption, u"登陆"_qs);
            texts << shown.Text;
        }
        return texts;
    }
    struct TResult {
        Ref<IAccountBookInfoElement> Info;
        Ref<ISqlAccountBookElement> Book;
        Ref<IAccountElement> Account;
        QString UserName;
    };
    TResult Login(Ref<IAccountBookInfoElement> info) {
        TResult r{std::move(info), {}, {}, {}};
        Driver->Login(r.Info, r.Book, r.Account, r.UserName);
        return r;
    }
};

const QString WrongPassword = u"无效的用户名密码"_qs;

} // namespace

TEST(TJetJLDUncDriver, ThreeWrongPasswordsGiveThreeWarningsAndNoLogin) {
    TLoginFixture f;
    for (const char* password : {"1", "admin", "Administrator"})
        f.Try(QString::fromLatin1(password));
    f.Try(QString()); // never reached
    const auto r = f.Login(f.Info);
    EXPECT_FALSE(r.Account);
    EXPECT_FALSE(r.Book);
    EXPECT_EQ(f.Warnings(), QStringList(3, WrongPassword));
    EXPECT_EQ(f.UI.ShownOf(TUIKind::Dialog).size(), 3);
    EXPECT_EQ(f.UI.Unused(), 1);
}

TEST(TJetJLDUncDriver, ABookOfAnotherProgramIsRefusedWithoutCountingAsATry) {
    TLoginFixture f;
    Ref<TFakeInfo> foreign = MakeRef<TFakeInfo>(CreateRandomGUID());
    Ref<IAccountBookInfoElement> book = f.Info;
    f.Try(u"1"_qs);
    f.Try(QString(), [foreign](TFmJetJLDLogin& form) { form.SetAccountBook(foreign); });
    f.Try(u"2"_qs, [book](TFmJetJLDLogin& form) { form.SetAccountBook(book); });
    f.Try(u"3"_qs);
    f.Try(QString()); // never reached
    const auto r = f.Login(f.Info);
    EXPECT_FALSE(r.Account);
    EXPECT_EQ(f.Warnings(), (QStringList{WrongPassword, u"账套不能被该程序解析，请使用其他软件登陆"_qs,
                                         WrongPassword, WrongPassword}));
    EXPECT_TRUE(foreign->Calls.isEmpty());
    EXPECT_EQ(f.UI.Unused(), 1);
}

// Waits the user stops count no try: a wrong password, three stops, another wrong password, and
// the right one still logs in, with the two wrong ones warned of alone.
TEST(TJetJLDUncDriver, StoppedWaitsCountNoTry) {
    TLoginFixture f;
    Ref<TFakeInfo> stalled = MakeRef<TFakeInfo>(KvProgConst().AccountBook_TypeIID);
    stalled->StopSession = true;
    Ref<IAccountBookInfoElement> book = f.Info;
    f.Try(u"1"_qs);
    for (int stop = 0; stop < 3; ++stop)
        f.Try(u"2"_qs, [stalled](TFmJetJLDLogin& form) { form.SetAccountBook(stalled); });
    f.Try(u"3"_qs, [book](TFmJetJLDLogin& form) { form.SetAccountBook(book); });
    f.Try(QString());
    const auto r = f.Login(f.Info);
    EXPECT_TRUE(r.Account) << "the sixth OK logs in";
    EXPECT_EQ(stalled->Calls.size(), 3);
    EXPECT_EQ(f.Warnings(), QStringList(2, WrongPassword));
    EXPECT_EQ(f.UI.Unused(), 0);
}

TEST(TJetJLDUncDriver, TheRightPasswordLogsIn) {
    TLoginFixture f;
    QStringList seen;
    f.Try(u"x"_qs, [&seen](TFmJetJLDLogin& form) {
        seen << form.windowTitle() << form.EUserName->currentText() << form.EPassWrd->text();
    });
    f.Try(QString()); // the built-in Administrator of a new book has no password
    const auto r = f.Login(f.Info);
    EXPECT_EQ(seen, (QStringList{u"登录-"_qs + PlaceholderCompanyName() + u"-"_qs +
                                     QGuiApplication::applicationDisplayName(),
                                 u"Administrator"_qs, QString()}));
    ASSERT_TRUE(r.Account);
    EXPECT_EQ(r.Account->IID(), AdministratorIID);
    EXPECT_EQ(r.UserName, u"Administrator"_qs);
    ASSERT_TRUE(r.Book);
    EXPECT_EQ(r.Book->Get_AccountBookInfoElement(), f.Info);
    EXPECT_TRUE(r.Book->Get_SqlDataConn());
    EXPECT_EQ(r.Info, f.Info);
    EXPECT_EQ(f.Warnings(), QStringList{WrongPassword});
}

// The user check's read fails (the table of users cannot be read): the user is told that the
// book could not be read, by its cause, never that his password is wrong; once the book reads
// again, the same password logs in.
TEST(TJetJLDUncDriver, AUserCheckWhoseReadFailsIsNoWrongPassword) {
    TLoginFixture f;
    const auto renameUsers = [&](const char* From, const char* To) {
        TSqliteDb(f.Book.FileName, TSqliteDb::TOpenMode::OpenExisting)
            .ExecuteSqliteScript(u"alter table %1 rename to %2;"_qs.arg(QLatin1String(From), QLatin1String(To)));
    };
    f.Try(QString(), [&](TFmJetJLDLogin&) { renameUsers("Audit", "AuditAway"); });
    f.Try(QString(), [&](TFmJetJLDLogin&) { renameUsers("AuditAway", "Audit"); });
    const auto r = f.Login(f.Info);
    EXPECT_TRUE(r.Account) << "the second OK logs in";
    EXPECT_TRUE(f.Warnings().isEmpty()) << f.Warnings().join(u"\n"_qs).toStdString();
    const auto errors = f.UI.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].Caption, u"登陆"_qs);
    EXPECT_EQ(errors[0].Text, u"登录时未能读取帐套\n原因: 帐套执行语句出错"_qs);
    EXPECT_TRUE(errors[0].Details.contains(u"Audit"_qs)) << errors[0].Details.toStdString();
}

namespace {

// The book of the tests whose user check, while Fails, first reads a table no book has and, as a
// caller that cannot go on without the read, raises it as failed with its connection's cause.
class TFailingReadBook : public TTestOvAccountBook {
public:
    explicit TFailingReadBook(const bool& Fails) : FFails(Fails) {}
    HRESULT LoginUser(const QString& UserName, const QString& PassWord,
                      Ref<IAccountElement>& Account) override {
        if (FFails) {
            const Ref<ISqlDataConn> conn = Get_SqlDataConn();
            Variant value;
            if (conn->ExecuteValueSql(u"select Name from NoSuchTable"_qs, value) != S_OK)
                throw EBookReadFailed(u"未能读取用户表"_qs, conn->Get_LastFailure());
        }
        return TTestOvAccountBook::LoginUser(UserName, PassWord, Account);
    }

private:
    const bool& FFails;
};

class TFailingReadDriver : public TTestDriver {
public:
    bool Fails = true;

protected:
    Ref<ISqlAccountBookElement> CreateAccountBookElement() override {
        return MakeRef<TFailingReadBook>(Fails);
    }
};

} // namespace

// A read that fails at the login's opening and is raised as failed (answered E_FAIL, its cause
// kept by the connection) is told as the login tells a book it could not read, by that cause,
// never by the raiser's own words; the dialog comes back, and once the book reads again the same
// password logs in.
TEST(TJetJLDUncDriver, AReadRaisedAsFailedAtTheOpeningIsToldByItsCause) {
    TLoginFixture f;
    const Ref<TFailingReadDriver> driver = MakeRef<TFailingReadDriver>();
    f.Driver = driver;
    f.Try(QString());
    f.Try(QString(), [&](TFmJetJLDLogin&) { driver->Fails = false; });
    const auto r = f.Login(f.Info);
    EXPECT_TRUE(r.Account) << "the second OK logs in";
    EXPECT_TRUE(f.Warnings().isEmpty()) << f.Warnings().join(u"\n"_qs).toStdString();
    EXPECT_EQ(f.UI.ShownOf(TUIKind::Dialog).size(), 2);
    const auto errors = f.UI.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].Caption, u"登陆"_qs);
    EXPECT_EQ(errors[0].Text, u"登录时未能读取帐套\n原因: 帐套执行语句出错"_qs);
    EXPECT_TRUE(errors[0].Details.contains(u"NoSuchTable"_qs)) << errors[0].Details.toStdString();
}

TEST(TJetJLDUncDriver, AnOldFormPasswordLogsInAndTheUserIsAskedToSetANewOne) {
    TLoginFixture f;
    const QString oldForm = MD5StrOldForm(u"密码"_qs);
    const auto storedDigest = [&] {
        return TSqliteDb(f.Book.FileName, TSqliteDb::TOpenMode::OpenExisting)
            .OneValue(u"select MD5PassWrd from Audit where UserName='Administrator'"_qs)
            .ToString();
    };
    TSqliteDb(f.Book.FileName, TSqliteDb::TOpenMode::OpenExisting)
        .ExecuteEffect(u"update Audit set MD5PassWrd='%1' where UserName='Administrator'"_qs.arg(oldForm));
    f.Try(u"钥匙"_qs);
    f.Try(u"密码"_qs);
    const auto r = f.Login(f.Info);
    ASSERT_TRUE(r.Account);
    EXPECT_EQ(r.Account->IID(), AdministratorIID);
    EXPECT_EQ(f.Warnings(), QStringList{WrongPassword});
    const auto told = f.UI.ShownOf(TUIKind::Info);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().Caption, u"密码"_qs);
    EXPECT_EQ(told.first().Text, QString::fromUtf16(OldFormPasswordText));
    EXPECT_EQ(storedDigest(), oldForm);
}

TEST(TJetJLDUncDriver, CancelEndsTheLoginAtOnce) {
    TLoginFixture f;
    f.UI.AnswerDialog([](QDialog& dialog) { dynamic_cast<TFmJetJLDLogin&>(dialog).BtCancel->click(); });
    const auto r = f.Login({});
    EXPECT_FALSE(r.Account);
    EXPECT_FALSE(r.Info);
    EXPECT_TRUE(f.Warnings().isEmpty());
    EXPECT_EQ(f.Driver->BooksMade, 0);
    EXPECT_EQ(f.UI.ShownOf(TUIKind::Dialog).first().Caption,
              u"登录-"_qs + QGuiApplication::applicationDisplayName());
}

// ---- backup and repair ----

namespace {

// Adds a table with an index and three rows to the closed book, then makes the index disagree
// with its table, as a damaged file would.
void BreakAnIndex(const QString& FileName) {
    TSqliteDb db(FileName, TSqliteDb::TOpenMode::OpenExisting);
    db.ExecuteSqliteScript(u"CREATE TABLE TNotes (A INTEGER, B INTEGER); "
                           "INSERT INTO TNotes VALUES (1, 30), (2, 20), (3, 10); "
                           "CREATE INDEX INotes ON TNotes (A);"_qs);
    db.ExecuteSqliteScript(
        u"PRAGMA writable_schema=ON; "
        "UPDATE sqlite_master SET sql='CREATE INDEX INotes ON TNotes (B)' WHERE name='INotes'; "
        "PRAGMA writable_schema=OFF;"_qs);
}

QString IntegrityOf(const QString& FileName) {
    return TSqliteDb(FileName, TSqliteDb::TOpenMode::OpenExisting).IntegrityCheck();
}

QString ExceptionText(const std::function<void()>& body) {
    try {
        body();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

} // namespace

TEST(AccountBookFile, BackupOfAnOpenBookIsWholeAndPassesTheIntegrityCheck) {
    TestApp();
    TBookFile book;
    const QString target = book.Dir.filePath(u"备份.wdb"_qs);
    std::shared_ptr<TSqliteDb> open = TAccessTunnelBuilder{book.FileName}.Build();
    open->ExecuteEffect(
        u"insert into DbValue(IID,FdName,StrValue) values ('{1D0C6E34-7E0B-4F55-9A35-2A1C3D1C0001}','Saved','kept');"_qs);
    // A write still running on the open book is not part of the copy.
    open->ExecuteSqliteScript(u"BEGIN IMMEDIATE; INSERT INTO DbValue (IID, FdName, StrValue) VALUES "
                              "('{1D0C6E34-7E0B-4F55-9A35-2A1C3D1C0002}', 'Pending', 'not yet');"_qs);
    BackUpAccountBookFile(book.FileName, target);
    open->ExecuteSqliteScript(u"ROLLBACK;"_qs);
    EXPECT_TRUE(TSqliteDb::IsFileOpen(book.FileName));

    EXPECT_EQ(IntegrityOf(target), u"ok"_qs);
    auto copy = OpenAccountBook(target);
    EXPECT_EQ(copy->OneValue(u"select StrValue From DbValue Where FdName='Saved';"_qs).ToString(),
              u"kept"_qs);
    EXPECT_TRUE(copy->OneValue(u"select StrValue From DbValue Where FdName='Pending';"_qs).IsNull());
}

TEST(AccountBookFile, BackupRefusesWhatIsNoBookAndTheBookItself) {
    TestApp();
    TBookFile book;
    TBookFile text;
    text.Replace("这不是账套\n");
    const QString target = book.Dir.filePath(u"备份.wdb"_qs);
    struct TRow {
        const char* name;
        QString source;
        QString target;
        QString reason;
    } rows[] = {
        {"missing file", book.Dir.filePath(u"无.wdb"_qs), target, u"该帐套文件不存在"_qs},
        {"no account book", text.FileName, target, u"该文件不是帐套文件或帐套文件版本不正确"_qs},
        {"the book itself", book.FileName, book.Dir.filePath(u"./账套.wdb"_qs),
         u"备份文件不能是帐套文件本身"_qs},
    };
    const QByteArray bytes = book.Bytes();
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(
            ExceptionText([&] { BackUpAccountBookFile(row.source, row.target); }).contains(row.reason));
    }
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(book.Bytes(), bytes);
}

TEST(AccountBookFile, RepairRefusesAnOpenBookAndRebuildsAClosedOne) {
    TestApp();
    TBookFile book;
    BreakAnIndex(book.FileName);
    ASSERT_NE(IntegrityOf(book.FileName), u"ok"_qs);
    const QByteArray broken = book.Bytes();
    {
        std::shared_ptr<TSqliteDb> open = TAccessTunnelBuilder{book.FileName}.Build();
        EXPECT_TRUE(
            ExceptionText([&] { RepairAccountBookFile(book.FileName); }).contains(u"帐套文件正在使用"_qs));
        EXPECT_EQ(book.Bytes(), broken);
    }
    RepairAccountBookFile(book.FileName);
    EXPECT_EQ(IntegrityOf(book.FileName), u"ok"_qs);
    auto repaired = OpenAccountBook(book.FileName);
    EXPECT_EQ(repaired->OneValue(u"select Count(1) From TNotes Where B>=20;"_qs).ToInt(), 2);
    EXPECT_EQ(repaired->OneValue(u"select UserName From Audit;"_qs).ToString(), u"Administrator"_qs);
    EXPECT_EQ(QDir(book.Dir.path()).entryList(QDir::Files), QStringList{u"账套.wdb"_qs});
}

TEST(AccountBookFile, RepairRefusesABookAnotherProgramHasOpen) {
    TestApp();
    TBookFile book;
    const QByteArray bytes = book.Bytes();
    // The file locks belong to the open file description: a second descriptor opened here
    // conflicts with this process's own exactly as another process's descriptor does, so it
    // stands in for a second running program.
    {
        TFileLockHandle otherProgram(book.FileName);
        ASSERT_TRUE(otherProgram.TryLock(false)) << "the other program opens the book";
        EXPECT_TRUE(ExceptionText([&] { RepairAccountBookFile(book.FileName); }).contains(u"其他程序"_qs));
        EXPECT_EQ(book.Bytes(), bytes);
    }
    {
        // A book open here keeps other programs from taking it alone.
        auto open = OpenAccountBook(book.FileName);
        TFileLockHandle otherProgram(book.FileName);
        EXPECT_FALSE(otherProgram.TryLock(true));
    }
    {
        // While the file is held alone, other programs cannot open it; this one can.
        TExclusiveFileHold hold(book.FileName);
        TFileLockHandle otherProgram(book.FileName);
        EXPECT_FALSE(otherProgram.TryLock(false));
        EXPECT_NO_THROW(OpenAccountBook(book.FileName));
    }
    {
        // Another program repairing: opening the book here is refused with the reason.
        TFileLockHandle otherProgram(book.FileName);
        ASSERT_TRUE(otherProgram.TryLock(true));
        EXPECT_THROW(OpenAccountBook(book.FileName), EFileInUse);
    }
    RepairAccountBookFile(book.FileName);
    EXPECT_EQ(IntegrityOf(book.FileName), u"ok"_qs);
}

TEST(AccountBookFile, KilledRepairLeavesNoCopiesBehind) {
    TestApp();
    TBookFile book;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(KillWhenAFileAppears(book.Dir.path(), {u"账套.wdb"_qs},
                                         [&] { RepairAccountBookFile(book.FileName); }));
        ASSERT_EQ(IntegrityOf(book.FileName), u"ok"_qs) << "the book itself is untouched";
    }
    RepairAccountBookFile(book.FileName);
    EXPECT_EQ(QDir(book.Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"账套.wdb"_qs});
}

TEST(AccountBookFile, RepairLeavesWhatIsNoBookAsItWas) {
    TestApp();
    TBookFile text;
    text.Replace("这不是账套\n");
    EXPECT_TRUE(ExceptionText([&] {
                    RepairAccountBookFile(text.FileName);
                }).contains(u"该文件不是帐套文件或帐套文件版本不正确"_qs));
    EXPECT_EQ(text.Bytes(), QByteArray("这不是账套\n"));
    EXPECT_EQ(QDir(text.Dir.path()).entryList(QDir::Files), QStringList{u"账套.wdb"_qs});
    EXPECT_TRUE(ExceptionText([&] {
                    RepairAccountBookFile(text.Dir.filePath(u"无.wdb"_qs));
                }).contains(u"该帐套文件不存在"_qs));
}

// A voucher number is stored once among the vouchers that hold one; an old book whose rows
// already repeat a number still opens, names the repeats, and its other tables get the index.
TEST(TJetJLDUncDriver, OldBookRepeatingAVoucherNumberOpensAndNamesIt) {
    TProgramScope scope;
    TBookFile book;
    auto voucher = [](const QString& table, const QString& sn, int status) {
        return u"insert into %1(IID,Status,SN) values (%2,%3,%4);"_qs.arg(table, G(CreateRandomGUID()))
            .arg(status)
            .arg(S(sn));
    };
    {
        auto db = OpenAccountBook(book.FileName);
        // A number is unique among the statuses -1, 0, 1, -3, -4; another status or no number is free.
        db->ExecuteEffect(voucher(u"V_Order"_qs, u"201507-001"_qs, 0));
        EXPECT_THROW(db->ExecuteEffect(voucher(u"V_Order"_qs, u"201507-001"_qs, -1)), ESqlError);
        EXPECT_THROW(db->ExecuteEffect(voucher(u"V_Order"_qs, u"201507-001"_qs, -4)), ESqlError);
        db->ExecuteEffect(voucher(u"V_Order"_qs, u"201507-001"_qs, 2));
        db->ExecuteEffect(voucher(u"V_Order"_qs, QString(), 0));
        db->ExecuteEffect(voucher(u"V_Order"_qs, QString(), 0));
        // A book of an older version: no index, and a number twice.
        db->ExecuteSqliteScript(u"DROP INDEX V_InStoreRoom_SNUnique; DROP INDEX V_OutStoreRoom_SNUnique;"_qs);
        db->ExecuteEffect(voucher(u"V_InStoreRoom"_qs, u"201507-007"_qs, 0));
        db->ExecuteEffect(voucher(u"V_InStoreRoom"_qs, u"201507-007"_qs, 1));
    }
    TScriptedUIService ui;
    QString error;
    const Ref<IAccountBookInfoElement> info = MakeRef<TTestDriver>()->OpenUNC(Unc(book), nullptr, error);
    ASSERT_TRUE(info) << error.toStdString();
    ASSERT_EQ(ui.ShownOf(TUIKind::Warning).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Warning).first().Caption, u"单据编号重复"_qs);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Warning).first().Text.endsWith(u"\r\nV_InStoreRoom: 201507-007"_qs));
    auto db = OpenAccountBook(book.FileName);
    db->ExecuteEffect(voucher(u"V_OutStoreRoom"_qs, u"201507-001"_qs, 0));
    EXPECT_THROW(db->ExecuteEffect(voucher(u"V_OutStoreRoom"_qs, u"201507-001"_qs, 0)), ESqlError)
        << "the table without repeats got its index back";
    db->ExecuteEffect(voucher(u"V_InStoreRoom"_qs, u"201507-007"_qs, 0));
}
