// The product-neutral program object over temporary folders: constants and version number,
// data folder and options, the upgrade file, the driver and shortcut slots, the factories,
// popup links and the base icon table.
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/Velm.upgradeAPI.ov.h"
#include "core/tests/FakeClock.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestElements.h"
#include "core/uCommClass.h"
#include "core/uCommFunc.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kv;

namespace {

constexpr TGUID TestProgramIID = TGUID::FromLiteral("{15FBCC03-1D47-490D-A02B-707810F1EA2B}");

// Stands in for a product's program object. InitProgConst supplies fixed constants plus the
// version text given to the constructor, and CreateUncDriver defers to DriverFactory, so a test
// can start without a driver and bring one in later.
class TTestProgam : public TVelmoraProgam {
public:
    explicit TTestProgam(QString version = QStringLiteral("14.35")) : FVersion(std::move(version)) {}
    Ref<IUncDriver> (*DriverFactory)() = nullptr;
    int DriverRequests = 0;

protected:
    // The tests compare these values literally: the URLs, the upgrade file and the resource
    // lookups below are derived from them, so a change here has to be repeated in those
    // expectations.
    void InitProgConst(TProgConst& ProgDetail) override {
        ProgDetail.Program_IID = TestProgramIID;
        ProgDetail.Program_Name = QStringLiteral("zezer(ar)");
        ProgDetail.Program_TxtVersion = FVersion;
        ProgDetail.Program_DefaultRegPath = QStringLiteral("SOFTWARE\\Velmora\\Kv\\13");
        ProgDetail.Program_UIDLLName = QStringLiteral("KvUI.Dll");
        ProgDetail.Program_UpgradeLogURL = QStringLiteral("http://log.example/upgrade.htm");
    }
    // The counter rises before the factory is looked at, so a request that ends in a null driver
    // counts as well. DriverIsKeptOnceMadeAndChosenThrough relies on that.
    Ref<IUncDriver> CreateUncDriver() override {
        ++DriverRequests;
        return DriverFactory ? DriverFactory() : Ref<IUncDriver>();
    }

private:
    QString FVersion;
};

// Hashes its text with StrToHashValue once, at construction, so SameElementCode can be tested
// against an element whose code is known.
class TFakeHashed : public TLifeObject, public virtual IHashObject {
public:
    explicit TFakeHashed(const QString& text) : FHash(StrToHashValue(text)) {}
    int32_t Get_HashValue() override { return FHash; }

private:
    int32_t FHash;
};

// Records the two strings handed to the shortcut factory. It adds no interface of its own; the
// test gets back to the fields with dynamic_cast.
class TFakeShortCut : public TLifeObject {
public:
    TFakeShortCut(QString unc, QString title) : UNC(std::move(unc)), Title(std::move(title)) {}
    QString UNC;
    QString Title;
};

// Gives each test a program of its own whose data, user configuration and machine configuration
// lie under one temporary folder, so nothing stored by one test is found by the next.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with paths
        // under a folder that could not be made.
        ASSERT_TRUE(FDir.isValid());
        qputenv("XDG_DATA_HOME", FDir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("ZEZER_MACHINE_CONFIG_DIR", FDir.filePath(QStringLiteral("machine")).toUtf8());
        // Made after the three variables are set, so that whatever the program reads from them,
        // now or later, already points into the temporary folder.
        Prog = MakeRef<TTestProgam>();
    }
    void TearDown() override {
        // The slots are shared by the whole process, and several tests fill them with lambdas that
        // capture locals by reference. Left in place, these would refer to dead variables when the
        // next test calls them.
        ProgramSlots() = {};
        SetProgram({});
        // The variables are removed, not put back to an earlier value, so code that runs after
        // this fixture sees them unset.
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("ZEZER_MACHINE_CONFIG_DIR");
    }

    // The last part of the path has to agree with what Get_DataPath answers for this class;
    // OptionStoreLivesInTheDataFolder compares the two.
    QString DataPath() const { return FDir.filePath(QStringLiteral("data/TTestProgam")); }

    // Creates the folder itself, since asking the program for its data path does not. WriteOnly
    // truncates, so an older file is replaced, and the QFile destructor closes and flushes the
    // file before the caller goes on to read it. A failed assertion here leaves only this helper,
    // not the calling test.
    void WriteUpgradeFile(const QByteArray& xml) const {
        ASSERT_TRUE(QDir().mkpath(DataPath()));
        QFile file(DataPath() + QStringLiteral("/upgrade.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
    }

    // Declared ahead of Prog and therefore destroyed after it: the fixture lets go of its program
    // while the folder still exists.
    QTemporaryDir FDir;
    Ref<TTestProgam> Prog;
};

TEST_F(ProgramTest, AnswersItsConstants) {
    EXPECT_EQ(Prog->IID(), TestProgramIID);
    EXPECT_EQ(Prog->Get_ProgramIID(), TestProgramIID);
    EXPECT_EQ(Prog->Caption(), QStringLiteral("zezer(ar)"));
    EXPECT_TRUE(Prog->Hint().contains(QStringLiteral("zezer(ar)")));
    EXPECT_EQ(Prog->TypeName(), QStringLiteral("主程序"));
    EXPECT_EQ(Prog->Get_RegPath(), QStringLiteral("SOFTWARE\\Velmora\\Kv\\13"));
    EXPECT_EQ(Prog->Get_UIDLLName(), QStringLiteral("KvUI.Dll"));
    EXPECT_FALSE(Prog->IsMyFileExt(QStringLiteral("book.kv")));
    EXPECT_TRUE(Supports<IProgram>(Prog.get()));
}

// The text must be a number as a whole. Trailing or leading letters give zero instead of the
// digits that could be read, so "14.35beta" yields 0, not 14.35.
TEST_F(ProgramTest, VersionNumberReadsTheVersionText) {
    struct Row {
        const char* text;
        Currency expected;
    };
    // Currency holds its value scaled by 10000, so the raw 143500 stands for 14.35. Using the raw
    // form keeps the expected value exact, with no detour through a floating-point number.
    const Row rows[] = {{"14.35", Currency::FromRaw(143500)},
                        {"13", Currency(13)},
                        {"", Currency()},
                        {"14.35beta", Currency()},
                        {"v14", Currency()}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The version is fixed when the program is built, so each row needs a new one.
        EXPECT_EQ(MakeRef<TTestProgam>(QString::fromLatin1(row.text))->Get_VersionNum(), row.expected);
    }
}

// Naming the data folder must leave the disk untouched; the folder appears with the first
// Get_Option. The option object is then kept, and a second request answers the same one.
TEST_F(ProgramTest, OptionStoreLivesInTheDataFolder) {
    EXPECT_EQ(Prog->Get_DataPath(), DataPath());
    EXPECT_FALSE(QDir(DataPath()).exists());
    Ref<IProgramOption> option = Prog->Get_Option();
    EXPECT_TRUE(QDir(DataPath()).exists());
    EXPECT_EQ(Prog->Get_Option(), option);
    ASSERT_TRUE(option->SetTaskBarState(200, false));
    // Changing the task bar state is enough to bring the file into being; no separate save is
    // called.
    EXPECT_TRUE(QFile::exists(DataPath() + QStringLiteral("/option.Ini")));
    option->Set_LoginUserName(QStringLiteral("李四"));
    // A second program over the same folder reads the name back while the first option object is
    // still alive. The setter must therefore have written it to the file already, and the
    // non-ASCII text must survive the round trip.
    EXPECT_EQ(MakeRef<TTestProgam>()->Get_Option()->Get_LoginUserName(), QStringLiteral("李四"));
}

// A newer version is reported only when the file parses, names this program and carries a larger
// number. The rows break one condition at a time, and each such case has to answer false without
// raising.
TEST_F(ProgramTest, UpgradeFileTellsOfANewerVersion) {
    struct Row {
        const char* name;
        QByteArray xml; // empty: no file
        bool expected;
    };
    // The same GUID as TestProgramIID, written as an attribute. The rows that use it differ only
    // in the version number or in the missing end of the tag.
    const QByteArray ours = "ProgramIID=\"{15FBCC03-1D47-490D-A02B-707810F1EA2B}\"";
    // The comparison is by value against the program's 14.35: 14.36 is newer, an equal number is
    // not, and 14.2 counts as 14.20 and so is older. The 99 in the foreign, nameless and bad-GUID
    // rows would win if the program check were skipped.
    const Row rows[] = {
        {"no file", {}, false},
        {"newer", "<Version " + ours + " VersionNum=\"14.36\"/>", true},
        {"same", "<Version " + ours + " VersionNum=\"14.35\"/>", false},
        {"older", "<Version " + ours + " VersionNum=\"14.2\"/>", false},
        {"another program",
         "<Version ProgramIID=\"{00000000-1D47-490D-A02B-707810F1EA2B}\" VersionNum=\"99\"/>", false},
        {"no program", "<Version VersionNum=\"99\"/>", false},
        {"bad GUID", "<Version ProgramIID=\"{not}\" VersionNum=\"99\"/>", false},
        {"bad number", "<Version " + ours + " VersionNum=\"many\"/>", false},
        {"not XML", "<Version " + ours, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one data folder, so the file of the previous row has to go first. For the
        // first row there is nothing to remove, which QFile::remove reports by its result and
        // which does no harm here.
        QFile::remove(DataPath() + QStringLiteral("/upgrade.xml"));
        if (!row.xml.isEmpty()) WriteUpgradeFile(row.xml);
        // One program object answers for the whole table, so the file has to be read anew on each
        // call: the true of the "newer" row must not linger into the "same" row.
        EXPECT_EQ(Prog->HasNewVersion(), row.expected);
    }
}

// A driver is asked for on demand. A null answer is not remembered, so a later request tries
// again; a real driver is kept and no further one is made.
TEST_F(ProgramTest, DriverIsKeptOnceMadeAndChosenThrough) {
    EXPECT_EQ(Prog->ChooseAccountBook(), E_NOTIMPL);
    EXPECT_FALSE(Prog->Get_UncDriver());
    // One request came from ChooseAccountBook and one from Get_UncDriver, both in vain.
    EXPECT_EQ(Prog->DriverRequests, 2);
    // DriverFactory is a plain function pointer, so the lambda has to do without captures.
    Prog->DriverFactory = [] { return Ref<IUncDriver>(MakeRef<TFakeDriver>()); };
    Ref<IUncDriver> driver = Prog->Get_UncDriver();
    ASSERT_TRUE(driver);
    EXPECT_EQ(Prog->Get_UncDriver(), driver);
    EXPECT_EQ(Prog->ChooseAccountBook(), 0);
    // Only the first Get_UncDriver after the factory was set added to the count, 2 + 1 = 3. The
    // second one and ChooseAccountBook used the kept driver.
    EXPECT_EQ(Prog->DriverRequests, 3);
}

// The list is built from the stored entries through the shortcut slot. Without entries, or without
// a slot, it is empty but not null, so callers may ask for its Count at once.
TEST_F(ProgramTest, RecentAccountBooksFollowTheOptionFile) {
    EXPECT_EQ(Prog->Get_RecentAccountBooks()->Count(), 0);
    Ref<IProgramOption> option = Prog->Get_Option();
    option->AddUNC({QStringLiteral("JET4:/b.wdb"), QStringLiteral("乙")});
    option->AddUNC({QStringLiteral("JET4:/skip.wdb"), QStringLiteral("skip")});
    option->AddUNC({QStringLiteral("VLD:host,211|Kv13Data"), QStringLiteral("甲")});
    EXPECT_EQ(Prog->Get_RecentAccountBooks()->Count(), 0); // no shortcut service yet

    // A null from the slot drops the entry. Of the three stored entries the middle one is refused,
    // which leaves a list of two without a gap and in the order they were added.
    ProgramSlots().NewAccountBookShortCut = [](IProgram*, const QString& unc, const QString& title) {
        return unc.contains(QStringLiteral("skip")) ? Ref<IInterface>()
                                                    : Ref<IInterface>(MakeRef<TFakeShortCut>(unc, title));
    };
    Ref<IInterfaceList> books = Prog->Get_RecentAccountBooks();
    ASSERT_EQ(books->Count(), 2);
    auto* first = dynamic_cast<TFakeShortCut*>(books->Get(0).get());
    auto* second = dynamic_cast<TFakeShortCut*>(books->Get(1).get());
    // Stops the test before the fields are read through a null pointer, should the list hold
    // something other than the fakes.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->UNC, QStringLiteral("JET4:/b.wdb"));
    EXPECT_EQ(first->Title, QStringLiteral("乙"));
    EXPECT_EQ(second->UNC, QStringLiteral("VLD:host,211|Kv13Data"));
    EXPECT_EQ(second->Title, QStringLiteral("甲"));
}

// The part up to the colon must match in case while the command after it may be in any case, and
// the command must match as a whole: "velms:UPDATE" starts the upgrade, "Velms:update" and
// "velms:updates" do not.
TEST_F(ProgramTest, UpdateLinkStartsTheUpgrade) {
    TestApp();
    TScriptedUIService ui; // every wizard shown is closed at once: cancelled
    // Counts dialogs alone, out of what the scripted service has recorded so far. It holds ui by
    // reference, so it sees each later change of the record.
    auto upgradesShown = [&ui] { return int(ui.ShownOf(TUIKind::Dialog).size()); };
    const struct {
        const char* link;
        int expected;
    } rows[] = {{"velms:update", 1},  {"velms:UPDATE", 1}, {"Velms:update", 0},
                {"velms:updates", 0}, {"velms:", 0},       {"update", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.link);
        // The service records across calls, so without this a later row would also count the
        // dialogs of earlier ones.
        ui.Shown.clear();
        Prog->ExecuteCommandURL(QString::fromLatin1(row.link));
        EXPECT_EQ(upgradesShown(), row.expected);
        if (row.expected) {
            // QList::value answers a default entry when the index is out of range, so a missing
            // dialog shows as a failed comparison and not as a bad access.
            EXPECT_EQ(ui.Shown.value(0).Caption, QStringLiteral("在线升级"));
        }
    }
    // The direct call passes through the same cancelled wizard and answers 1 for it.
    EXPECT_EQ(Prog->DoUpgrade(), 1);
}

// Six factory methods end in one slot and are told apart there by Kind. The slot notes the
// arguments it was given, and the table states which of them each factory has to fill in.
TEST_F(ProgramTest, CollectionFactoriesHandTheirArgumentsOn) {
    // Optional, so that "the slot was not called" can be told from "it was called with default
    // arguments".
    std::optional<TNewCollectionArgs> seen;
    ProgramSlots().NewCollection = [&](const TNewCollectionArgs& args) {
        seen = args;
        return Ref<IInterface>(MakeRef<TLifeObject>());
    };
    Ref<IInterfaceList> detail = Prog->NewInterfaceList();
    Ref<TLifeObject> native = MakeRef<TLifeObject>();
    const QString title = QStringLiteral("标题");
    const QString filter = QStringLiteral("=1");
    struct Row {
        const char* name;
        std::function<Ref<IInterface>()> make;
        TCollectionKind kind;
        // An unset title or filter is expected to stay unset, which is not the same as an empty
        // string. A factory that takes a title leaves the filter unset, and the other way round.
        std::optional<QString> title;
        std::optional<QString> filter;
        bool native;
    };
    const Row rows[] = {
        {"selected range",
         [&] { return Prog->NewSelectedRange(filter, native.get(), nullptr, detail.get()); },
         TCollectionKind::SelectedRange, std::nullopt, filter, true},
        {"selected range of detail", [&] { return Prog->NewSelectedRangeOfDetail(detail.get(), nullptr); },
         TCollectionKind::SelectedRange, std::nullopt, std::nullopt, false},
        {"grid view", [&] { return Prog->NewFilterViewByGridViewCollection(title, detail.get(), nullptr); },
         TCollectionKind::FilterViewByGridView, title, std::nullopt, false},
        {"grid view 2",
         [&] {
             return Prog->NewFilterViewByGridViewCollection2(filter, native.get(), nullptr, detail.get());
         },
         TCollectionKind::FilterViewByGridView, std::nullopt, filter, true},
        {"cell view", [&] { return Prog->NewFilterByCellViewCollection(title, detail.get(), nullptr); },
         TCollectionKind::FilterByCellView, title, std::nullopt, false},
        {"cell view 2",
         [&] { return Prog->NewFilterByCellViewCollection2(filter, native.get(), nullptr, detail.get()); },
         TCollectionKind::FilterByCellView, std::nullopt, filter, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, or a factory that never reaches the slot would be judged by the
        // arguments of the row before.
        seen.reset();
        EXPECT_TRUE(row.make());
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->Kind, row.kind);
        EXPECT_EQ(seen->Title, row.title);
        EXPECT_EQ(seen->FilterStr, row.filter);
        // Both branches need one type. The cast also turns the object's address into that of its
        // interface, which is what the slot received.
        EXPECT_EQ(seen->NativeElement, row.native ? static_cast<IInterface*>(native.get()) : nullptr);
        EXPECT_EQ(seen->Detail, detail.get());
    }
}

// An unset slot is a normal state: the service answers null and does not raise.
TEST_F(ProgramTest, ServicesWithoutTheirSlotAnswerNothing) {
    EXPECT_FALSE(Prog->SelectElement(nullptr, QString()));
    EXPECT_FALSE(Prog->SelectElement(Prog.get(), QStringLiteral("x")));
    EXPECT_FALSE(Prog->SelectElements(Prog.get(), QStringLiteral("x")));
    EXPECT_FALSE(Prog->NewSelectedRangeOfDetail(nullptr, nullptr));
    EXPECT_FALSE(Prog->Get_ImageListManager());

    int selected = 0;
    ProgramSlots().SelectElement = [&](IProgram*, IInterface*, const QString&) {
        ++selected;
        return Ref<IInterface>(MakeRef<TLifeObject>());
    };
    // A null element is turned away before the slot is reached, even now that the slot is set. The
    // count of 1 below comes from the second call alone.
    EXPECT_FALSE(Prog->SelectElement(nullptr, QString()));
    EXPECT_TRUE(Prog->SelectElement(Prog.get(), QString()));
    EXPECT_EQ(selected, 1);
}

// Texts and bitmaps are fetched from the library named in Program_UIDLLName. The text comes back
// as a raw template, with placeholders such as %0:s still in it for the caller to fill.
TEST_F(ProgramTest, ResourcesComeFromTheProductsLibrary) {
    EXPECT_TRUE(Prog->LoadResText(QStringLiteral("Account")).contains(QStringLiteral("%0:s")));
    EXPECT_FALSE(Prog->LoadResBitmap(QStringLiteral("ProgLogo")).isNull());
    EXPECT_TRUE(Prog->LoadResBitmap(QStringLiteral("NoSuchBitmap")).isNull());
    QString url;
    ProgramSlots().OpenURL = [&](const QString& u) { url = u; };
    Prog->OpenUpgradeLog();
    EXPECT_EQ(url, QStringLiteral("http://log.example/upgrade.htm"));
    EXPECT_EQ(Prog->Get_JokeURL(), QString()); // no service host configured: no address
    // The address is worked out on each request, so a server set after the first call is picked up
    // by the same program object.
    Prog->Get_Option()->Set_UpdateServer(QStringLiteral("www.velmora.example"));
    EXPECT_EQ(Prog->Get_JokeURL(), QStringLiteral("http://www.velmora.example/joke.asp"));
}

// Each request for a window callback makes a new object, so two tasks do not share a stopped
// state.
TEST_F(ProgramTest, HandsOutProgressCallbacks) {
    TestApp();
    Ref<IProgressTaskCallback> window = Prog->NewWindowProgressCallback();
    ASSERT_TRUE(window);
    EXPECT_NE(Prog->NewWindowProgressCallback(), window);
    EXPECT_FALSE(window->QueryStoped());

    QWidget page;
    bool stop = false;
    // The stop function is asked anew on each QueryStoped, which is why changing the local
    // variable changes the answer. The callback is declared after page and stop and is released
    // before them, so the reference it captures stays valid.
    Ref<IProgressTaskCallback> control = Prog->NewControlProgressCallback(&page, [&] { return stop; });
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->QueryStoped());
    stop = true;
    EXPECT_TRUE(control->QueryStoped());
    EXPECT_EQ(control->ShowText(QStringLiteral("x")), 1); // no task open yet
}

// The server setting is put into the address as it stands, port included. Both queries carry the
// program GUID, version text and computer hash; the Cust query also adds the computer name,
// encoded because a name may hold characters a URL does not allow.
TEST_F(ProgramTest, UpgradeQueriesNameTheProgramAndTheComputer) {
    Prog->Get_Option()->Set_UpdateServer(QStringLiteral("srv.local:8080"));
    const QString computer = QStringLiteral("&ComputerHashCode=") + QString::number(ComputerHashCode());
    EXPECT_EQ(Prog->Get_BackUpgradeQueryURL(),
              QStringLiteral("http://srv.local:8080/Back_QueryupgradeInfo.asp?ProgramIID="
                             "{15FBCC03-1D47-490D-A02B-707810F1EA2B}&ProgramVersion=14.35") +
                  computer);
    EXPECT_EQ(Prog->Get_CustUpgradeQueryURL(),
              QStringLiteral("http://srv.local:8080/Cust_QueryupgradeInfo2.asp?ProgramIID="
                             "{15FBCC03-1D47-490D-A02B-707810F1EA2B}&ProgramVersion=14.35") +
                  computer + QStringLiteral("&ComputerCode=") + URLEncodeUTF8(GetLocalComputerName()));
    EXPECT_EQ(Prog->Get_JokeURL(), QStringLiteral("http://srv.local:8080/joke.asp"));
    // The hash goes into the queries as the mark of this computer, so it has to come out the same
    // on each call.
    EXPECT_EQ(ComputerHashCode(), ComputerHashCode());
}

// The code is hashed and set against the element's own hash, so a single trailing blank already
// makes a difference. The program passed as an element and a null element both answer false.
TEST_F(ProgramTest, SameElementCodeComparesTheHash) {
    Ref<TFakeHashed> element = MakeRef<TFakeHashed>(QStringLiteral("配件"));
    EXPECT_TRUE(Prog->SameElementCode(QStringLiteral("配件"), element.get()));
    EXPECT_FALSE(Prog->SameElementCode(QStringLiteral("配件 "), element.get()));
    EXPECT_FALSE(Prog->SameElementCode(QStringLiteral("配件"), Prog.get()));
    EXPECT_FALSE(Prog->SameElementCode(QString(), nullptr));
}

// The icon depends on the element's type and its kind together. For the first voucher type, kind 0
// gives 10 and kind 11 gives 16, while kind 2 is not in the table and gives -1, as does an unknown
// type.
TEST(TImageListManager, BaseIconTable) {
    Ref<TLifeObject> owner = MakeRef<TLifeObject>();
    TImageListManager manager(owner.get());
    const TGUID voucher = TGUID::FromLiteral("{25B911A6-4205-4F55-83A7-79FFBE1C9815}");
    const TGUID shortCut = TGUID::FromLiteral("{CD7ECA74-B24C-4EFF-B904-DE0A667D95B9}");
    struct Row {
        const char* name;
        TGUID type;
        int kind;
        int expected;
    };
    const Row rows[] = {
        {"voucher -4", voucher, -4, 15},
        {"voucher 0", voucher, 0, 10},
        {"voucher 11", voucher, 11, 16},
        {"voucher 2", voucher, 2, -1},
        {"second voucher type", TGUID::FromLiteral("{E47918CA-FCA6-4309-8BF1-2FFE4C7D3561}"), -1, 9},
        {"folder", TGUID::FromLiteral("{97B353D6-EB72-4B9D-9D7C-7A9D54D16FEC}"), 5, 1},
        {"base data", TGUID::FromLiteral("{48B807E9-F468-4248-8695-CB0E620BCA8D}"), 0, 17},
        {"user", TGUID::FromLiteral("{977426C5-7CAE-42C3-8A57-220E96E85220}"), 0, 19},
        {"shortcut default", shortCut, 1, 23},
        {"shortcut 2", shortCut, 2, -1},
        {"unknown", TGUID::FromLiteral("{00000000-0000-0000-0000-000000000001}"), 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The temporary element lives until the end of the full expression, long enough for the
        // lookup.
        EXPECT_EQ(manager.GetImageIndex(MakeRef<TFakeTypedElement>(row.type, row.kind).get()), row.expected);
    }
    // An object that is not a typed element gets the same -1 as null, so callers need no check of
    // their own first.
    EXPECT_EQ(manager.GetImageIndex(owner.get()), -1);
    EXPECT_EQ(manager.GetImageIndex(nullptr), -1);
    ASSERT_TRUE(manager.Get_ImageList());
    // The manager has a list from the start, 16 pixels wide but empty: the table answers indexes
    // whether or not pictures are loaded.
    EXPECT_EQ(manager.Get_ImageList()->Count(), 0);
    EXPECT_EQ(manager.Get_ImageList()->Width(), 16);
}

// The strip is cut into 16 by 16 pieces, and pixels of the mask colour 0xFFFFFF become
// transparent. The bitmap is 736 pixels wide, which makes 736 / 16 = 46 images.
TEST(TImageListBuilder, CutsTheStripAndMasksWhite) {
    std::unique_ptr<TImageList> list =
        TImageListBuilder{QStringLiteral("kvui.dll"), QStringLiteral("KVVICOS"), 16, 16, 0xFFFFFF}.Build();
    ASSERT_EQ(list->Count(), 46);
    QImage first = list->Image(0);
    EXPECT_EQ(first.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0); // the white background is transparent
    // Valid indexes run from 0 to 45; one past the end gives a null image.
    EXPECT_TRUE(list->Image(46).isNull());
    TImageListBuilder missing{QStringLiteral("Missing.dll"), QStringLiteral("KVVICOS")};
    // A library that cannot be found still yields a list, with nothing in it, so the result can be
    // used without a null check.
    EXPECT_EQ(missing.Build()->Count(), 0);
}

} // namespace

// --- the idle scheduler ---

namespace {

// A job of a level whose every step takes StepMs on the fake clock; it ends after EndAfter
// steps (never when 0).
class TTimedJob : public TIdleAdviseSink {
public:
    TTimedJob(test::TFakeClock& clock, int level, uint32_t stepMs, int endAfter = 0)
        : TIdleAdviseSink(nullptr), FClock(clock), FLevel(level), FStepMs(stepMs), FEndAfter(endAfter) {}
    int Runs = 0;
    int Get_IdleLevel() override { return FLevel; }

protected:
    // The clock moves inside the step, so to the scheduler the step seems to have lasted FStepMs
    // without any real waiting. A result of -1 ends the job, otherwise the next step number is
    // returned. A negative step means the job has already ended: it still counts as a run but
    // cannot start the job again.
    int DoStep(int step) override {
        ++Runs;
        FClock.Now += FStepMs;
        return step < 0 || (FEndAfter > 0 && Runs >= FEndAfter) ? -1 : step + 1;
    }

private:
    // Held by reference, so the clock has to outlive each step of the job; the tests declare it,
    // or the fixture holding it, before the job.
    test::TFakeClock& FClock;
    int FLevel;
    uint32_t FStepMs;
    int FEndAfter;
};

// A scheduler with a controlled clock and a busy state set by hand. Clock is declared before
// Scheduler, so it exists first and goes last.
struct TSchedulerFixture {
    TSchedulerFixture() {
        TestApp();
        Clock.Now = 1000000;
        // The lambda captures this, so the fixture must stay where it was built: a copy would go
        // on reading the Busy of the original.
        Scheduler.SetBusyTest([this] { return Busy; });
    }
    test::TFakeClock Clock;
    TIdleScheduler Scheduler;
    bool Busy = false;
};

} // namespace

// How long a job waits follows from its level and the length of its last step. The wait is counted
// from the end of that step and has to be exceeded, not just reached. With a 500 ms step starting
// at 1000000 the step ends at 1000500; the tick at 1005500 does nothing and the one at 1005501
// runs.
TEST(TIdleScheduler, RunsOrWaitsByLevelAndTheLengthOfTheLastStep) {
    struct Row {
        const char* name;
        int level;
        uint32_t stepMs;
        // Must be as long as runs, since one index walks through both. The time a step takes is
        // added by the job itself and is not part of these figures.
        std::vector<uint32_t> waits; // clock moves before each tick
        std::vector<int> runs;       // steps run after each tick
    };
    const Row rows[] = {
        {"a short level-3 job runs on every tick", 3, 50, {0, 500, 500}, {1, 2, 3}},
        {"a 500 ms step waits until 5000 ms after it ended", 3, 500, {0, 5000, 1}, {1, 1, 2}},
        {"a 2 s step waits a minute", 3, 2000, {0, 60000, 1}, {1, 1, 2}},
        {"a 12 s step waits five minutes", 3, 12000, {0, 300000, 1}, {1, 1, 2}},
        {"level 0 waits a second after a short step", 0, 10, {0, 1000, 1}, {1, 1, 2}},
        {"level 0 waits a minute after a 2 s step", 0, 2000, {0, 60000, 1}, {1, 1, 2}},
        {"level 5 runs whatever its last step took", 5, 20000, {0, 1, 1}, {1, 2, 3}},
        {"a level above 6 runs as level 6", 9, 20000, {0, 1, 1}, {1, 2, 3}},
        {"a level below 0 waits as level 0", -2, 10, {0, 1000, 1}, {1, 1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh fixture per row, so neither the queue nor the clock carries over.
        TSchedulerFixture f;
        Ref<TTimedJob> job = MakeRef<TTimedJob>(f.Clock, row.level, row.stepMs);
        f.Scheduler.Add(job.get());
        for (size_t i = 0; i < row.waits.size(); ++i) {
            f.Clock.Now += row.waits[i];
            f.Scheduler.OnIdleTimer();
            EXPECT_EQ(job->Runs, row.runs[i]) << "tick " << i;
        }
        // Run or put off, the job keeps its one place in the queue: it is neither lost nor entered
        // twice.
        EXPECT_EQ(f.Scheduler.Queue().size(), 1);
    }
}

// One tick gives one job its turn, and a job that is not due yet goes to the tail without running.
// The five ticks go: slow runs, quick runs, slow is put off, quick runs, slow is put off. That
// leaves quick at the head with two runs.
TEST(TIdleScheduler, ALongJobWaitsAtTheTailWhileTheOthersRun) {
    TSchedulerFixture f;
    Ref<TTimedJob> slow = MakeRef<TTimedJob>(f.Clock, 3, 12000);
    Ref<TTimedJob> quick = MakeRef<TTimedJob>(f.Clock, 3, 10);
    f.Scheduler.Add(slow.get());
    f.Scheduler.Add(quick.get());
    for (int i = 0; i < 5; ++i) {
        f.Clock.Now += 500;
        f.Scheduler.OnIdleTimer();
    }
    EXPECT_EQ(slow->Runs, 1);
    EXPECT_EQ(quick->Runs, 2);
    // The queue holds interface pointers, so the job is converted to the same interface before the
    // addresses are compared.
    EXPECT_EQ(f.Scheduler.Queue().first().get(), static_cast<IIdleAdviseSink*>(quick.get()));
}

// A busy tick must not use up a turn. The head stays where it was, so the job that was next is
// still the first to run once the program is idle again.
TEST(TIdleScheduler, ABusyTickRunsAndMovesNothing) {
    TSchedulerFixture f;
    Ref<TTimedJob> a = MakeRef<TTimedJob>(f.Clock, 3, 10);
    Ref<TTimedJob> b = MakeRef<TTimedJob>(f.Clock, 3, 10);
    f.Scheduler.Add(a.get());
    f.Scheduler.Add(b.get());
    f.Busy = true;
    f.Scheduler.OnIdleTimer();
    EXPECT_EQ(a->Runs + b->Runs, 0);
    EXPECT_EQ(f.Scheduler.Queue().first().get(), static_cast<IIdleAdviseSink*>(a.get()));
    f.Busy = false;
    f.Scheduler.OnIdleTimer();
    EXPECT_EQ(a->Runs, 1);
}

// Uses a scheduler without SetBusyTest, because its own watch for input is what is tested. The key
// press costs exactly one tick: the first does nothing, the second runs.
TEST(TIdleScheduler, UserInputMakesTheNextTickBusy) {
    TestApp();
    test::TFakeClock clock;
    TIdleScheduler scheduler;
    // Level 5 does not wait between steps, so a tick without a run can only come from the input.
    Ref<TTimedJob> job = MakeRef<TTimedJob>(clock, 5, 10);
    scheduler.Add(job.get());
    QWidget target;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // sendEvent delivers at once, without an event loop, so the input has been seen before the
    // tick below.
    QCoreApplication::sendEvent(&target, &key);
    scheduler.OnIdleTimer();
    EXPECT_EQ(job->Runs, 0);
    scheduler.OnIdleTimer();
    EXPECT_EQ(job->Runs, 1);
}

// The timer follows the queue: adding a job starts it, and it stops when the last job leaves,
// whether by ending or by Remove. With an end after one step, the first tick disables the job and
// the second takes it out.
TEST(TIdleScheduler, AnEndedJobIsDroppedAndTheTimerStopsWithTheLastJob) {
    TSchedulerFixture f;
    Ref<TTimedJob> ending = MakeRef<TTimedJob>(f.Clock, 3, 10, 1);
    f.Scheduler.Add(ending.get());
    EXPECT_TRUE(f.Scheduler.IsTimerActive());
    f.Scheduler.OnIdleTimer();
    EXPECT_TRUE(ending->IsDisabled());
    EXPECT_EQ(f.Scheduler.Queue().size(), 1) << "an ended job leaves at its next turn";
    f.Scheduler.OnIdleTimer();
    EXPECT_TRUE(f.Scheduler.Queue().isEmpty());
    EXPECT_FALSE(f.Scheduler.IsTimerActive());
    EXPECT_EQ(ending->Runs, 2) << "the dropped job runs one last step";

    Ref<TTimedJob> other = MakeRef<TTimedJob>(f.Clock, 3, 10);
    f.Scheduler.Add(other.get());
    EXPECT_TRUE(f.Scheduler.IsTimerActive());
    f.Scheduler.Remove(other.get());
    EXPECT_FALSE(f.Scheduler.IsTimerActive());
}

// The program makes its scheduler with the first AddIdleSink. Removing before that succeeds and
// does not create one, so clean-up code may call it unconditionally.
TEST_F(ProgramTest, IdleJobsGoToTheProgramsQueue) {
    TestApp();
    EXPECT_EQ(Prog->RemoveIdleSink(nullptr), S_OK) << "nothing to remove before the first job";
    EXPECT_FALSE(Prog->IdleScheduler());
    test::TFakeClock clock;
    Ref<TTimedJob> job = MakeRef<TTimedJob>(clock, 3, 10);
    EXPECT_EQ(Prog->AddIdleSink(job.get()), S_OK);
    ASSERT_TRUE(Prog->IdleScheduler());
    EXPECT_EQ(Prog->IdleScheduler()->Queue().size(), 1);
    // The program outlives this test body, so the job is taken out again before the local clock it
    // refers to is gone.
    EXPECT_EQ(Prog->RemoveIdleSink(job.get()), S_OK);
    EXPECT_TRUE(Prog->IdleScheduler()->Queue().isEmpty());
}
