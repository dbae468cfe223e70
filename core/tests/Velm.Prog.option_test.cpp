// The option store over a temporary user and machine folder: defaults of a fresh user,
// where each value lands, values shared between instances, and damaged files.
#include "core/IniFiles.h"
#include "core/UIService.h"
#include "core/Velm.Prog.option.h"
#include "core/Velm.upgradeAPI.ov.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Runs the option store against real files in a temporary folder. Window state, the notified
// version and the account books go to the option file, most other settings to the user's registry
// file, and the update server to the machine's. SetUp points both registry locations into the
// folder before a store is created. Many tests write through one store and read through a second,
// or read the files directly, so a value held only in memory would fail them.
const QString RegPath = QStringLiteral("SOFTWARE\\Velmora\\Kv\\13");

// A file that can't be opened gives the same empty result as an empty file, so a comparison means
// something only where the file is known to exist.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class OptionStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        // Both variables must be set before a store or hive is used, or the test would touch the
        // real settings of whoever runs it.
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("ZEZER_MACHINE_CONFIG_DIR", FDir.filePath(QStringLiteral("machine")).toUtf8());
        // QFile creates no folders, so SetOptionFile needs this one. The config and machine
        // folders are left missing, as for a fresh user.
        ASSERT_TRUE(QDir(FDir.path()).mkpath(QStringLiteral("data")));
    }
    void TearDown() override {
        // The environment belongs to the whole process, so later tests would otherwise inherit
        // paths into a folder that is already deleted.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("ZEZER_MACHINE_CONFIG_DIR");
    }

    QString OptionFile() const { return FDir.filePath(QStringLiteral("data/option.Ini")); }
    QString UserHive() const { return FDir.filePath(QStringLiteral("config/zezer/registry.ini")); }
    QString MachineHive() const { return FDir.filePath(QStringLiteral("machine/registry.ini")); }
    // Each call makes a separate instance over the same files. The product path gets a trailing
    // backslash here, yet the values land under RegPath plus one separator, such as RegPath\Login.
    Ref<IProgramOption> NewStore() const { return MakeRef<TVelmProgOption>(OptionFile(), RegPath + u'\\'); }

    // WriteOnly truncates, so each call replaces the whole file. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void SetOptionFile(const QByteArray& data) const {
        QFile file(OptionFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    // googletest builds a new fixture for each test, so each one starts with its own empty folder,
    // which is removed with the fixture.
    QTemporaryDir FDir;
};

TEST_F(OptionStoreTest, FreshUserGetsTheDefaults) {
    Ref<IProgramOption> o = NewStore();
    EXPECT_EQ(o->Get_LoginUserName(), QStringLiteral("Administrator"));
    EXPECT_EQ(o->Get_CurrentSearchPageIndex(), -1);
    EXPECT_EQ(o->Get_CurrentPageIndex(), 0);
    EXPECT_EQ(o->Get_DefaultMapIndex(), 0);
    EXPECT_EQ(o->Get_DefaultUNC(), QString());
    EXPECT_EQ(o->Get_HomePage(), QString());
    EXPECT_EQ(o->Get_BackPath(), QString());
    EXPECT_EQ(o->GetPrintTitle(QStringLiteral("any")), QString());
    EXPECT_EQ(o->Get_UNCList(), QString());
    EXPECT_EQ(o->Get_NotifiedVersion(), Currency(0));
    EXPECT_EQ(o->Get_UpdateServer(), MakerWebHost.toString());
    EXPECT_TRUE(o->Get_BackUpgrade());

    // The output variables start with recognisable values, because a getter that returns false
    // must leave the caller's values untouched. Callers can therefore preset their own defaults.
    bool isMax = true;
    TRect bounds{1, 2, 3, 4};
    EXPECT_FALSE(o->GetMainFormPosition(isMax, bounds));
    EXPECT_EQ(bounds, (TRect{1, 2, 3, 4}));
    int width = 9;
    bool hidden = true;
    EXPECT_FALSE(o->GetTaskBarState(width, hidden));
    EXPECT_EQ(width, 9);
    QMargins margin(5, 6, 7, 8);
    EXPECT_FALSE(o->GetPageMarginMM(margin));
    EXPECT_EQ(margin, QMargins(5, 6, 7, 8));
    QString prefix = QStringLiteral("keep");
    int style = 3;
    EXPECT_FALSE(o->GetAutoSNRule(QStringLiteral("TWareElement"), prefix, style));
    EXPECT_EQ(prefix, QStringLiteral("keep"));
    QString columns;
    EXPECT_FALSE(o->GetColumnOption(QStringLiteral("list"), columns));
    int param = 0;
    EXPECT_FALSE(o->GetHoldParam(QStringLiteral("p"), param));
    // Reading creates nothing.
    EXPECT_FALSE(QFile::exists(OptionFile()));
    // Checked last, after all the getters have run, so that a getter that writes its default back
    // would be caught.
    EXPECT_FALSE(QFile::exists(UserHive()));
}

TEST_F(OptionStoreTest, MainPositionSectionFillsMissingKeys) {
    // The section exists with a single key: IsMax is read as false, and the missing bounds come
    // from the defaults 0, 0, 800, 480.
    SetOptionFile("[FmMainPostion]\nIsMax=0\n");
    bool isMax = true;
    TRect bounds;
    EXPECT_TRUE(NewStore()->GetMainFormPosition(isMax, bounds));
    EXPECT_FALSE(isMax);
    EXPECT_EQ(bounds, (TRect{0, 0, 800, 480}));

    // An empty section still counts as saved, so the getters return true and overwrite the
    // presets: width goes from 5 to 0 and hidden from true to false. The lower-case header shows
    // that section names match without regard to case.
    SetOptionFile("[fmmainpostion]\n[TastBar]\n");
    int width = 5;
    bool hidden = true;
    EXPECT_TRUE(NewStore()->GetMainFormPosition(isMax, bounds));
    EXPECT_TRUE(isMax);
    EXPECT_TRUE(NewStore()->GetTaskBarState(width, hidden));
    EXPECT_EQ(width, 0);
    EXPECT_FALSE(hidden);
}

TEST_F(OptionStoreTest, OptionFileValuesRoundTrip) {
    Ref<IProgramOption> o = NewStore();
    ASSERT_TRUE(o->SetMainFormPosition(false, TRect{10, 20, 810, 620}));
    ASSERT_TRUE(o->SetTaskBarState(180, true));
    // The version is stored as the plain text 14.35, which the raw read below checks apart from
    // the store's own parsing.
    o->Set_NotifiedVersion(Currency::FromDouble(14.35));

    Ref<IProgramOption> other = NewStore();
    bool isMax = true;
    TRect bounds;
    ASSERT_TRUE(other->GetMainFormPosition(isMax, bounds));
    EXPECT_FALSE(isMax);
    EXPECT_EQ(bounds, (TRect{10, 20, 810, 620}));
    int width = 0;
    bool hidden = false;
    ASSERT_TRUE(other->GetTaskBarState(width, hidden));
    EXPECT_EQ(width, 180);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(other->Get_NotifiedVersion(), Currency::FromDouble(14.35));
    EXPECT_EQ(
        TIniFile(OptionFile()).ReadString(QStringLiteral("NotifyView"), QStringLiteral("VersionNum"), {}),
        QStringLiteral("14.35"));
    EXPECT_TRUE(TIniFile(OptionFile()).ValueExists(QStringLiteral("TastBar"), QStringLiteral("IsHide")));
}

TEST_F(OptionStoreTest, AccountBookAddressesRoundTrip) {
    // The addresses mix slashes, backslashes, colons, a comma and a bar, and the titles are
    // Chinese. All of it must come back unchanged from the option file.
    const TUNCINFO books[] = {
        {QStringLiteral("JET4:/home/shop/books/2024.wdb"), QStringLiteral("本店")},
        {QStringLiteral("VLD:192.168.1.5,211|Kv13Data"), QStringLiteral("总店")},
        {QStringLiteral("JET4:C:\\Data\\Kv13Data.wdb"), QStringLiteral("旧帐套")},
    };
    Ref<IProgramOption> o = NewStore();
    for (const TUNCINFO& book : books)
        o->AddUNC(book);
    // Adding a known address again renames the book: the list keeps three entries in their first
    // order, and only the title changes.
    o->AddUNC({books[0].UNC, QStringLiteral("改名")});

    Ref<IProgramOption> other = NewStore();
    EXPECT_EQ(other->Get_UNCList(),
              books[0].UNC + QStringLiteral("\r\n") + books[1].UNC + QStringLiteral("\r\n") + books[2].UNC);
    TUNCINFO info;
    EXPECT_TRUE(other->GetUNCInfo(books[2].UNC, info));
    EXPECT_EQ(info.UNC, books[2].UNC);
    EXPECT_EQ(info.Title, QStringLiteral("旧帐套"));
    EXPECT_TRUE(other->GetUNCInfo(books[0].UNC, info));
    EXPECT_EQ(info.Title, QStringLiteral("改名"));
    // GetUNCInfo returns true for an unregistered address too, and clears the title left by the
    // previous call. Its result therefore can't be used to test whether a book is registered.
    EXPECT_TRUE(other->GetUNCInfo(QStringLiteral("JET4:/none.wdb"), info));
    EXPECT_EQ(info.Title, QString());

    // Compares the raw bytes, so deleting an unknown address must leave the file exactly as it
    // was, layout included.
    const QByteArray before = FileBytes(OptionFile());
    other->DeleteUNC(QStringLiteral("JET4:/not/registered.wdb"));
    EXPECT_EQ(FileBytes(OptionFile()), before);
    other->DeleteUNC(books[1].UNC);
    // Asked through the first store, which must notice a deletion made through the second.
    EXPECT_EQ(o->Get_UNCList(), books[0].UNC + QStringLiteral("\r\n") + books[2].UNC);
}

TEST_F(OptionStoreTest, BookAddressesDifferingInCaseAreTwoBooks) {
    // File paths are case-sensitive: these are two files.
    const QString upper = QStringLiteral("JET4:/home/shop/Books/A.wdb");
    const QString lower = QStringLiteral("JET4:/home/shop/books/a.wdb");
    Ref<IProgramOption> o = NewStore();
    o->AddUNC({upper, QStringLiteral("总店")});
    o->AddUNC({lower, QStringLiteral("分店")});
    // Unlike section names, addresses are compared exactly; otherwise the second AddUNC would only
    // rename the first book.
    EXPECT_EQ(o->Get_UNCList(), upper + QStringLiteral("\r\n") + lower);
    TUNCINFO info;
    o->GetUNCInfo(upper, info);
    EXPECT_EQ(info.Title, QStringLiteral("总店"));
    // Deleting one spelling must leave the other book in the list.
    o->DeleteUNC(lower);
    EXPECT_EQ(o->Get_UNCList(), upper);
}

TEST_F(OptionStoreTest, TlsOfAHostedAddressIsKeptBesideItsBookAndLeavesTheAddress) {
    const QString shop = QStringLiteral("JLD:shop.example,7650|账套");
    const QString lan = QStringLiteral("JLD:192.168.1.5|账套");
    Ref<IProgramOption> store = NewStore();
    // Only the shop address becomes a book. The LAN address gets TLS settings alone and must not
    // show up in the book list.
    store->AddUNC({shop, QStringLiteral("总店")});
    // The TLS settings are reached through a second interface of the same store object.
    const Ref<IUncTlsOption> o = Supports<IUncTlsOption>(store);
    ASSERT_TRUE(o);
    o->SetUNCTls(shop, {true, QStringLiteral("/home/shop/证书.pem")});
    o->SetUNCTls(lan, {true, QString()});
    // An empty setting removes an entry, but the lower-case scheme makes this a different address,
    // so the LAN entry must survive, as the second store confirms.
    o->SetUNCTls(QStringLiteral("jld:192.168.1.5|账套"), {}); // another address: nothing to remove

    Ref<IProgramOption> otherStore = NewStore();
    const Ref<IUncTlsOption> other = Supports<IUncTlsOption>(otherStore);
    EXPECT_EQ(other->GetUNCTls(shop), (TUncTls{true, QStringLiteral("/home/shop/证书.pem")}));
    EXPECT_EQ(other->GetUNCTls(lan), (TUncTls{true, QString()}));
    // Differs from the shop address in one character, 帐 for 账, so it has no entry and reads as the
    // default.
    EXPECT_EQ(other->GetUNCTls(QStringLiteral("JLD:shop.example,7650|帐套")), TUncTls{});
    EXPECT_EQ(otherStore->Get_UNCList(), shop);
    TUNCINFO info;
    otherStore->GetUNCInfo(shop, info);
    EXPECT_EQ(info.Title, QStringLiteral("总店"));

    // Clearing the TLS entry of the shop touches neither the LAN entry nor the book itself.
    other->SetUNCTls(shop, {});
    EXPECT_EQ(o->GetUNCTls(shop), TUncTls{});
    EXPECT_EQ(o->GetUNCTls(lan), (TUncTls{true, QString()}));
    EXPECT_EQ(store->Get_UNCList(), shop);
}

TEST_F(OptionStoreTest, FailedSettingWritesAreToldToTheUser) {
    TScriptedUIService ui;
    // The folder no/such doesn't exist, so writes to the option file fail while the user's hive
    // still works.
    Ref<IProgramOption> o =
        MakeRef<TVelmProgOption>(FDir.filePath(QStringLiteral("no/such/option.Ini")), RegPath);
    o->AddUNC({QStringLiteral("JET4:/a.wdb"), QStringLiteral("本店")});
    // ASSERT rather than EXPECT, because the next line indexes the first warning.
    ASSERT_EQ(ui.ShownOf(TUIKind::Warning).size(), 1);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Warning)[0].Text.contains(QStringLiteral("no/such/option.Ini")));
    o->Set_LoginUserName(QStringLiteral("张三")); // the user's hive is writable
    // The count stays at one: a successful write to the hive adds no warning.
    EXPECT_EQ(ui.ShownOf(TUIKind::Warning).size(), 1);
}

TEST_F(OptionStoreTest, RegistryValuesAreSharedAndLandInTheHives) {
    Ref<IProgramOption> o = NewStore();
    o->Set_LoginUserName(QStringLiteral("张三"));
    o->Set_DefaultUNC(QStringLiteral("JET4:/books/a.wdb"));
    o->Set_HomePage(QStringLiteral("Root.Ware"));
    o->Set_CurrentSearchPageIndex(2);
    o->Set_CurrentPageIndex(3);
    o->Set_DefaultMapIndex(1);
    o->Set_BackPath(QStringLiteral("/home/shop/backup"));
    o->SetPrintTitle(QStringLiteral("OutStoreRoom"), QStringLiteral("出库单"));
    o->SetColumnOption(QStringLiteral("{25B911A6}.list"), QStringLiteral("<Width>10,20</Width>"));
    o->SetHoldParam(QStringLiteral("Days"), 30);
    o->SetAutoSNRule(QStringLiteral("TWareElement"), QStringLiteral("PJ"), 2);
    ASSERT_TRUE(o->SetPageMarginMM(QMargins(10, 15, 10, 20)));
    o->Set_UpdateServer(QStringLiteral("update.local"));

    Ref<IProgramOption> other = NewStore();
    EXPECT_EQ(other->Get_LoginUserName(), QStringLiteral("张三"));
    EXPECT_EQ(other->Get_DefaultUNC(), QStringLiteral("JET4:/books/a.wdb"));
    EXPECT_EQ(other->Get_HomePage(), QStringLiteral("Root.Ware"));
    EXPECT_EQ(other->Get_CurrentSearchPageIndex(), 2);
    EXPECT_EQ(other->Get_CurrentPageIndex(), 3);
    EXPECT_EQ(other->Get_DefaultMapIndex(), 1);
    EXPECT_EQ(other->Get_BackPath(), QStringLiteral("/home/shop/backup"));
    // Saved as OutStoreRoom and read in lower case: names in the registry match without regard to
    // case, as the column option below also shows.
    EXPECT_EQ(other->GetPrintTitle(QStringLiteral("outstoreroom")), QStringLiteral("出库单"));
    QString columns;
    EXPECT_TRUE(other->GetColumnOption(QStringLiteral("{25B911A6}.LIST"), columns));
    EXPECT_EQ(columns, QStringLiteral("<Width>10,20</Width>"));
    int days = 0;
    EXPECT_TRUE(other->GetHoldParam(QStringLiteral("Days"), days));
    EXPECT_EQ(days, 30);
    QString prefix;
    int style = 0;
    EXPECT_TRUE(other->GetAutoSNRule(QStringLiteral("TWareElement"), prefix, style));
    EXPECT_EQ(prefix, QStringLiteral("PJ"));
    EXPECT_EQ(style, 2);
    QMargins margin;
    EXPECT_TRUE(other->GetPageMarginMM(margin));
    EXPECT_EQ(margin, QMargins(10, 15, 10, 20));
    EXPECT_EQ(other->Get_UpdateServer(), QStringLiteral("update.local"));

    // Zero is returned both for an entry that was removed and for one that was never saved, so it
    // doesn't tell whether anything was deleted.
    EXPECT_EQ(other->DeleteColumnOption(QStringLiteral("{25B911A6}.list")), 0);
    EXPECT_FALSE(o->GetColumnOption(QStringLiteral("{25B911A6}.list"), columns));
    EXPECT_EQ(other->DeleteColumnOption(QStringLiteral("never.saved")), 0);

    // The user's values in the user's hive under the product's path, the server in the machine's.
    TIniFile user(UserHive());
    // The hive is an ini file whose section names are the full key paths, so the placement can be
    // checked without the store.
    EXPECT_EQ(user.ReadString(RegPath + QStringLiteral("\\Login"), QStringLiteral("UserName"), {}),
              QStringLiteral("张三"));
    EXPECT_EQ(
        user.ReadString(RegPath + QStringLiteral("\\AutoSNRule\\TWareElement"), QStringLiteral("SNPre"), {}),
        QStringLiteral("PJ"));
    // The server must be only in the machine's hive, where it is shared between users, and not in
    // the user's as well.
    EXPECT_FALSE(user.SectionExists(RegPath + QStringLiteral("\\Update")));
    EXPECT_EQ(TIniFile(MachineHive())
                  .ReadString(RegPath + QStringLiteral("\\Update"), QStringLiteral("Server"), {}),
              QStringLiteral("update.local"));
    // None of the settings written above may create the option file.
    EXPECT_FALSE(QFile::exists(OptionFile()));
}

TEST_F(OptionStoreTest, PartialRegistryKeysSetOnlyWhatExists) {
    TIniFile user(UserHive());
    // No store has written yet, so the hive's folder is missing and must be made before the first
    // WriteString.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(UserHive()).absolutePath()));
    ASSERT_TRUE(user.WriteString(RegPath + QStringLiteral("\\AutoSNRule\\TCustElement"),
                                 QStringLiteral("SNPre"), QStringLiteral("KH")));
    ASSERT_TRUE(user.WriteString(RegPath + QStringLiteral("\\PrintOption\\MarginMM"), QStringLiteral("Top"),
                                 QStringLiteral("12")));
    ASSERT_TRUE(user.WriteString(RegPath + QStringLiteral("\\PrintOption\\MarginMM"), QStringLiteral("Left"),
                                 QStringLiteral("not a number")));
    ASSERT_TRUE(user.WriteString(RegPath + QStringLiteral("\\Desktop"), QStringLiteral("CurrentPageIndex"),
                                 QStringLiteral("x")));

    Ref<IProgramOption> o = NewStore();
    QString prefix;
    int style = 7;
    // The key holds a prefix but no style: the result is true, the prefix is filled in and style
    // keeps the caller's 7.
    EXPECT_TRUE(o->GetAutoSNRule(QStringLiteral("tcustelement"), prefix, style));
    EXPECT_EQ(prefix, QStringLiteral("KH"));
    EXPECT_EQ(style, 7);
    QMargins margin(15, 15, 15, 15);
    EXPECT_TRUE(o->GetPageMarginMM(margin));
    // QMargins takes left, top, right, bottom. Top becomes 12; the unreadable Left and the missing
    // Right and Bottom keep the caller's 15.
    EXPECT_EQ(margin, QMargins(15, 12, 15, 15));
    // This getter has no caller's value to keep, so the unreadable text gives the default 0.
    EXPECT_EQ(o->Get_CurrentPageIndex(), 0);
}

// The setter can be called but has no effect: the getter still returns true afterwards.
TEST_F(OptionStoreTest, BackUpgradeCannotBeSwitchedOff) {
    Ref<IProgramOption> o = NewStore();
    o->Set_BackUpgrade(false);
    EXPECT_TRUE(o->Get_BackUpgrade());
}

TEST_F(OptionStoreTest, DamagedOptionFileGivesDefaultsAndIsNotTruncated) {
    // Mixes a line outside any section, a word where a flag belongs, bytes that aren't valid UTF-8
    // and a number far beyond what Currency can hold.
    const QByteArray damaged =
        "garbage line\n[FmMainPostion]\nIsMax=maybe\nLeft=-5\nTop=\xc3\x28\n[NotifyView]\n"
        "VersionNum=1e300\n";
    SetOptionFile(damaged);
    Ref<IProgramOption> o = NewStore();
    bool isMax = false;
    TRect bounds;
    EXPECT_TRUE(o->GetMainFormPosition(isMax, bounds));
    EXPECT_TRUE(isMax);
    // Each key is judged on its own: Left=-5 is valid and kept, the unreadable Top falls back to
    // 0, and the two missing values give 800 and 480.
    EXPECT_EQ(bounds, (TRect{-5, 0, 800, 480}));
    EXPECT_EQ(o->Get_NotifiedVersion(), Currency(0));

    ASSERT_TRUE(o->SetTaskBarState(100, false));
    // The new section is appended after a blank line, and every damaged byte before it stays as it
    // was. Flags are written as 0 or 1.
    EXPECT_EQ(FileBytes(OptionFile()), damaged + "\n[TastBar]\nWidth=100\nIsHide=0\n");
}

TEST_F(OptionStoreTest, UnwritableMachineHiveSkipsTheWrite) {
    // This path runs through option.Ini, which the next line creates as a plain file. No folder
    // can be made beneath a file, so the machine hive can't be written, whatever rights the user
    // running the test has.
    qputenv("ZEZER_MACHINE_CONFIG_DIR", FDir.filePath(QStringLiteral("data/option.Ini/machine")).toUtf8());
    SetOptionFile("");
    TScriptedUIService ui;
    Ref<IProgramOption> o = NewStore();
    o->Set_UpdateServer(QStringLiteral("elsewhere"));
    // The failed write leaves nothing behind, so the getter still gives the built-in server.
    EXPECT_EQ(o->Get_UpdateServer(), MakerWebHost.toString());
    EXPECT_EQ(ui.ShownOf(TUIKind::Warning).size(), 1) << "the lost write is told";
}

} // namespace
