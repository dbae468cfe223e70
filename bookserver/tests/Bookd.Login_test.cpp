// Logins to a served book, through the real protocol on loopback and through the driver's login
// dialog: a password of the old form logs in, leaves its digest as stored and is told to the
// program, and a password sharing its first character takes nothing over; failed logins of a
// user or from an address make the next ones wait longer and longer (of the file service's
// account too), a success ends the wait, and the program names the seconds; the counts the
// server keeps stay bounded.
#include "bookserver/Bookd.LoginLimit.h"

#include "TestServer.h"
#include "accountbook/DataConn.Dbx.h"
#include "accountbook/JetJLD.FmLogin.h"
#include "accountbook/tests/TestDriver.h"
#include "accountbook/velm.DbxFtp.api.proxy.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "core/UIService.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <thread>

using namespace kv;
using namespace kv::test;
using namespace std::chrono_literals;

namespace {

const QString Book = u"账套"_qs;
const QString WrongPassword = u"无效的用户名密码"_qs;

// One login through the protocol, as the program sends it (both digests of the password).
struct TLogin {
    bool Opened = false;
    TDbxLoginNotice Notice;
    QString Session;
    TDbxConnectionPtr Conn;

    TLogin(const THostedBooks& books, const QString& user, const QString& password) {
        Conn = TCLDConnBuilder{KvProgConst().Program_Name, u"127.0.0.1"_qs, QString::number(books.Port)}
                   .ConnectAccountBook(Book);
        if (!Conn) return;
        Opened = TDbxSqlSVRProxy(Conn).TryOpenSqlProxy(user, MD5Str(password), Session, MD5StrOldForm(password),
                                                       &Notice);
    }
};

QString StoredDigest(THostedBooks& books, const QString& user) {
    books.Stop();
    const QString digest = OpenAccountBook(books.BookFile(Book))
                               ->OneValue(u"select MD5PassWrd from Audit where UserName=%1"_qs.arg(S(user)))
                               .ToString();
    books.Start();
    return digest;
}

void StoreDigest(THostedBooks& books, const QString& user, const QString& digest) {
    books.Stop();
    OpenAccountBook(books.BookFile(Book))
        ->ExecuteEffect(u"update Audit set MD5PassWrd=%1 where UserName=%2"_qs.arg(S(digest), S(user)));
    books.Start();
}

// The driver's login to the served book as Administrator, each showing of the dialog answered
// with the next password.
struct TDriverLogin {
    Ref<ISqlAccountBookElement> Book;
    Ref<IAccountElement> Account;

    TDriverLogin(const THostedBooks& books, TScriptedUIService& ui, const QStringList& passwords) {
        for (const QString& password : passwords)
            ui.AnswerDialog([password](QDialog& dialog) {
                auto& form = dynamic_cast<TFmJetJLDLogin&>(dialog);
                form.EPassWrd->setText(password);
                form.BtOk->click();
            });
        Ref<IAccountBookInfoElement> info = books.Info();
        EXPECT_TRUE(info);
        QString user = u"Administrator"_qs;
        MakeRef<TTestDriver>()->Login(info, Book, Account, user);
    }
};

// The server again with the waits of the settings.
void Serve(THostedBooks& books, const TLoginLimitSettings& settings) {
    books.Stop();
    TBookServerOptions options;
    options.LoginLimit = settings;
    books.Start(options);
}

} // namespace

TEST(TBookLogin, AnOldFormPasswordLogsInAsStoredAndIsToldToTheProgram) {
    THostedBooks books;
    const QString oldForm = MD5StrOldForm(u"密码"_qs);
    StoreDigest(books, u"Administrator"_qs, oldForm);
    struct TRow {
        const char* name;
        QString password;
        bool opens;
        bool oldForm;
    } rows[] = {
        {"the owner's password", u"密码"_qs, true, true},
        // The old form holds only the first bytes: a password sharing them matches as it did,
        // and replaces nothing.
        {"one sharing its first character", u"密X"_qs, true, true},
        {"the owner's password after it", u"密码"_qs, true, true},
        {"another first character", u"钥匙"_qs, false, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const TLogin login(books, u"Administrator"_qs, row.password);
        EXPECT_EQ(login.Opened, row.opens);
        EXPECT_EQ(login.Notice.OldForm, row.oldForm);
        EXPECT_EQ(login.Notice.RetryAfterMs, 0);
    }
    EXPECT_EQ(StoredDigest(books, u"Administrator"_qs), oldForm);
    // A digest of the new form takes every byte: no notice, and 密X is refused.
    StoreDigest(books, u"Administrator"_qs, MD5Str(u"密码"_qs));
    EXPECT_FALSE(TLogin(books, u"Administrator"_qs, u"密X"_qs).Opened);
    const TLogin owner(books, u"Administrator"_qs, u"密码"_qs);
    EXPECT_TRUE(owner.Opened);
    EXPECT_FALSE(owner.Notice.OldForm);
}

TEST(TBookLogin, TheDriverTellsTheOldFormAndItsConnectionReconnectsWithIt) {
    TProgramScope program;
    THostedBooks books;
    StoreDigest(books, u"Administrator"_qs, MD5StrOldForm(u"密码"_qs));
    TScriptedUIService ui;
    const TDriverLogin login(books, ui, {u"密码"_qs});
    ASSERT_TRUE(login.Account);
    const auto told = ui.ShownOf(TUIKind::Info);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().Text, QString::fromUtf16(OldFormPasswordText));
    // A new session of the connection is opened with the digest the server holds.
    const Ref<ISqlDataConn> conn = login.Book->Get_SqlDataConn();
    conn->Disconnect();
    ASSERT_TRUE(conn->Connect(nullptr));
    Variant users;
    EXPECT_EQ(conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, users), S_OK);
    EXPECT_GE(users.ToInt(), 1);
    conn->Disconnect();
}

TEST(TLoginLimit, WaitsGrowToTheCapAndEndAtASuccess) {
    TLoginLimit::TClock::time_point now{};
    TLoginLimitSettings settings;
    settings.FreeFailures = 2;
    settings.FreeAddressFailures = 4;
    TLoginLimit limit(settings, [&] { return now; });
    const QString book = u"a.wdb"_qs, here = u"ipv4:10.0.0.2"_qs;
    const auto fail = [&](const QString& user, const QString& address) { limit.Failed(book, user, address); };
    fail(u"Administrator"_qs, here);
    fail(u"administrator"_qs, here); // a name is one user in any case
    EXPECT_EQ(limit.WaitFor(book, u"Administrator"_qs, here), 0ms);
    // Each failure beyond the free ones doubles the wait, counted from that failure, to the cap.
    for (const auto expected : {1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s}) {
        SCOPED_TRACE(expected.count());
        fail(u"Administrator"_qs, u"ipv4:10.0.0.%1"_qs.arg(expected.count()));
        EXPECT_EQ(limit.WaitFor(book, u"ADMINISTRATOR"_qs, u"ipv4:10.0.0.99"_qs), expected);
        now += 400ms;
        EXPECT_EQ(limit.WaitFor(book, u"Administrator"_qs, here), expected - 400ms);
        now += expected - 400ms;
        EXPECT_EQ(limit.WaitFor(book, u"Administrator"_qs, here), 0ms);
    }
    // The user of another book, and another user from a quiet address, do not wait.
    EXPECT_EQ(limit.WaitFor(u"b.wdb"_qs, u"Administrator"_qs, u"ipv4:10.0.0.99"_qs), 0ms);
    fail(u"Administrator"_qs, here);
    EXPECT_EQ(limit.WaitFor(book, u"clerk"_qs, u"ipv4:10.0.0.99"_qs), 0ms);
    // An address waits after its own free failures, whatever the names.
    for (int i = 0; i < 4; ++i)
        fail(u"user%1"_qs.arg(i), u"ipv4:10.0.0.50"_qs);
    EXPECT_EQ(limit.WaitFor(book, u"clerk"_qs, u"ipv4:10.0.0.50"_qs), 0ms);
    fail(u"user4"_qs, u"ipv4:10.0.0.50"_qs);
    EXPECT_EQ(limit.WaitFor(book, u"clerk"_qs, u"ipv4:10.0.0.50"_qs), 1s);
    // A success ends the counts of its user and its address.
    limit.Succeeded(book, u"Administrator"_qs, here);
    EXPECT_EQ(limit.WaitFor(book, u"Administrator"_qs, here), 0ms);
    fail(u"Administrator"_qs, here);
    EXPECT_EQ(limit.WaitFor(book, u"Administrator"_qs, here), 0ms);
    // A count quiet for longer than Forget starts again.
    for (int i = 0; i < 3; ++i)
        fail(u"clerk"_qs, here);
    EXPECT_EQ(limit.WaitFor(book, u"clerk"_qs, u"ipv4:10.0.0.99"_qs), 1s);
    now += settings.Forget + 1s;
    fail(u"clerk"_qs, here);
    EXPECT_EQ(limit.WaitFor(book, u"clerk"_qs, u"ipv4:10.0.0.99"_qs), 0ms);
}

TEST(TLoginLimit, NamesAndAddressesCycledKeepItBoundedAndTheWaitingCountsStay) {
    const TLoginLimit::TClock::time_point now{};
    TLoginLimitSettings settings;
    settings.FreeFailures = 1;
    settings.MaxCounts = 16;
    TLoginLimit limit(settings, [&] { return now; });
    for (int i = 0; i < 2; ++i)
        limit.Failed(u"a.wdb"_qs, u"Administrator"_qs, u"ipv4:10.0.0.1"_qs);
    for (int i = 0; i < 1000; ++i) {
        limit.Failed(u"a.wdb"_qs, u"user%1"_qs.arg(i), u"ipv4:10.1.%1.%2"_qs.arg(i / 256).arg(i % 256));
        ASSERT_LE(limit.Counts(), settings.MaxCounts);
    }
    EXPECT_GT(limit.WaitFor(u"a.wdb"_qs, u"Administrator"_qs, u"ipv4:10.9.9.9"_qs), 0ms);
}

TEST(TLoginLimit, PeerAddressDropsThePort) {
    const std::pair<QString, QString> rows[] = {
        {u"ipv4:10.0.0.2:51234"_qs, u"ipv4:10.0.0.2"_qs},
        {u"ipv6:[::1]:51234"_qs, u"ipv6:[::1]"_qs},
        {u"ipv6:[fe80::1%eth0]:8"_qs, u"ipv6:[fe80::1%eth0]"_qs},
        {u"ipv6:[::1]"_qs, u"ipv6:[::1]"_qs},
        {u"unix:/run/bookd.sock"_qs, u"unix:/run/bookd.sock"_qs},
    };
    for (const auto& [peer, address] : rows)
        EXPECT_EQ(PeerAddress(peer), address) << peer.toStdString();
}

TEST(TBookLogin, FailedLoginsWaitLongerUntilASuccess) {
    THostedBooks books;
    TLoginLimitSettings settings;
    settings.FreeFailures = 2;
    settings.FirstWait = 1000ms;
    Serve(books, settings);
    const QString admin = u"Administrator"_qs;
    for (int i = 0; i < 3; ++i) {
        const TLogin wrong(books, admin, u"x"_qs);
        EXPECT_FALSE(wrong.Opened);
        EXPECT_EQ(wrong.Notice.RetryAfterMs, 0);
    }
    // Too early: refused unchecked with the time left, the right password too.
    const TLogin early(books, admin, QString());
    EXPECT_FALSE(early.Opened);
    EXPECT_GT(early.Notice.RetryAfterMs, 0);
    EXPECT_LE(early.Notice.RetryAfterMs, 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(early.Notice.RetryAfterMs + 20));
    // Checked again: another failure doubles the wait.
    EXPECT_FALSE(TLogin(books, admin, u"x"_qs).Opened);
    const TLogin later(books, admin, QString());
    EXPECT_FALSE(later.Opened);
    EXPECT_GT(later.Notice.RetryAfterMs, 1000);
    EXPECT_LE(later.Notice.RetryAfterMs, 2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(later.Notice.RetryAfterMs + 20));
    // A success ends it: the next failures are free again.
    EXPECT_TRUE(TLogin(books, admin, QString()).Opened);
    const TLogin after(books, admin, u"x"_qs);
    EXPECT_FALSE(after.Opened);
    EXPECT_EQ(after.Notice.RetryAfterMs, 0);
    EXPECT_TRUE(TLogin(books, admin, QString()).Opened);
}

TEST(TBookLogin, TheLoginDialogNamesTheSecondsToWait) {
    TProgramScope program;
    THostedBooks books;
    TLoginLimitSettings settings;
    settings.FreeFailures = 1;
    settings.FirstWait = 5000ms;
    Serve(books, settings);
    TScriptedUIService ui;
    const TDriverLogin login(books, ui, QStringList(3, u"x"_qs));
    EXPECT_FALSE(login.Account);
    QStringList warnings;
    for (const auto& shown : ui.ShownOf(TUIKind::Warning))
        warnings << shown.Text;
    EXPECT_EQ(warnings, QStringList(2, WrongPassword));
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().Caption, u"登陆"_qs);
    EXPECT_EQ(errors.first().Text, u"登录失败的次数过多，请5秒后再试。"_qs);
}

TEST(TBookLogin, TheFileServiceWaitsAfterWrongPasswordsToo) {
    THostedBooks books;
    QTemporaryDir shared;
    books.Stop();
    TBookServerOptions options;
    options.FileFolder = shared.path();
    options.FileUser = u"site"_qs;
    options.FilePassword = u"secret"_qs;
    options.LoginLimit.FreeFailures = 1;
    options.LoginLimit.FirstWait = 5000ms;
    books.Start(options);
    // The answer of a login of the file service: "open", or the refusal's text.
    const auto open = [&](const QString& password) {
        const auto conn = std::make_shared<TDbxConnection>(u"127.0.0.1"_qs, books.Port, u"site"_qs, password);
        QString session;
        try {
            return TDbxFtpAPIClient(conn).TryOpenFileSRV(QString(), QString(), session) ? u"open"_qs : u"closed"_qs;
        } catch (const Exception& e) {
            return e.Message();
        }
    };
    EXPECT_EQ(open(u"secret"_qs), u"open"_qs);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(open(u"guess"_qs).contains(u"transport account refused"_qs));
    const QString early = open(u"secret"_qs);
    EXPECT_TRUE(early.contains(u"登录失败的次数过多，请5秒后再试。"_qs)) << early.toStdString();
}

// A program whose session was refused logs in again through the same connection: a login the
// server makes wait raises the wait's text, which the main window shows instead of a wrong
// password.
TEST(TBookLogin, LoggingInAgainNamesTheSecondsToWait) {
    THostedBooks books;
    TLoginLimitSettings settings;
    settings.FreeFailures = 1;
    settings.FirstWait = 5000ms;
    Serve(books, settings);
    const Ref<ISqlDataConn> conn = books.Connect();
    ASSERT_TRUE(conn);
    const Ref<IDbxSessionUser> user = Supports<IDbxSessionUser>(conn);
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->LogInAgain(u"x"_qs, nullptr));
    EXPECT_FALSE(user->LogInAgain(u"x"_qs, nullptr));
    try {
        user->LogInAgain(QString(), nullptr);
        ADD_FAILURE() << "logged in before the wait passed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"登录失败的次数过多，请5秒后再试。"_qs);
    }
}
