// The account-book shortcuts of a real option file: the list's columns, the default book's
// kind and the make-default command, the filter by address, title and initials, deleting a
// registration, and a book that does not open.
#include "accountbook/Velm.AccountBook.ShortCut.h"

#include "TestAccountBook.h"
#include "core/Registry.h"
#include "core/UIService.h"

#include <QAction>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kv;
using namespace kv::test;

namespace {

// Registers two books in the option store of a test program, fetches their shortcuts through the
// list of recent books and triggers their menu commands as a user would. The option store is the
// state the shortcuts share: making one book the default also changes the kind that the other
// reports. A scripted UI service takes the questions, and a test that wants a yes must queue the
// answer before the click.
const QString MainBook = QStringLiteral("JET4:/data/书/总店.wdb");
const QString BranchBook = QStringLiteral("JET4:/data/书/Branch.wdb");

// A list that holds shortcuts and drops the ones that leave it.
class TFakeTeam : public TLifeObject, public virtual ITeam {
public:
    // Bare pointers that hold no reference; the test only counts them.
    QList<IInterface*> Removed;
    void RemoveElement(IInterface* element) override { Removed << element; }
};

// Program is declared before UI, so it is made first and torn down last.
class TShortCutTest : public testing::Test {
protected:
    TProgramScope Program;
    TScriptedUIService UI;

    void SetUp() override {
        RegisterAccountBookShortCut();
        Ref<IProgramOption> option = Program.Prog->Get_Option();
        option->AddUNC({MainBook, QStringLiteral("汽配总店")});
        option->AddUNC({BranchBook, QStringLiteral("Branch Shop")});
        option->Set_DefaultUNC(MainBook);
    }

    // The shortcuts of the recent books, by address.
    Ref<TAccountBookElementShortCut> ShortCut(const QString& unc) {
        // The list is fetched anew on each call, so a book whose registration has been deleted
        // gives an empty reference.
        Ref<IInterfaceList> list = Program.Prog->Get_RecentAccountBooks();
        for (int i = 0; i < list->Count(); ++i) {
            Ref<IUNCElement> element = Supports<IUNCElement>(list->Get(i));
            if (element && element->Get_UNC() == unc)
                return Ref<TAccountBookElementShortCut>(
                    dynamic_cast<TAccountBookElementShortCut*>(element.get()));
        }
        return {};
    }
    static void Click(Ref<TAccountBookElementShortCut> shortCut, const QString& caption) {
        QList<QAction*> items;
        ASSERT_EQ(shortCut->InitContextMenu(items, IPriorityListItem::InterfaceIID), S_OK);
        // The caption is compared exactly, with its & mnemonic and its dots.
        auto it = std::find_if(items.begin(), items.end(), [&](QAction* a) { return a->text() == caption; });
        ASSERT_NE(it, items.end()) << caption.toStdString();
        (*it)->trigger();
        // The items that InitContextMenu handed out are freed here, after trigger has returned,
        // because the command runs on one of them.
        qDeleteAll(items);
    }
};

} // namespace

TEST_F(TShortCutTest, ListsTitleAndAddressAndTheDefaultBooksKind) {
    Ref<TAccountBookElementShortCut> main = ShortCut(MainBook);
    ASSERT_TRUE(main);
    EXPECT_NE(main->IID(), GUID_NULL);
    EXPECT_EQ(main->Caption(), MainBook);
    EXPECT_EQ(main->TypeName(), QStringLiteral("帐套快捷方式"));
    EXPECT_EQ(main->ColumnCount(), 2);
    EXPECT_EQ(main->Columns(0), QStringLiteral("帐套名称"));
    EXPECT_EQ(main->Columns(1), QStringLiteral("路径"));
    EXPECT_EQ(main->Values(0).ToString(), QStringLiteral("汽配总店"));
    EXPECT_EQ(main->Values(1).ToString(), MainBook);
    EXPECT_EQ(main->ColumnsPriority(1), 0);
    // With two columns, 0 and 1, index 2 is past the end and gives -1.
    EXPECT_EQ(main->ColumnsPriority(2), -1);
    EXPECT_EQ(main->ColumnStyle(0), 0x10000000u);
    EXPECT_EQ(main->Get_TypeIID(), TGUID::FromLiteral("{CD7ECA74-B24C-4EFF-B904-DE0A667D95B9}"));

    QList<QAction*> items;
    main->InitContextMenu(items, GUID_NULL);
    // A separator may come as a real separator action or as an item with the text "-"; both are
    // noted as "-", so the comparison accepts either.
    QStringList captions;
    for (QAction* item : items)
        captions << (item->isSeparator() || item->text() == u"-" ? u"-"_qs : item->text());
    qDeleteAll(items);
    EXPECT_EQ(captions, QStringList({u"设置为默认帐套(&F)..."_qs, u"帐套测试(&T)"_qs, u"-"_qs,
                                     u"删除帐套注册(&D)..."_qs}));

    Ref<TAccountBookElementShortCut> branch = ShortCut(BranchBook);
    EXPECT_EQ(main->Get_TypeKind(), 1);
    EXPECT_EQ(branch->Get_TypeKind(), 0);
    Click(branch, u"设置为默认帐套(&F)..."_qs); // the question is cancelled
    EXPECT_EQ(branch->Get_TypeKind(), 0);
    UI.AnswerQuestion(true);
    Click(branch, u"设置为默认帐套(&F)..."_qs);
    EXPECT_EQ(UI.Shown.last().Caption, QStringLiteral("设置默认帐套"));
    EXPECT_EQ(UI.Shown.last().Text, QStringLiteral("确认将该帐套\r\n\r\nBranch Shop\r\n") + BranchBook +
                                        u"\r\n\r\n设置为默认帐套"_qs);
    EXPECT_EQ(branch->Get_TypeKind(), 1);
    EXPECT_EQ(main->Get_TypeKind(), 0) << "the kind follows the option store on every call";
    EXPECT_EQ(Program.Prog->Get_Option()->Get_DefaultUNC(), BranchBook);
}

TEST_F(TShortCutTest, FiltersByAddressTitleAndInitials) {
    Ref<TAccountBookElementShortCut> main = ShortCut(MainBook);
    struct Row {
        const char* text;
        bool match;
    };
    // Case does not matter: JET4:/DATA finds JET4:/data. QPZD are the pinyin initials of 汽配总店 and
    // pz matches in the middle of them, while qpzdx has a letter too many. An empty text and a
    // bare line break match as well.
    const Row rows[] = {{"", true},      {"总店.wdb", true}, {"JET4:/DATA", true},
                        {"配总", true},  {"QPZD", true},     {"pz", true},
                        {"分店", false}, {"qpzdx", false},   {"\r\n", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(main->QueryMatchText(QString::fromUtf8(row.text)), row.match);
    }
    EXPECT_FALSE(main->QueryMatchValue(Variant(u"分店"_qs)));
}

TEST_F(TShortCutTest, DeletingARegistrationLeavesTheListsAndTheOptionFile) {
    Ref<TAccountBookElementShortCut> branch = ShortCut(BranchBook);
    Ref<TFakeTeam> team = MakeRef<TFakeTeam>();
    // The team has to be registered before the command runs, since it is how the removal is
    // observed below.
    Supports<ITeamSilk>(branch.get())->RegTeam(team.get());
    Click(branch, u"删除帐套注册(&D)..."_qs);
    EXPECT_TRUE(UI.Shown.isEmpty()) << "no question is asked";
    // The test's reference keeps the shortcut alive after its registration is gone, and its title
    // column then says that it was deleted.
    EXPECT_EQ(branch->Values(0).ToString(), QStringLiteral("已删除"));
    EXPECT_EQ(branch->Detail.LastVisitStats, 2);
    ASSERT_EQ(team->Removed.size(), 1);
    EXPECT_TRUE(Program.Prog->Get_Option()->Get_UNCList().split(u"\r\n"_qs).contains(MainBook));
    EXPECT_FALSE(Program.Prog->Get_Option()->Get_UNCList().contains(BranchBook));
    EXPECT_FALSE(ShortCut(BranchBook));
}

TEST_F(TShortCutTest, ABookThatDoesNotOpenIsNotedAsAFailedVisit) {
    Ref<TAccountBookElementShortCut> branch = ShortCut(BranchBook);
    EXPECT_FALSE(branch->QueryLinkElement());
    EXPECT_EQ(branch->Detail.LastVisitStats, 1);
    // Reads the visit back from the registry, to show that it was stored and not just noted on the
    // object. A missing value would read as 0 and fail the check for 1.
    TRegistry reg(TRootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(Program.Prog->Get_RegPath() + u"\\AccountBook\\"_qs + BranchBook, false));
    EXPECT_EQ(reg.ReadString(u"Caption"_qs).value_or(QString()), QStringLiteral("Branch Shop"));
    EXPECT_EQ(reg.ReadInteger(u"LastVisitStats"_qs).value_or(0), 1);
}
