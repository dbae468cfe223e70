// The product's program object: its constants, file extension, driver slot and the icon table
// of its image-list manager against the product's icon strip.
#include "workspace/Kv.Prog.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DataConn.h"
#include "core/tests/TestElements.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

TEST(TKvProgam, ProductConstants) {
    Ref<TKvProgam> prog = MakeRef<TKvProgam>();
    EXPECT_EQ(prog->Get_ProgramIID(), TGUID::FromLiteral("{15FBCC03-1D47-490D-A02B-707810F1EA2B}"));
    // The program answers with the same identity through IID() as through its own getter.
    EXPECT_EQ(prog->IID(), prog->Get_ProgramIID());
    EXPECT_EQ(prog->Get_ProgramName(), QStringLiteral("zezer(ar)"));
    EXPECT_EQ(prog->Get_TxtVersion(), QStringLiteral("14.35"));
    // Currency keeps four decimal places as a scaled integer, so 14.35 times 10000 is the raw
    // 143500. Text and number have to be changed together.
    EXPECT_EQ(prog->Get_VersionNum(), Currency::FromRaw(143500));
    EXPECT_EQ(prog->Get_RegPath(), QStringLiteral("SOFTWARE\\Velmora\\Kv\\13"));
    EXPECT_EQ(prog->Get_UIDLLName(), QStringLiteral("KvUI.Dll"));
    EXPECT_EQ(prog->ClassName(), QStringLiteral("TKvProgam"));
    // Just the end of the path is compared, because the part before it depends on the machine.
    EXPECT_TRUE(prog->Get_DataPath().endsWith(QStringLiteral("/TKvProgam")));
}

TEST(TKvProgam, IsMyFileExt) {
    // The extension counts in either case and needs its dot: "kv" and "bookkv" fail, while ".KV"
    // passes with nothing before the dot. It must also end the name, so "book.kvx" fails.
    const struct {
        const char* name;
        bool expected;
    } rows[] = {{"book.kv", true}, {"BOOK.KV", true},   {".KV", true},
                {"a.Kv", true},    {"book.kvx", false}, {"kv", false},
                {"", false},       {"book.wdb", false}, {"bookkv", false}};
    Ref<TKvProgam> prog = MakeRef<TKvProgam>();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(prog->IsMyFileExt(QString::fromLatin1(row.name)), row.expected);
    }
}

TEST(TKvProgam, LocalAddressOpensAsADataConnection) {
    // The directory and its files are removed when this object goes out of scope, so it is
    // declared before everything that uses them.
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("帐套.wdb"));
    CreateAccountBook(book);
    const QString text = dir.filePath(QStringLiteral("文本.wdb"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no book");
    // Closing writes out the buffered bytes, so the connection attempts and the size check at the
    // end see the complete file.
    file.close();
    // An address opens when it has the JET4: prefix, in either case, and names an existing file
    // that is an account book. The full path without the prefix is refused although the same file
    // opens in the first row.
    const struct {
        const char* name;
        QString unc;
        bool opens;
    } rows[] = {
        {"local book", QStringLiteral("JET4:") + book, true},
        {"prefix in other case", QStringLiteral("jet4:") + book, true},
        {"missing file", QStringLiteral("JET4:") + dir.filePath(QStringLiteral("无.wdb")), false},
        {"no account book", QStringLiteral("JET4:") + text, false},
        {"hosted address", QStringLiteral("JLD:127.0.0.1,1|帐套"), false},
        {"bare file name", book, false},
    };
    Ref<TKvProgam> prog = MakeRef<TKvProgam>();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared inside the loop, so each row starts with a null connection and drops its
        // reference before the next row and before the directory is removed.
        Ref<ISqlDataConn> conn;
        EXPECT_EQ(prog->UNCToDataConn(row.unc, nullptr, conn), row.opens);
        // The result and the connection must agree: true comes with a connection, false leaves it
        // null.
        EXPECT_EQ(bool(conn), row.opens);
        Variant users;
        if (conn) {
            // Running a query shows that the connection really works. The new book has one Audit
            // row, and the second row of the table opens the same file again and still counts 1,
            // so opening adds none.
            EXPECT_EQ(conn->ExecuteValueSql(QStringLiteral("select count(*) from Audit"), users), S_OK);
            EXPECT_EQ(users.ToInt(), 1);
        }
    }
    EXPECT_EQ(QFileInfo(text).size(), 7); // a file that is no book stays as it was
}

TEST(TKvProgam, DriverComesFromItsSlot) {
    Ref<TKvProgam> prog = MakeRef<TKvProgam>();
    // With the slot empty the program has no driver. The same object finds one after the slot is
    // filled, so the earlier null is not remembered.
    EXPECT_FALSE(prog->Get_UncDriver());
    ProgramSlots().NewUncDriver = [](IProgram*) { return Ref<IUncDriver>(MakeRef<TFakeDriver>(7)); };
    EXPECT_TRUE(prog->Get_UncDriver());
    // The 7 given to the fake driver comes back here, which shows that the choice of a book is
    // passed on to the driver from the slot.
    EXPECT_EQ(prog->ChooseAccountBook(), 7);
    // The slots are shared beyond this test, so they are emptied again; otherwise later tests
    // would find the fake driver.
    ProgramSlots() = {};
}

TEST(TKvProgam, OneImageListManagerLivingInTheProgram) {
    Ref<TKvProgam> prog = MakeRef<TKvProgam>();
    Ref<IImageListManager> manager = prog->Get_ImageListManager();
    ASSERT_TRUE(manager);
    // Both ways of asking must give the same manager object, not an equal copy.
    EXPECT_EQ(prog->QueryImageListManager(), manager);
    // One count is prog and the other is manager: holding the manager keeps the program alive, so
    // the manager cannot outlive the object it lives in.
    EXPECT_EQ(prog->RefCount(), 2); // the manager's reference counts on the program
    TImageList* images = manager->Get_ImageList();
    ASSERT_TRUE(images);
    EXPECT_EQ(images->Count(), 46);
    EXPECT_EQ(images->Width(), 16);
    EXPECT_EQ(images->Height(), 16);
    // Asking again returns the same pointer, so the strip is not loaded into a second list.
    EXPECT_EQ(manager->Get_ImageList(), images);
}

TEST(TKvImageListManager, IconTable) {
    // The types named here are those tested with several kinds, where the kind decides the icon;
    // the other types appear once, with their id written in the row.
    const TGUID voucher = TGUID::FromLiteral("{25B911A6-4205-4F55-83A7-79FFBE1C9815}");
    const TGUID contact = TGUID::FromLiteral("{9F9F4EC1-C33F-486F-B3E9-4CD09AA1094D}");
    const TGUID item19 = TGUID::FromLiteral("{C8B69E49-CC94-4F00-990A-453AAB1DD078}");
    const TGUID ware = TGUID::FromLiteral("{659D579D-BF70-49B5-87C1-2B52FA2591A6}");
    const TGUID customer = TGUID::FromLiteral("{F4BF73ED-BE04-48A5-9A5A-0B2C5F62D044}");
    const TGUID item24 = TGUID::FromLiteral("{7F029719-9874-4D6E-8B6E-4C525A2D1CD2}");
    const TGUID book = TGUID::FromLiteral("{CD7ECA74-B24C-4EFF-B904-DE0A667D95B9}");
    // The icon is looked up by type and kind together, and expected is its place in the strip,
    // counted from 0, or -1 where there is none.
    struct Row {
        const char* name;
        TGUID type;
        int kind;
        int expected;
    };
    // Several kinds may share an icon, as voucher kinds -2, -5 and -6 all give 12. A known type
    // with an unlisted kind, such as voucher 2 or book 2, gives -1 just like an unknown type.
    const Row rows[] = {
        {"voucher draft", voucher, -1, 8},
        {"voucher posted", voucher, 0, 9},
        {"voucher rechecked", voucher, 1, 10},
        {"voucher void -2", voucher, -2, 12},
        {"voucher void -5", voucher, -5, 12},
        {"voucher void -6", voucher, -6, 12},
        {"voucher red source", voucher, -3, 13},
        {"voucher red reversed", voucher, -4, 14},
        {"voucher 10", voucher, 10, 15},
        {"voucher 11", voucher, 11, 15},
        {"voucher 2", voucher, 2, -1},
        {"folder", TGUID::FromLiteral("{97B353D6-EB72-4B9D-9D7C-7A9D54D16FEC}"), 3, 1},
        {"list collection", TGUID::FromLiteral("{84160F0B-4244-4D50-9A48-3B1037E97C20}"), 0, 1},
        {"base data", TGUID::FromLiteral("{48B807E9-F468-4248-8695-CB0E620BCA8D}"), 0, 16},
        {"group node", TGUID::FromLiteral("{894FF084-1ADB-4C37-A451-0D005675AE80}"), 0, 1},
        {"capital account", TGUID::FromLiteral("{5F241296-BD3C-4B3A-8C6A-EF463D612BE1}"), 0, 16},
        {"contact manager", TGUID::FromLiteral("{63EA2D89-2A83-4EE2-8D9F-A9722543845E}"), 0, 23},
        {"contact 1", contact, 1, 32},
        {"contact 0", contact, 0, 31},
        {"login log", TGUID::FromLiteral("{8A403864-F514-4D6F-B478-1C657F62AEB7}"), 0, 6},
        {"row 9", TGUID::FromLiteral("{524C6662-9AAB-42F9-B788-4F4072267085}"), 0, 1},
        {"system node", TGUID::FromLiteral("{E4EA423F-7B17-4250-9F00-DAF1A0F969F1}"), 0, 7},
        {"row 11", TGUID::FromLiteral("{F704F507-94CD-418B-AA42-C86191F68DAA}"), 0, 1},
        {"drafts manager", TGUID::FromLiteral("{BD04CF58-376B-45B0-96C8-A1D1414B4E9B}"), 0, 1},
        {"user account", TGUID::FromLiteral("{977426C5-7CAE-42C3-8A57-220E96E85220}"), 0, 20},
        {"ware in/out", TGUID::FromLiteral("{D892C726-7911-45C4-B42D-0A2EB9C774E3}"), 0, 28},
        {"user account 2", TGUID::FromLiteral("{A6F5DDB4-2F86-406D-B52C-6B4886AE0B01}"), 0, 5},
        {"root node", TGUID::FromLiteral("{7E0C48DD-125C-421F-8A4F-5E024AD2DAA6}"), 0, 0},
        {"base info node", TGUID::FromLiteral("{A9903E5A-5CDF-4DE3-B7FB-A250774C1DED}"), 0, 3},
        {"row 18", TGUID::FromLiteral("{2FA1D615-CEA0-4B52-A667-A88AA011AADB}"), 0, 4},
        {"row 19 kind 2", item19, 2, 44},
        {"row 19 kind 0", item19, 0, 45},
        {"ware 0", ware, 0, 38},
        {"ware 1", ware, 1, 39},
        {"ware 2", ware, 2, 40},
        {"ware 3", ware, 3, 41},
        {"provider", TGUID::FromLiteral("{84AE6311-2F28-4CC2-95DD-7D0E41307673}"), 0, 33},
        {"customer 1", customer, 1, 35},
        {"customer 2", customer, 2, 36},
        {"customer 3", customer, 3, 37},
        {"store room", TGUID::FromLiteral("{AF850B60-8BAB-4F5E-A7A1-DF9AC63F97EE}"), 0, 34},
        {"row 24 kind 1", item24, 1, 43},
        {"row 24 kind 5", item24, 5, 42},
        {"account book", book, 0, 17},
        {"default account book", book, 1, 18},
        {"account book 2", book, 2, -1},
        {"unknown type", TGUID::FromLiteral("{00000000-0000-0000-0000-000000000001}"), 0, -1},
    };
    Ref<TKvProgam> prog = MakeRef<TKvProgam>();
    Ref<IImageListManager> manager = prog->Get_ImageListManager();
    // The count is read from the loaded strip, so the table is held against the actual images.
    // With 46 icons the last valid index is 45, which row 19 kind 0 reaches.
    const int icons = manager->Get_ImageList()->Count();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fake element is a temporary that lives until the end of this statement, long enough
        // for the call; a pointer to it must not be kept afterwards.
        int index = manager->GetImageIndex(MakeRef<TFakeTypedElement>(row.type, row.kind).get());
        EXPECT_EQ(index, row.expected);
        EXPECT_LT(index, icons); // every index has its icon in the strip
    }
    EXPECT_EQ(manager->GetImageIndex(prog.get()), -1); // not a typed element
}

} // namespace
