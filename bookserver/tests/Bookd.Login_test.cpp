// Logins to a served book, through the real protocol on loopback and through the driver's login
// dialog: a password of the old form logs in, leaves its digest as stored and is told to the
// program, and a password sharing its first character takes nothing over; failed logins make the
// next ones wait longer and longer, counted per user and address, per address and per user over
// all addresses (of the file service's account too), so that a guesser elsewhere never keeps the
// owner out of the computers he used; logins sent at once get no more answers than one after
// another; a success ends the wait, the program names the seconds, and a flood of addresses
// keeps every count that makes anyone wait. A name logs in to one row: the built-in name to the
// built-in row alone, no row whose IID or status only reads as a user's, and a name that two
// enabled rows hold is refused with the way out, which the program and its login dialog show
// (a wrong password is told nothing more, a book the server cannot read no path).
#include "bookserver/Bookd.LoginLimit.h"
#include "bookserver/Bookd.ServedBook.h"

#include "StalledServer.h"
#include "TestServer.h"
#include "accountbook/DataConn.Dbx.h"
#include "accountbook/JetJLD.FmLogin.h"
#include "accountbook/tests/TestDriver.h"
#include "accountbook/velm.DbxFtp.api.proxy.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "core/UIService.h"
#include "core/tests/TestModal.h"
#include "core/tests/TestShots.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <latch>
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

    // Port: where the server is reached (another computer's, TOtherComputer), 0 for its own.
    TLogin(const THostedBooks& books, const QString& user, const QString& password, int port = 0) {
        Conn = TCLDConnBuilder{KvProgConst().Program_Name, u"127.0.0.1"_qs, QString::number(port ? port : books.Port)}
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

// A port on 127.0.0.1 whose connections reach the server from another loopback address
// (127.0.0.2 and up), as from another computer: gRPC's client has no address of its own.
class TOtherComputer {
public:
    TOtherComputer(int serverPort, const char* address) : FServerPort(serverPort), FAddress(address) {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in here = Loopback("127.0.0.1", 0);
        socklen_t size = sizeof here;
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&here), size) != 0 || ::listen(FListen, 16) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&here), &size) != 0)
            ADD_FAILURE() << "no port for " << address;
        Port = ntohs(here.sin_port);
        FAccepting = std::thread([this] { Accept(); });
    }
    ~TOtherComputer() {
        FStop = true;
        FAccepting.join();
        for (std::thread& pump : FPumps)
            pump.join();
        ::close(FListen);
    }
    int Port = 0;

private:
    static sockaddr_in Loopback(const char* address, int port) {
        sockaddr_in result{};
        result.sin_family = AF_INET;
        result.sin_port = htons(uint16_t(port));
        ::inet_pton(AF_INET, address, &result.sin_addr);
        return result;
    }
    void Accept() {
        while (!FStop) {
            pollfd listening{FListen, POLLIN, 0};
            if (::poll(&listening, 1, 20) <= 0) continue;
            const int program = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (program < 0) continue;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in from = Loopback(FAddress, 0), to = Loopback("127.0.0.1", FServerPort);
            if (::bind(server, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
                ::connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                ::close(program);
                ::close(server);
                continue;
            }
            FPumps.emplace_back([this, program, server] { Pump(program, server); });
        }
    }
    // Copies the bytes each way until either side ends.
    void Pump(int program, int server) {
        pollfd ends[2] = {{program, POLLIN, 0}, {server, POLLIN, 0}};
        char bytes[16384];
        bool open = true;
        while (open && !FStop) {
            if (::poll(ends, 2, 20) <= 0) continue;
            for (int i = 0; i < 2 && open; ++i) {
                if (!ends[i].revents) continue;
                ssize_t read = ::read(ends[i].fd, bytes, sizeof bytes);
                open = read > 0;
                for (ssize_t sent = 0; open && sent < read;) {
                    const ssize_t n = ::send(ends[1 - i].fd, bytes + sent, size_t(read - sent), MSG_NOSIGNAL);
                    open = n > 0;
                    sent += std::max<ssize_t>(n, 0);
                }
            }
        }
        ::close(program);
        ::close(server);
    }

    const int FServerPort;
    const char* const FAddress;
    int FListen = -1;
    std::atomic<bool> FStop = false;
    std::thread FAccepting;
    std::vector<std::thread> FPumps;
};

// Two enabled users of one name, as an older book may hold them: "twin" with the password "pw"
// and "twin" with "mine".
void AddTwins(const QString& bookFile) {
    auto db = OpenAccountBook(bookFile);
    for (const QString& password : {u"pw"_qs, u"mine"_qs})
        db->ExecuteSqliteScript(u"insert into Audit(IID,Status,UserName,MD5PassWrd) values (%1,0,'twin',%2);"_qs.arg(
            S(CreateRandomGUID().ToString()), S(MD5Str(password))));
}

const QString TwinsText =
    u"有2个启用的用户名为twin的用户，无法确定登录哪一个。请系统管理员禁用或删除其中多余的用户后再登录"_qs;

// Types the text into the control as the user does: a click on it and the keys, through its window.
void TypeThroughWindow(QWidget& control, const QString& text) {
    ClickThroughWindow(control);
    QWindow* window = control.window()->windowHandle();
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The server again with the waits of the settings.
void Serve(THostedBooks& books, const TLoginLimitSettings& settings) {
    books.Stop();
    TBookServerOptions options;
    options.LoginLimit = settings;
    books.Start(options);
}

} // namespace

TEST(TBookLogin, ANameLogsInToOneRowAsStored) {
    TestApp();
    TBookFile file;
    const TGUID old = CreateRandomGUID(), single = CreateRandomGUID();
    const QString pw = MD5Str(u"pw"_qs), mine = MD5Str(u"mine"_qs);
    {
        auto db = OpenAccountBook(file.FileName);
        const auto add = [&](const QString& iid, const QString& name, const QString& digest, const QString& status) {
            db->ExecuteSqliteScript(u"insert into Audit(IID,Status,UserName,MD5PassWrd) values (%1,%2,%3,%4);"_qs.arg(
                iid, status, S(name), S(digest)));
        };
        // Rows an older book or a hostile writer left: a blob that reads as the built-in IID,
        // another row of the built-in name, twins, a blob status, a name out of shape.
        db->ExecuteSqliteScript(u"insert into Audit(rowid,IID,Status,UserName,MD5PassWrd) values "
                                "(-1,cast('%1' as blob),0,'Administrator',%2);"_qs.arg(AdministratorIID.ToString(), S(mine)));
        add(S(CreateRandomGUID().ToString()), u"ADMINISTRATOR"_qs, mine, u"0"_qs);
        add(S(CreateRandomGUID().ToString()), u"twin"_qs, pw, u"0"_qs);
        add(S(CreateRandomGUID().ToString()), u"Twin"_qs, mine, u"-1"_qs);
        add(S(CreateRandomGUID().ToString()), u"ghost"_qs, pw, u"x'30'"_qs);
        add(S(old.ToString()), u"old "_qs, pw, u"0"_qs);
        add(S(CreateRandomGUID().ToString()), u"single"_qs, pw, u"-1"_qs);
        add(S(single.ToString()), u"single"_qs, pw, u"0"_qs);
        add(u"cast(%1 as blob)"_qs.arg(S(CreateRandomGUID().ToString())), u"single"_qs, pw, u"0"_qs);
    }
    TServedBook book(file.FileName);
    const struct {
        const char* Name;
        QString User, Password;
        std::optional<TGUID> LogsIn;
        bool Known = true;
    } logins[] = {
        {"the built-in row", u"Administrator"_qs, QString(), AdministratorIID},
        {"the built-in name in capitals", u"administrator"_qs, QString(), AdministratorIID},
        {"the blob copy's password", u"Administrator"_qs, u"mine"_qs, {}},
        {"another row of the built-in name", u"ADMINISTRATOR"_qs, u"mine"_qs, {}},
        {"a blob status", u"ghost"_qs, u"pw"_qs, {}},
        {"a name out of shape of an older book", u"old "_qs, u"pw"_qs, old},
        {"one enabled row of three", u"single"_qs, u"pw"_qs, single},
        {"a wrong password of twins", u"twin"_qs, u"wrong"_qs, {}},
        {"an unknown name", u"nobody"_qs, u"pw"_qs, {}, false},
    };
    for (const auto& l : logins) {
        SCOPED_TRACE(l.Name);
        bool oldForm = true, known = false;
        const std::optional<TServedUser> user = book.LogIn(l.User, MD5Str(l.Password), QString(), oldForm, known);
        EXPECT_EQ(user ? std::optional(user->IID) : std::nullopt, l.LogsIn);
        EXPECT_EQ(known, l.Known);
        EXPECT_FALSE(oldForm);
    }
    // Both twins enabled: the password of either is refused with the way out.
    TServedBook::TLease(book).Db().ExecuteSqliteScript(u"update Audit set Status=0 where UserName='twin';"_qs);
    for (const QString& password : {u"pw"_qs, u"mine"_qs}) {
        bool oldForm = false, known = false;
        try {
            book.LogIn(u"twin"_qs, MD5Str(password), QString(), oldForm, known);
            ADD_FAILURE() << "logged in";
        } catch (const ELoginRefused& e) {
            EXPECT_TRUE(e.Message().contains(u"禁用或删除"_qs)) << e.Message().toStdString();
        }
    }
}

// Names of any form a program may send, up to the longest request the server takes, are read
// by a login within the memory of an ordinary one (measured in this run) or not at all: none
// logs in or is known, so a peer that has not logged in takes no more of SQLite's memory with a
// name than with any other login, the Administrator's room included.
TEST(TBookLogin, ANameOfAnyFormTakesNoMoreOfSqlitesMemoryThanAnOrdinaryLogin) {
    TestApp();
    TBookFile file;
    TServedBook book(file.FileName);
    const auto peakOf = [&](const QString& name) {
        TSqliteMemory::TakeLargestCallPeak();
        bool oldForm = false, known = true;
        const std::optional<TServedUser> user = book.LogIn(name, MD5Str(u"pw"_qs), MD5StrOldForm(u"pw"_qs), oldForm, known);
        EXPECT_FALSE(user);
        EXPECT_FALSE(known);
        return TSqliteMemory::TakeLargestCallPeak();
    };
    const int64_t ordinary = peakOf(u"nobody"_qs);
    ASSERT_GT(ordinary, 0);
    const struct {
        const char* name;
        QString user;
    } names[] = {
        {"empty", QString()},
        {"a NUL in the built-in name", u"Admin"_qs + QChar(0) + u"istrator"_qs},
        {"the built-in name after a kilobyte of blanks", QString(1024, u' ') + u"Administrator"_qs},
        {"a name of 16 MB", QString(16 << 20, u'n')},
    };
    for (const auto& row : names) {
        SCOPED_TRACE(row.name);
        EXPECT_LE(peakOf(row.user), 2 * ordinary + (64 << 10)) << "an ordinary login: " << ordinary << " bytes";
    }
}

// zezer-bookd answers a login of a name no book holds, sent by a hostile program before any
// login (a megabyte of a name ended by a NUL, a name of 16 MB), as it answers
// any unknown name: refused with no cause, nothing written to its log; and it goes on serving.
TEST(TBookLogin, AServerAnswersANameNoBookHoldsAsAnUnknownOneAndLogsNothing) {
    TestApp();
    QTemporaryDir folder;
    ASSERT_TRUE(CreateAccountBook(folder.filePath(Book + u".wdb"_qs)));
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), folder.path());
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    const auto login = [&](const QString& user) {
        const TDbxConnectionPtr conn =
            TCLDConnBuilder{KvProgConst().Program_Name, u"127.0.0.1"_qs, QString::number(server.Port)}.ConnectAccountBook(Book);
        EXPECT_TRUE(conn);
        TDbxLoginNotice notice;
        QString session;
        const bool opened =
            conn && TDbxSqlSVRProxy(conn).TryOpenSqlProxy(user, MD5Str(QString()), session, MD5StrOldForm(QString()), &notice);
        return std::pair(opened, notice.Cause);
    };
    const qsizetype logged = server.Server.Output().size();
    for (const QString& name : {QString(1 << 20, u'n') + QChar(0), QString(16 << 20, u'n')}) {
        SCOPED_TRACE(name.size());
        const auto [opened, cause] = login(name);
        EXPECT_FALSE(opened);
        EXPECT_EQ(cause, QString());
    }
    const QByteArray log = server.Server.Output().mid(logged);
    EXPECT_EQ(log.size(), 0) << log.left(200).toStdString();
    EXPECT_TRUE(login(u"Administrator"_qs).first) << "served on";
}

// The server's answer names why a name that two enabled users share is refused, only to a right
// password and only where the login's outcome may be told; a wrong guess is told nothing more.
TEST(TBookLogin, TheServerTellsWhyItRefusesARightPassword) {
    THostedBooks books;
    books.Stop();
    AddTwins(books.BookFile(Book));
    TLoginLimitSettings settings;
    settings.FreeFailures = 2;
    settings.FirstWait = 60000ms;
    Serve(books, settings);
    const QString twin = u"twin"_qs;
    const struct {
        const char* Name;
        QString User, Password, Cause;
    } logins[] = {
        {"one twin's password", twin, u"pw"_qs, TwinsText},
        {"the other twin's", twin, u"mine"_qs, TwinsText},
        // No failed guess: the free failures stay free.
        {"a twin's again", twin, u"pw"_qs, TwinsText},
        {"a wrong password of the twins", twin, u"wrong"_qs, QString()},
        {"an unknown name", u"nobody"_qs, u"pw"_qs, QString()},
        {"a wrong password of another user", u"Administrator"_qs, u"wrong"_qs, QString()},
    };
    for (const auto& l : logins) {
        SCOPED_TRACE(l.Name);
        const TLogin login(books, l.User, l.Password);
        EXPECT_FALSE(login.Opened);
        EXPECT_EQ(login.Notice.RetryAfterMs, 0);
        EXPECT_EQ(login.Notice.Cause, l.Cause);
    }
    // Past the free failures of the name, its right password waits and learns nothing.
    EXPECT_FALSE(TLogin(books, twin, u"wrong"_qs).Opened);
    const TLogin early(books, twin, u"pw"_qs);
    EXPECT_GT(early.Notice.RetryAfterMs, 0);
    EXPECT_EQ(early.Notice.Cause, QString());
}

// The user types a name that two enabled users share and its password into the login dialog of
// a book that zezer-bookd serves: the box names the server's way out, not a wrong password.
TEST(TBookLogin, TheLoginDialogShowsWhyTheServerRefusedTheName) {
    TProgramScope program;
    QTemporaryDir folder;
    const QString bookFile = folder.filePath(Book + u".wdb"_qs);
    CreateAccountBook(bookFile);
    AddTwins(bookFile);
    const TBookdProcess server(QStringLiteral(ZEZER_BOOKD), folder.path());
    ASSERT_GT(server.Port, 0);
    TModalUIService ui;
    ui.AnswerModally([](QDialog& dialog) {
        auto& form = dynamic_cast<TFmJetJLDLogin&>(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.windowHandle()));
        TypeThroughWindow(*form.EUserName, u"twin"_qs);
        TypeThroughWindow(*form.EPassWrd, u"pw"_qs);
        EXPECT_EQ(form.EUserName->currentText(), u"twin"_qs);
        ClickThroughWindow(*form.BtOk);
    });
    Ref<IAccountBookInfoElement> info = HostedBookInfo(server.Port, Book);
    ASSERT_TRUE(info);
    Ref<ISqlAccountBookElement> book;
    Ref<IAccountElement> account;
    QString user;
    MakeRef<TTestDriver>()->Login(info, book, account, user);
    EXPECT_FALSE(account);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Warning).isEmpty());
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().Caption, u"登陆"_qs);
    EXPECT_EQ(errors.first().Text, TwinsText);
}

// The server stalls while the login dialog shows: OK brings the wait, one click on its "中止"
// gives one box naming the server and the dialog again with the password typed, no try counted;
// once the server goes on, the next OK asks it again with that password and logs in.
TEST(TBookLogin, AnOkStoppedAtAStalledServerIsToldOnceAndTheNextOkLogsInWithThePasswordTyped) {
    TProgramScope program;
    QTemporaryDir folder;
    const QString bookFile = folder.filePath(Book + u".wdb"_qs);
    CreateAccountBook(bookFile);
    const QString password = u"pw1"_qs;
    OpenAccountBook(bookFile)->ExecuteSqliteScript(
        u"update Audit set MD5PassWrd=%1 where UserName='Administrator';"_qs.arg(S(MD5Str(password))));
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), folder.path());
    ASSERT_GT(server.Port, 0);
    TStallGuard stall(server.Server);
    Ref<IAccountBookInfoElement> info = HostedBookInfo(server.Port, Book);
    ASSERT_TRUE(info);
    TModalUIService ui;
    TUserStopsWaits user;
    int oks = 0;
    const auto pressOk = [&](TFmJetJLDLogin& form) {
        form.grab().save(ShotPath(u"DbxWait-login-%1.png"_qs.arg(++oks)));
        ClickThroughWindow(*form.BtOk);
    };
    ui.AnswerModally([&](QDialog& dialog) {
        auto& form = dynamic_cast<TFmJetJLDLogin&>(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.windowHandle()));
        TypeThroughWindow(*form.EPassWrd, password);
        stall.Stall();
        pressOk(form);
    });
    ui.AnswerModally([&](QDialog& dialog) {
        auto& form = dynamic_cast<TFmJetJLDLogin&>(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.windowHandle()));
        EXPECT_EQ(user.Stopped, 1) << "the dialog shows again after the stop";
        EXPECT_EQ(form.EPassWrd->text(), password) << "the password typed stays";
        stall.Go();
        pressOk(form);
    });
    Ref<ISqlAccountBookElement> book;
    Ref<IAccountElement> account;
    QString name;
    // The program logs in as a command of its window.
    Guard([&] { MakeRef<TTestDriver>()->Login(info, book, account, name); });
    EXPECT_TRUE(account) << "the second OK logs in";
    EXPECT_EQ(oks, 2);
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_EQ(user.Stopped, 1);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Warning).isEmpty()) << "no try counted: " << ui.ShownOf(TUIKind::Warning).value(0).Text.toStdString();
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().Text, u"帐套服务器 127.0.0.1,%1 没有应答，读取已中止。"_qs.arg(server.Port));
    if (book) book->Logout();
}

// The server goes after the login dialog opened: OK cannot read the book's type, and the user
// is told that the book could not be read, naming the server, never that it is a book of
// another program.
TEST(TBookLogin, AnOkWhoseServerWentSaysSoNotThatTheBookIsAnotherPrograms) {
    THostedBooks books;
    const Ref<IAccountBookInfoElement> info = books.Info();
    ASSERT_TRUE(info);
    const int port = books.Port;
    TScriptedUIService ui;
    ui.AnswerDialog([&](QDialog& dialog) {
        books.Stop();
        dynamic_cast<TFmJetJLDLogin&>(dialog).BtOk->click();
    });
    Ref<IAccountBookInfoElement> shown = info;
    Ref<ISqlAccountBookElement> book;
    Ref<IAccountElement> account;
    QString user = u"Administrator"_qs;
    MakeRef<TTestDriver>()->Login(shown, book, account, user);
    EXPECT_FALSE(account);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Warning).isEmpty()) << ui.ShownOf(TUIKind::Warning).value(0).Text.toStdString();
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].Text, u"登录时未能读取帐套\n原因: 与帐套服务器 127.0.0.1,%1 的连接中断"_qs.arg(port));
    EXPECT_TRUE(errors[0].Details.startsWith(u"详情: Query_AcountBookTypeIIDStr: "_qs)) << errors[0].Details.toStdString();
}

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

namespace {

// A limit on a clock of the test's: each login comes as soon as the limit takes it (the clock
// goes on by the wait first), as a patient guesser sends it.
struct TLimitClock {
    TLoginLimit::TClock::time_point Now{};
    TLoginLimit Limit;
    const QString Book = u"a.wdb"_qs;

    explicit TLimitClock(const TLoginLimitSettings& settings = {}) : Limit(settings, [this] { return Now; }) {}

    // Logins of the user, from the address ("%1" in it: the login's number), with the outcome.
    void Logins(int times, const QString& user, const QString& address, TLoginOutcome outcome) {
        for (int i = 0; i < times; ++i) {
            const QString from = address.contains(u"%1"_qs) ? address.arg(i) : address;
            Now += Limit.WaitFor(Book, user, from);
            ASSERT_EQ(Limit.Settle(Book, user, from, outcome), 0ms) << from.toStdString();
        }
    }
    std::chrono::milliseconds Wait(const QString& user, const QString& address) {
        return Limit.WaitFor(Book, user, address);
    }
};

} // namespace

TEST(TLoginLimit, WaitsCountPerUserAndAddressAndSpareTheOwnersAddresses) {
    enum TDo { Fail, Ghost, LogIn, Waits };
    struct TStep {
        TDo Do;
        QString User;
        QString Address;
        int Times = 1;                  // of Fail, Ghost and LogIn
        std::chrono::milliseconds Wait{}; // of Waits: the wait expected now
    };
    const QString admin = u"Administrator"_qs, owner = u"ipv4:10.0.0.1:4001"_qs, guesser = u"ipv4:10.9.0.1:5002"_qs,
                  newcomer = u"ipv4:10.7.0.1:6003"_qs;
    const struct TRow {
        const char* name;
        std::vector<TStep> steps;
    } rows[] = {
        {"the first wait comes after the fifth failure, then doubles",
         {{Fail, admin, owner, 4},
          {Waits, admin, owner, 0, 0ms},
          {Fail, admin, owner},
          {Waits, u"ADMINISTRATOR"_qs, owner, 0, 1s},
          {Fail, admin, owner},
          {Waits, admin, owner, 0, 2s}}},
        {"the owner logs in from his address while a guesser keeps failing his name",
         {{LogIn, admin, owner},
          {Fail, admin, guesser, 60},
          {Waits, admin, guesser, 0, 60s},
          {Waits, admin, owner, 0, 0ms},
          {LogIn, admin, owner},
          {Waits, admin, guesser, 0, 60s}}},
        {"one user's failures over many addresses make a new address wait, not another user",
         {{Fail, admin, u"ipv4:10.1.0.%1:80"_qs, 49},
          {Waits, admin, newcomer, 0, 0ms},
          {Fail, admin, u"ipv4:10.2.0.1"_qs},
          {Waits, admin, newcomer, 0, 1s},
          {Waits, u"clerk"_qs, newcomer, 0, 0ms},
          {Fail, admin, u"ipv4:10.3.0.%1"_qs, 10},
          {Waits, admin, newcomer, 0, 60s},
          // Once he logged in from an address, it is his: the failures elsewhere spare it.
          {LogIn, admin, owner},
          {Fail, admin, u"ipv4:10.3.1.1"_qs},
          {Waits, admin, owner, 0, 0ms},
          {Waits, admin, newcomer, 0, 60s}}},
        {"an insider's own logins take out his failures, not his guesses at other names",
         [&] {
             const QString me = u"insider"_qs, desk = u"ipv4:10.6.0.1:7004"_qs;
             std::vector<TStep> steps{{Fail, me, desk, 3}};
             for (int colleague = 1; colleague <= 9; ++colleague)
                 steps.insert(steps.end(), {{Fail, u"colleague%1"_qs.arg(colleague), desk, 2}, {LogIn, me, desk}});
             steps.insert(steps.end(), {{Waits, me, desk, 0, 0ms},
                                        {Fail, u"colleague10"_qs, desk, 2},
                                        {Waits, u"colleague1"_qs, desk, 0, 1s},
                                        {Waits, me, desk, 0, 1s}});
             return steps;
         }()},
        {"a made-up name counts on its address alone",
         {{Ghost, u"nobody"_qs, u"ipv4:10.4.0.%1"_qs, 100},
          {Waits, u"nobody"_qs, newcomer, 0, 0ms},
          {Ghost, u"nobody"_qs, guesser, 19},
          {Waits, u"nobody"_qs, guesser, 0, 0ms},
          {Ghost, u"nobody"_qs, guesser},
          {Waits, admin, guesser, 0, 1s}}},
        {"the addresses of one IPv6 /64 share a count; IPv4 in IPv6 is IPv4",
         {{Ghost, u"nobody"_qs, u"ipv6:[2001:db8:1:2::1]:5000"_qs, 10},
          {Ghost, u"nobody"_qs, u"ipv6:[2001:db8:1:2:ffff:ffff:ffff:ffff]:5001"_qs, 10},
          {Waits, admin, u"ipv6:[2001:db8:1:2::77]:1"_qs, 0, 1s},
          {Waits, admin, u"ipv6:[2001:db8:1:3::1]:1"_qs, 0, 0ms},
          {Ghost, u"nobody"_qs, u"ipv6:[::ffff:10.5.0.1]:7"_qs, 20},
          {Waits, admin, u"ipv4:10.5.0.1:9"_qs, 0, 1s},
          {Waits, admin, u"ipv6:[::ffff:10.5.0.2]:7"_qs, 0, 0ms}}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TLimitClock clock;
        for (const TStep& step : row.steps) {
            SCOPED_TRACE(step.Address.toStdString());
            if (step.Do == Waits) {
                EXPECT_EQ(clock.Wait(step.User, step.Address), step.Wait);
                continue;
            }
            const TLoginOutcome outcome = step.Do == Fail    ? TLoginOutcome::Failed
                                          : step.Do == Ghost ? TLoginOutcome::UnknownName
                                                             : TLoginOutcome::Succeeded;
            clock.Logins(step.Times, step.User, step.Address, outcome);
        }
    }
}

TEST(TLoginLimit, WaitsGrowToTheCapAndEndAtASuccess) {
    TLoginLimitSettings settings;
    settings.FreeFailures = 2;
    settings.FreeAddressFailures = 4;
    TLimitClock clock(settings);
    TLoginLimit& limit = clock.Limit;
    const QString book = clock.Book, here = u"ipv4:10.0.0.2"_qs, admin = u"Administrator"_qs;
    const auto fail = [&](const QString& user, const QString& address) {
        EXPECT_EQ(limit.Settle(book, user, address, TLoginOutcome::Failed), 0ms);
    };
    fail(admin, here);
    fail(u"administrator"_qs, here); // a name is one user in any case
    // Each failure from here on doubles the wait, counted from that failure, to the cap.
    for (const auto expected : {1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s}) {
        SCOPED_TRACE(expected.count());
        EXPECT_EQ(limit.WaitFor(book, u"ADMINISTRATOR"_qs, here), expected);
        // Too early: refused, and counted for nothing, a success neither.
        clock.Now += 400ms;
        EXPECT_EQ(limit.Settle(book, admin, here, TLoginOutcome::Succeeded), expected - 400ms);
        clock.Now += expected - 400ms;
        EXPECT_EQ(limit.WaitFor(book, admin, here), 0ms);
        fail(admin, here);
    }
    // A success ends the count of its user there, and his failures leave the address's count.
    clock.Now += 60s;
    EXPECT_EQ(limit.Settle(book, admin, here, TLoginOutcome::Succeeded), 0ms);
    fail(admin, here);
    EXPECT_EQ(limit.WaitFor(book, admin, here), 0ms);
    fail(admin, here);
    EXPECT_EQ(limit.WaitFor(book, admin, here), 1s);
    // A count quiet for longer than Forget starts again.
    clock.Now += settings.Forget + 1s;
    fail(admin, here);
    EXPECT_EQ(limit.WaitFor(book, admin, here), 0ms);
}

// A flood of failures from many addresses makes room only from counts that make nobody wait:
// a guesser's count that makes his next login wait stays, and a newcomer's failures count.
TEST(TLoginLimit, AFloodOfAddressesNeitherClearsAWaitingCountNorLeavesANewcomerUncounted) {
    TLoginLimitSettings settings;
    settings.MaxCounts = 16;
    TLimitClock clock(settings);
    const QString admin = u"Administrator"_qs, guesser = u"ipv4:10.9.0.1"_qs;
    clock.Logins(5, admin, guesser, TLoginOutcome::Failed);
    clock.Now += 100ms; // its count is the oldest
    const auto waits = clock.Wait(admin, guesser);
    ASSERT_EQ(waits, 900ms);
    // Addresses that come once, and addresses that fail until they wait.
    clock.Logins(1000, u"nobody"_qs, u"ipv6:[2001:db8:%1::1]"_qs, TLoginOutcome::UnknownName);
    for (int i = 0; i < 40; ++i)
        clock.Logins(settings.FreeAddressFailures, u"nobody"_qs, u"ipv4:10.8.0.%1"_qs.arg(i), TLoginOutcome::UnknownName);
    EXPECT_EQ(clock.Wait(admin, guesser), waits);
    clock.Logins(5, u"clerk"_qs, u"ipv4:10.7.0.1"_qs, TLoginOutcome::Failed);
    EXPECT_EQ(clock.Wait(u"clerk"_qs, u"ipv4:10.7.0.1"_qs), 1s);
    // What stays beyond the usual size makes someone wait: the 40 addresses, the guesser and
    // the clerk from theirs.
    EXPECT_LE(clock.Limit.Counts(), settings.MaxCounts + 40 + 2);
    // Once forgotten, they make room again.
    clock.Now += settings.Forget + 1s;
    clock.Logins(1, u"nobody"_qs, u"ipv4:10.6.0.1"_qs, TLoginOutcome::UnknownName);
    EXPECT_LE(clock.Limit.Counts(), settings.MaxCounts);
}

// The addresses from which the kept user's password held are known to the next server of the
// folder; another user's are not kept, and a server that knows none of his says so.
TEST(TLoginLimit, TheKeptUsersAddressesAreKnownAcrossARestart) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"addresses"_qs);
    bool any = true;
    {
        TLimitClock clock;
        clock.Limit.KeepAddressesOf(u"Administrator"_qs, file);
        EXPECT_FALSE(clock.Limit.KnownAddress(u"Administrator"_qs, u"ipv4:10.0.0.1"_qs, any));
        EXPECT_FALSE(any);
        clock.Logins(1, u"administrator"_qs, u"ipv4:10.0.0.1:5000"_qs, TLoginOutcome::Succeeded);
        clock.Logins(1, u"clerk"_qs, u"ipv4:10.0.0.2"_qs, TLoginOutcome::Succeeded);
        clock.Logins(1, u"Administrator"_qs, u"ipv4:10.0.0.3"_qs, TLoginOutcome::Failed);
    }
    TLimitClock restarted;
    restarted.Limit.KeepAddressesOf(u"Administrator"_qs, file);
    EXPECT_TRUE(restarted.Limit.KnownAddress(u"ADMINISTRATOR"_qs, u"ipv4:10.0.0.1:6000"_qs, any));
    EXPECT_TRUE(any);
    EXPECT_FALSE(restarted.Limit.KnownAddress(u"Administrator"_qs, u"ipv4:10.0.0.3"_qs, any))
        << "a failure proves nothing";
    EXPECT_FALSE(restarted.Limit.KnownAddress(u"clerk"_qs, u"ipv4:10.0.0.2"_qs, any)) << "only his are kept";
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
    for (int i = 0; i < 2; ++i) {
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
    settings.FreeFailures = 2;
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
    options.LoginLimit.FreeFailures = 2;
    options.LoginLimit.FirstWait = 60000ms;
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
    // Refused with the wait that is left: its first 60 s, less what a busy machine took since.
    const QString early = open(u"secret"_qs);
    const QRegularExpressionMatch wait = QRegularExpression(u"登录失败的次数过多，请(\\d+)秒后再试。"_qs).match(early);
    ASSERT_TRUE(wait.hasMatch()) << early.toStdString();
    EXPECT_GT(wait.captured(1).toInt(), 0);
    EXPECT_LE(wait.captured(1).toInt(), 60);
}

// A program whose session was refused logs in again through the same connection: a login the
// server makes wait raises the wait's text, which the main window shows instead of a wrong
// password.
TEST(TBookLogin, LoggingInAgainNamesTheSecondsToWait) {
    THostedBooks books;
    TLoginLimitSettings settings;
    settings.FreeFailures = 2;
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

// Logins sent at once get no more answers than logins one after another: of 40 wrong ones, as
// many as the free failures are checked, the others told to wait or refused by their address's
// count of streams.
TEST(TBookLogin, WrongLoginsSentAtOnceGetNoMoreChecksThanOneAfterAnother) {
    THostedBooks books;
    // A rights text of many rows makes the server take a while over reading the user, so that
    // the logins meet there.
    QString rights = u"<root>"_qs;
    for (int i = 0; i < 10000; ++i)
        rights += u"<Row IID='%1' OPs='0'/>"_qs.arg(i);
    books.Stop();
    OpenAccountBook(books.BookFile(Book))
        ->ExecuteEffect(u"update Audit set AuthorityXML=%1 where UserName='Administrator'"_qs.arg(S(rights + u"</root>"_qs)));
    TLoginLimitSettings settings;
    settings.FirstWait = settings.MaxWait = 10min; // no wait passes while the test runs
    Serve(books, settings);
    constexpr int logins = 40;
    std::latch ready(logins);
    std::atomic<int> checked = 0, waiting = 0, refused = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < logins; ++i)
        threads.emplace_back([&] {
            const TDbxConnectionPtr conn =
                TCLDConnBuilder{KvProgConst().Program_Name, u"127.0.0.1"_qs, QString::number(books.Port)}
                    .ConnectAccountBook(Book);
            ready.arrive_and_wait();
            QString session;
            TDbxLoginNotice notice;
            try {
                if (!conn || TDbxSqlSVRProxy(conn).TryOpenSqlProxy(u"Administrator"_qs, MD5Str(u"x"_qs), session,
                                                                   MD5StrOldForm(u"x"_qs), &notice))
                    return;
            } catch (const Exception& e) {
                refused += e.Message().contains(u"同时打开的流已达其上限"_qs);
                return;
            }
            ++(notice.RetryAfterMs > 0 ? waiting : checked);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(checked, settings.FreeFailures);
    EXPECT_EQ(checked + waiting + refused, logins);
}

// The server tells the limit whether the book has the name: a made-up one counts for its
// address alone, and takes nothing of a real user's free failures.
TEST(TBookLogin, AMadeUpNameCountsForTheAddressAlone) {
    THostedBooks books;
    TLoginLimitSettings settings;
    settings.FirstWait = settings.MaxWait = 10min;
    Serve(books, settings);
    const auto refusedUnchecked = [&](const QString& user, const QString& password) {
        const TLogin login(books, user, password);
        EXPECT_FALSE(login.Opened);
        return login.Notice.RetryAfterMs > 0;
    };
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(refusedUnchecked(u"nobody"_qs, u"x"_qs)) << i;
    for (int i = 0; i < settings.FreeFailures; ++i)
        EXPECT_FALSE(refusedUnchecked(u"Administrator"_qs, u"x"_qs)) << i;
    EXPECT_TRUE(refusedUnchecked(u"Administrator"_qs, QString()));
}

// The owner logs in from the computer he used before while another keeps failing his name:
// that one waits, and so does a third that he never used once his name failed often enough.
TEST(TBookLogin, TheOwnerLogsInFromHisComputerWhileAnotherFailsHisName) {
    THostedBooks books;
    TLoginLimitSettings settings;
    settings.FirstWait = settings.MaxWait = 10min;
    settings.FreeUserFailures = settings.FreeFailures;
    Serve(books, settings);
    const QString admin = u"Administrator"_qs;
    ASSERT_TRUE(TLogin(books, admin, QString()).Opened);
    const TOtherComputer guesser(books.Port, "127.0.0.2"), stranger(books.Port, "127.0.0.3");
    for (int i = 0; i < settings.FreeFailures; ++i) {
        const TLogin wrong(books, admin, u"x"_qs, guesser.Port);
        ASSERT_TRUE(wrong.Conn);
        EXPECT_FALSE(wrong.Opened);
        EXPECT_EQ(wrong.Notice.RetryAfterMs, 0) << i;
    }
    EXPECT_GT(TLogin(books, admin, QString(), guesser.Port).Notice.RetryAfterMs, 0);
    EXPECT_GT(TLogin(books, admin, QString(), stranger.Port).Notice.RetryAfterMs, 0);
    const TLogin owner(books, admin, QString());
    EXPECT_TRUE(owner.Opened);
    EXPECT_EQ(owner.Notice.RetryAfterMs, 0);
    // The stranger's computer itself is not slowed: another name is checked there.
    EXPECT_EQ(TLogin(books, u"clerk"_qs, u"x"_qs, stranger.Port).Notice.RetryAfterMs, 0);
}
