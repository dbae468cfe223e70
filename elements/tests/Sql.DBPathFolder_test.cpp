// Folders of the ware tree on a real book: the shown rows and their order, what a re-read
// reads, the refusals of the folder commands, new folders, drops, search through the subtree,
// sort and sums, the import of prepared rows, paths and menus.
#include "elements/Orvane.DbFolder.h"
#include "elements/Sql.DbPathBaseElement.h"
#include "elements/Velm.CellsetFilter.h"
#include "elements/tests/TestBook.h"

#include "accountbook/Sql.SessionRules.h"
#include "accountbook/tests/TestRights.h"
#include "core/UIService.h"
#include "core/tests/RecordingTaskCB.h"
#include "core/tests/TestApp.h"
#include "core/uCommClass.h"
#include "core/velm.ECS.h"

#include <QAction>
#include <QMenu>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace kv::test {
namespace {

// The ware kind; the root folder of its tree has the same GUID.
constexpr TGUID WareType = TGUID::FromLiteral("{406664D3-0A68-4747-8341-D719F84F29E9}");
// One right per bit, 0 to 5. Clearing bit 4 takes away the sight of disabled rows, and the batch
// import test clears bit 5 to have the import refused.
constexpr int32_t AllRights = 0x3F;
// 0x3F without bit 4 is 0x2F.
constexpr int32_t NoViewDisabled = AllRights & ~(1 << 4);

// Ignores the GUID it is asked about and gives the same two tables for each kind, EWare for
// documents and EWareFolder for folders.
class TTestModel : public TEmptyDataBaseModel {
public:
    QString Get_BFdList(const TGUID&) override {
        // The order matters: the shared columns come first, then WareName and InPrice.
        // TWare::Set_Value tells the two apart by their position after the shared ones, so a
        // column added here needs a branch there.
        return QString::fromUtf16(PathBaseElementPremColumnList) + u",WareName,InPrice"_qs;
    }
    QString Get_BTbName(const TGUID&) override { return u"EWare"_qs; }
    QString Get_FolderTbName(const TGUID&) override { return u"EWareFolder"_qs; }
    QString Get_BName(const TGUID&) override { return u"配件"_qs; }
};

// A ware: a list row (name, price) and, for imports, a prepared row. A name starting with "!"
// makes an insert that the book refuses.
class TWare : public TDBPathBaseElement, public virtual IPriorityListItem, public virtual IRow {
public:
    QString Name;
    double Price = 0;

    TGUID IID() override { return TDBPathBaseElement::IID(); }
    TGUID Class_BtypeIID() override { return WareType; }
    QString Caption() override { return Name; }
    QString GetFilterText() override { return Name; }
    QString Content() override { return Name; }
    void Clear() override { TDBPathBaseElement::Clear(); }
    // IPriorityListItem
    int ColumnCount() override { return 2; }
    QString Columns(int Index) override { return Index == 0 ? u"名称"_qs : u"进价"_qs; }
    // An index other than 0 answers the price, in step with Columns, so column 1 is the one that
    // the sum and filter tests work on.
    Variant Values(int Index) override { return Index == 0 ? Variant(Name) : Variant(Price); }
    int ColumnsPriority(int) override { return 0; }
    uint32_t ColumnStyle(int) override { return 0; }
    // IRow
    int Get_ColumnCount() override { return 2; }
    QString Get_ColumnCaption(int Index) override { return Columns(Index); }
    uint32_t Get_ColumnStyle(int) override { return 0; }
    Variant Get_ColumnRichValue(int Index) override { return Values(Index); }
    Variant Get_ColumnValue(int Index) override { return Values(Index); }
    // Does nothing: the import tests set Name directly and not through the row.
    void Set_ColumnValue(int, const Variant&) override {}
    // An empty name makes the row count as not filled in. The import test relies on this to have
    // its third row passed over without an error box.
    bool QueryIsAssigned() override { return !Name.isEmpty(); }
    // Accepts the row whatever it holds, so a bad one gets as far as its insert statement and is
    // refused by the book itself.
    bool QueryIsIntegrity(int&, QString&) override { return true; }

protected:
    // SetPremValue takes the shared columns first. What is left follows the order of Get_BFdList:
    // the index equal to PathBaseElementPremColumnCount is the name, and a later one is the price.
    void Set_Value(int Index, const Variant& Value) override {
        if (SetPremValue(Index, Value)) return;
        if (Index == PathBaseElementPremColumnCount)
            TVarOp{Value}.AsString(Name);
        else
            TVarOp{Value}.AsDouble(Price);
    }
    QString InsertSql() override {
        // The column does not exist, so the statement fails in the database while the rows around
        // it stay valid.
        if (Name.startsWith(u'!')) return u"insert into EWare(NoSuchColumn) values (1);"_qs;
        // Status is written as 0, which is an enabled ware; the disabled ones in these tests carry
        // -1. Frequency is left to the table.
        return Format(u"insert into EWare(IID,PathIID,Status,WareName,InPrice) values (%s,%s,0,%s,%s);",
                      {G(PremDetail.IID), G(PremDetail.PathIID), S(Name), QString::number(Price)});
    }
    QString UpdateSql() override {
        // Saves the name alone; a price changed in memory is not part of this statement.
        return Format(u"update EWare set WareName=%s where IID=%s;", {S(Name), G(PremDetail.IID)});
    }
};

// A document of another kind, kept in another table.
class TOtherKind : public TWare {
public:
    // The table name is the one thing that differs from TWare. The kind GUID is inherited, so code
    // that compared kinds alone would take this for a ware.
    QString Get_TbName() override { return u"ECust"_qs; }
};

// Its converter makes child folders of this same class, which is why the tests can cast the
// entries of a child list to TWareFolder.
class TWareFolder : public TKvConvertPathFolder {
protected:
    Ref<IFolderConvert> Init_FolderConvert() override { return MakeRef<TFolderConvert<TWareFolder, TWare>>(); }
};

// Names one column and turns no data into elements: VarArryToElement answers null. That is enough
// here, because the wizards set in the batch import test return no rows.
class TImportConvert : public TLifeObject, public virtual IImportConvert {
public:
    QString ElementType() override { return u"配件"_qs; }
    Ref<IInterface> VarArryToElement(const QList<Variant>&, int) override { return {}; }
    QStringList GetColumnNames() override { return {u"名称"_qs}; }
};

// Adds an import convert to the folder itself. The folder converter is inherited, so child folders
// are plain TWareFolder objects without one.
class TImportingFolder : public TWareFolder {
protected:
    Ref<IImportConvert> Init_ImportConvert() override { return MakeRef<TImportConvert>(); }
};

class TFolderBook : public TTestBook {
public:
    // A book over its own connection to the file (":memory:" for a new book in memory).
    explicit TFolderBook(const QString& FileName = u":memory:"_qs) : TTestBook(TTestBook::Open(FileName)->Get_SqlDataConn()) {
        // User and Account refer to the same account. Tests keep the concrete type in User so that
        // they can change the rights of the book's user in mid-test with Grant.
        User = MakeRef<TFakeAccount>(u"张三"_qs, QString());
        User->Grant(WareType, AllRights);
        Account = User;
    }
    Ref<IDataBaseModel> Get_DataBaseModel() override { return Model; }
    // Builds a converter for each call, tied to this book, so the answer does not depend on a
    // folder that a test holds or has already released. The kind is not looked at, as this book
    // knows just one.
    Ref<IInterface> Get_BaseFolder(const TGUID&, const TGUID& Folder, IInterface*) override {
        const auto convert = MakeRef<TFolderConvert<TWareFolder, TWare>>();
        convert->Set_AccountBook(this);
        return convert->F_IIDToElement(nullptr, Folder);
    }

    Ref<TFakeAccount> User;
    Ref<TTestModel> Model = MakeRef<TTestModel>();
};

// A folder tree as a folder tells it of its changes; it follows a new folder as the real tree
// does, by connecting itself to it.
class TTreeProbe : public TSilkPeer, public TUncountedObject, public virtual IFolderTreeView {
public:
    // What the tree was told, in order: "parent + child" for a new node, "= caption" for a new
    // text, "- caption" for a node taken away.
    QStringList Told;

    void RefreshUI() override {}
    void AddFolderNode(IInterface* Parent, IInterface* Child) override {
        Told << Name(Parent) + u" + "_qs + Name(Child);
        Supports<IUISilk>(Child)->ConnectView(this);
    }
    void SetFolderNodeText(IInterface*, const QString& Caption) override { Told << u"= "_qs + Caption; }
    void DeleteFolderNode(IInterface* Folder) override { Told << u"- "_qs + Name(Folder); }

private:
    // The caption is read at the moment of the call, so a folder renamed before its deletion is
    // logged under the new name.
    static QString Name(IInterface* Folder) { return Supports<IElement>(Folder)->Caption(); }
};

// A cell view of a folder: how often it set up its columns and redrew.
class TCellViewProbe : public TSilkPeer, public TUncountedObject, public virtual ICellView {
public:
    int Reloads = 0;
    int Redraws = 0;

    void RefreshUI() override { ++Redraws; }
    void ReloadColumns() override { ++Reloads; }
    int IndexOfRow(IInterface*) override { return -1; }
    int SendViewMessage(int) override { return 0; }
};

// A real book in a file, with a user who starts with the full set of rights and a scripted user
// interface. The order of the members matters: Book opens the file that File has made, and Convert
// is bound to Book, so each must be declared after what it uses. They are destroyed in reverse.
class TFolderTest : public ::testing::Test {
protected:
    TTestApp App;
    TSharedBook File; // for a second connection to the book
    Ref<TFolderBook> Book = MakeRef<TFolderBook>(File.File.FileName);
    TScriptedUIService Ui;
    Ref<TFolderConvert<TWareFolder, TWare>> Convert = [this] {
        auto convert = MakeRef<TFolderConvert<TWareFolder, TWare>>();
        convert->Set_AccountBook(Book.get());
        return convert;
    }();

    // The assertion ends this helper and not the test that called it; the statement is printed to
    // show which set-up step failed.
    void Run(const QString& Sql) { ASSERT_EQ(Book->Get_SqlDataConn()->ExecuteBatchSql(Sql), S_OK) << Sql.toStdString(); }
    // Reads from the tables, past the folder objects, so that a test can tell what was saved from
    // what is merely shown.
    Variant Value(const QString& Sql) {
        Variant v;
        Book->Get_SqlDataConn()->ExecuteOneValueSql(Sql, v);
        return v;
    }
    // Writes the row straight into the table. A folder object that has already read its child
    // folders does not learn of it; the tests then fetch a new one with Folder. Frequency is the
    // position among the siblings, lowest first.
    TGUID AddFolder(const QString& Name, const TGUID& Parent, int Frequency = 0) {
        const TGUID iid = CreateRandomGUID();
        Run(Format(u"insert into EWareFolder(IID,PathIID,FolderName,Frequency) values (%s,%s,%s,%d);",
                   {G(iid), G(Parent), S(Name), Frequency}));
        return iid;
    }
    // Status -1 makes a disabled ware. The modification time is a fixed old value, so a test can
    // see whether a command has rewritten the row: the drop test looks for exactly this time.
    TGUID AddWare(const QString& Name, const TGUID& Folder, int Frequency = 0, double Price = 0, int Status = 0) {
        const TGUID iid = CreateRandomGUID();
        Run(Format(u"insert into EWare(IID,PathIID,Status,WareName,InPrice,Frequency,ModifiedTime) values "
                   u"(%s,%s,%d,%s,%s,%d,#2015-07-05 08:00:00#);",
                   {G(iid), G(Folder), Status, S(Name), QString::number(Price), Frequency}));
        return iid;
    }
    // Gives the folder with its lists still unread. The tests call it again for the same GUID when
    // they need child folders that were added after an earlier read.
    Ref<TWareFolder> Folder(const TGUID& IID) {
        // The temporary returned by the converter lives to the end of the statement, long enough
        // for the new Ref to take its own count before the first one is given up.
        Ref<TWareFolder> folder(dynamic_cast<TWareFolder*>(Convert->F_IIDToElement(nullptr, IID).get()));
        EXPECT_TRUE(folder);
        return folder;
    }
    // The folder, read.
    Ref<TWareFolder> ReadFolder(const TGUID& IID) {
        Ref<TWareFolder> folder = Folder(IID);
        EXPECT_EQ(folder->Synchronization(0, nullptr), S_OK);
        return folder;
    }
    // The captions of the shown rows after a read.
    static QStringList Rows(TDBPathFolder& Folder) {
        QStringList captions;
        const Ref<IInterfaceList> rows = Folder.Get_Elements();
        for (int i = 0; i < rows->Count(); ++i)
            captions << Supports<IElement>(rows->Get(i))->Caption();
        return captions;
    }
    static QStringList Captions(IInterfaceList* List) {
        QStringList captions;
        for (int i = 0; i < List->Count(); ++i)
            captions << Supports<IElement>(List->Get(i))->Caption();
        return captions;
    }
    // A ware whose row is gone gives GUID_NULL, which equals none of the folders the tests compare
    // with.
    TGUID PathOf(const TGUID& Ware) {
        return TGUID::TryParse(Value(Format(u"select PathIID from EWare where IID=%s;", {G(Ware)})).ToString())
            .value_or(GUID_NULL);
    }
};

} // namespace

// The rows are added out of order on purpose. Frequencies 0, 1, 2 put the folders as 甲, 乙, 丙, and
// 0, 1, 5 put the documents as 停用, 先, 后, with the folders ahead of the documents whatever their
// numbers.
TEST_F(TFolderTest, FoldersComeFirstAndAReReadReadsOnlyTheDocuments) {
    AddFolder(u"丙"_qs, WareType, 2);
    AddFolder(u"甲"_qs, WareType, 0);
    AddFolder(u"乙"_qs, WareType, 1);
    AddWare(u"后"_qs, WareType, 5);
    AddWare(u"先"_qs, WareType, 1);
    AddWare(u"停用"_qs, WareType, 0, 0, -1);
    Ref<TWareFolder> root = Folder(WareType);
    EXPECT_TRUE(root->IsRootFolder());
    EXPECT_EQ(root->Caption(), u"配件"_qs);

    ASSERT_EQ(root->Synchronization(0, nullptr), S_OK);
    EXPECT_EQ(Rows(*root), (QStringList{u"甲"_qs, u"乙"_qs, u"丙"_qs, u"停用"_qs, u"先"_qs, u"后"_qs}));
    // Where both kinds of row are present the documents decide the layout, 0. Further down, child
    // folders alone give 1 and an empty folder -1.
    EXPECT_EQ(root->Layout(), 0);

    // New rows in the book: only the documents are read again; without the right to see
    // disabled rows the disabled ware is gone.
    AddFolder(u"丁"_qs, WareType, 3);
    AddWare(u"新"_qs, WareType, 9);
    Book->User->Grant(WareType, NoViewDisabled);
    ASSERT_EQ(root->Synchronization(0, nullptr), S_OK);
    // 丁 has Frequency 3 and would stand right after 丙 if the child folders had been read again. 新,
    // with 9, does come in, at the end.
    EXPECT_EQ(Rows(*root), (QStringList{u"甲"_qs, u"乙"_qs, u"丙"_qs, u"先"_qs, u"后"_qs, u"新"_qs}));

    // A folder with only child folders shows their layout; an empty one none.
    const Ref<TWareFolder> a = Folder(AddFolder(u"子"_qs, WareType));
    AddFolder(u"孙"_qs, a->IID());
    ASSERT_EQ(a->Synchronization(0, nullptr), S_OK);
    EXPECT_EQ(a->Layout(), 1);
    EXPECT_EQ(a->InnerCell(1, 0).ToString(), u"孙"_qs);
    const Ref<TWareFolder> empty = Folder(AddFolder(u"空"_qs, WareType));
    ASSERT_EQ(empty->Synchronization(0, nullptr), S_OK);
    EXPECT_EQ(empty->Layout(), -1);
}

TEST_F(TFolderTest, CommandsRefuseBeforeAnyQuestion) {
    const TGUID withDisabled = AddFolder(u"有停用"_qs, WareType);
    AddWare(u"停用"_qs, withDisabled, 0, 0, -1);
    const TGUID withChild = AddFolder(u"有子"_qs, WareType);
    AddFolder(u"子"_qs, withChild);
    // Serves twice: its name is the one that the last rename runs into, and at the end it is the
    // folder to delete. It is empty and not the root, so there the lack of the right is the one
    // thing left to refuse it.
    const TGUID sibling = AddFolder(u"乙"_qs, WareType);
    Q_UNUSED(sibling);
    Book->User->Grant(WareType, NoViewDisabled); // the emptiness count still sees the disabled ware

    // An empty NewName means that no answer is prepared. The root's rename has none because it
    // must be refused before a name is asked for.
    struct {
        TGUID Folder;
        bool Rename;
        QString NewName;
        QString Caption;
        QString Text;
    } cases[] = {
        {WareType, false, {}, u"删除中断"_qs, u"配件为系统内置数据,无法进行删除"_qs},
        {WareType, true, {}, u"重命名中断"_qs, u"配件为系统内置数据,无法进行重命名"_qs},
        {withDisabled, false, {}, u"删除中断"_qs, u"文件夹有停用不为空,无法进行删除"_qs},
        {withChild, false, {}, u"删除中断"_qs, u"文件夹有子不为空,无法进行删除"_qs},
        {withChild, true, u"乙"_qs, u"重命名中断"_qs, u"文件名乙已存在,重命名取消"_qs},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the counts below speak of one command.
        Ui.Shown.clear();
        if (!c.NewName.isEmpty()) Ui.AnswerInput(c.NewName);
        const Ref<TWareFolder> folder = Folder(c.Folder);
        EXPECT_EQ(c.Rename ? folder->Rename() : folder->Delete(false), E_FAIL) << c.Text.toStdString();
        ASSERT_EQ(Ui.ShownOf(TUIKind::Error).size(), 1) << c.Text.toStdString();
        EXPECT_EQ(Ui.ShownOf(TUIKind::Error)[0].Caption, c.Caption);
        EXPECT_EQ(Ui.ShownOf(TUIKind::Error)[0].Text, c.Text);
        // The refusal has to come before the user is asked to confirm; a deletion that asks first
        // and refuses afterwards fails here.
        EXPECT_TRUE(Ui.ShownOf(TUIKind::YesNo).isEmpty());
    }
    EXPECT_EQ(Value(u"select count(1) from EWareFolder;"_qs).ToInt(), 5); // the root and ours
    EXPECT_EQ(Value(Format(u"select FolderName from EWareFolder where IID=%s;", {G(withChild)})).ToString(),
              u"有子"_qs);

    // Without the right, nothing is asked either.
    Ui.Shown.clear();
    Book->User->Grant(WareType, 0);
    EXPECT_EQ(Folder(sibling)->Delete(false), E_FAIL);
    // Counts boxes of whatever kind, so the refusal must be the single thing shown.
    EXPECT_EQ(Ui.Shown.size(), 1);
    EXPECT_EQ(Ui.Shown[0].Text, u"无权限对文件夹进行删除"_qs);
}

TEST_F(TFolderTest, RenameToItsOwnNameAndDeleteAnEmptyFolder) {
    const TGUID a = AddFolder(u"甲"_qs, WareType);
    // Sets a known old time. If the rename to the same name writes the row, this time is gone and
    // the count below falls to 0.
    Run(Format(u"update EWareFolder set EstablishTime=#2015-07-05 08:00:00# where IID=%s;", {G(a)}));
    const Ref<TWareFolder> folder = Folder(a);
    // The folder's own name must not count as taken, although a row with that name exists under
    // the same parent.
    Ui.AnswerInput(u"甲"_qs);
    EXPECT_EQ(folder->Rename(), S_OK);
    EXPECT_TRUE(Ui.ShownOf(TUIKind::Error).isEmpty());
    EXPECT_EQ(Value(Format(u"select count(1) from EWareFolder where IID=%s and EstablishTime=#2015-07-05 08:00:00#;",
                           {G(a)}))
                  .ToInt(),
              0); // a rename stamps the time anew
    Ui.AnswerInput(u"乙"_qs);
    EXPECT_EQ(folder->Rename(), S_OK);
    EXPECT_EQ(folder->Caption(), u"乙"_qs);

    // The parent's lists drop the deleted folder.
    const Ref<TWareFolder> root = Folder(WareType);
    ASSERT_EQ(root->Synchronization(0, nullptr), S_OK);
    const int before = root->Get_Elements()->Count();
    // The child is taken from the root's own list, because the object got through Folder(a) is a
    // separate one that this root does not list. The Ref keeps it alive after the deletion has
    // dropped it from the lists, while child is just a plain pointer into it.
    const Ref<IInterface> shown = root->ChildFolders().GetElements()->Get(0);
    auto* child = dynamic_cast<TWareFolder*>(shown.get());
    ASSERT_TRUE(child);
    // A declined question gives S_FALSE and changes nothing. This differs from E_FAIL, which the
    // refusals above return.
    Ui.AnswerQuestion(false);
    EXPECT_EQ(child->Delete(false), S_FALSE);
    Ui.AnswerQuestion(true);
    EXPECT_EQ(child->Delete(false), S_OK);
    // Both questions are still recorded; this looks at the declined one. It names 乙, since the
    // root was read after the rename.
    EXPECT_EQ(Ui.ShownOf(TUIKind::YesNo)[0].Text, u"确认要删除乙\r\n"_qs);
    EXPECT_EQ(Value(Format(u"select count(1) from EWareFolder where IID=%s;", {G(a)})).ToInt(), 0);
    EXPECT_EQ(root->Get_Elements()->Count(), before - 1);
    EXPECT_EQ(root->ChildFolders().GetElements()->Count(), 0);
}

TEST_F(TFolderTest, NewFolderProposesTheFirstFreeName) {
    // With no child folders yet, the plain name is free and is proposed without a number.
    const Ref<TWareFolder> root = Folder(WareType);
    ASSERT_EQ(root->Synchronization(0, nullptr), S_OK);
    EXPECT_EQ(root->ProposeFolderName(), u"新建文件夹"_qs);
    AddFolder(u"新建文件夹(2)"_qs, WareType);
    AddFolder(u"新建文件夹"_qs, WareType);
    // A second object is needed, since reading the first one again would not read its child
    // folders.
    const Ref<TWareFolder> again = Folder(WareType);
    ASSERT_EQ(again->Synchronization(0, nullptr), S_OK);
    // The plain name and number 2 are both taken, in whatever order they were added, so 3 is the
    // first free one.
    EXPECT_EQ(again->ProposeFolderName(), u"新建文件夹(3)"_qs);

    Ui.CancelInput();
    EXPECT_EQ(again->NewFolder(), S_FALSE);
    Ui.AnswerInput(u"刹车"_qs);
    EXPECT_EQ(again->NewFolder(), S_OK);
    EXPECT_EQ(Value(u"select count(1) from EWareFolder where FolderName='刹车';"_qs).ToInt(), 1);
    EXPECT_EQ(Rows(*again).last(), u"刹车"_qs);
    // The two rows added above and 刹车. The new folder joins the list without another read.
    EXPECT_EQ(again->ChildFolders().GetElements()->Count(), 3);
}

TEST_F(TFolderTest, TreesAndCellViewsFollowTheFolderCommands) {
    const Ref<TWareFolder> root = Folder(WareType);
    ASSERT_EQ(root->Synchronization(0, nullptr), S_OK);
    TTreeProbe tree;
    TCellViewProbe cells;
    Supports<IUISilk>(root)->ConnectView(&tree);
    Supports<IUISilk>(root)->ConnectView(&cells);

    // The first child folder brings the folders' layout: the cell view sets its columns up.
    Ui.AnswerInput(u"刹车"_qs);
    ASSERT_EQ(root->NewFolder(), S_OK);
    // The root was empty, layout -1, and now shows folders, layout 1, so the columns must be set
    // up anew. The second folder leaves the layout at 1 and brings a redraw alone.
    EXPECT_EQ(cells.Reloads, 1);
    Ui.AnswerInput(u"滤清器"_qs);
    ASSERT_EQ(root->NewFolder(), S_OK);
    EXPECT_EQ(cells.Reloads, 1);
    // One redraw per new folder, including the first, where the columns were set up as well.
    EXPECT_EQ(cells.Redraws, 2);

    // The new folder's own commands reach the tree through the node it was given.
    auto* child = dynamic_cast<TWareFolder*>(root->ChildFolders().GetElements()->Get(1).get());
    ASSERT_TRUE(child);
    Ui.AnswerInput(u"机滤"_qs);
    ASSERT_EQ(child->Rename(), S_OK);
    Ui.AnswerQuestion(true);
    ASSERT_EQ(child->Delete(false), S_OK);
    // The tree was connected to the root alone. The last two entries show that it also hears the
    // new folder, because it connected itself when it was told of the node.
    EXPECT_EQ(tree.Told, (QStringList{u"配件 + 刹车"_qs, u"配件 + 滤清器"_qs, u"= 机滤"_qs, u"- 机滤"_qs}));

    // The first documents switch the layout again; later ones only redraw.
    auto import = [&](const QString& Name) {
        const Ref<TWare> ware = MakeRef<TWare>();
        ware->Set_AccountBook(Book.get());
        ware->Name = Name;
        ware->SetPathIID(WareType);
        const Ref<IInterfaceList> rows = MakeRef<TInterfaceList>();
        rows->Add(Ref<IInterface>(static_cast<IRow*>(ware.get())));
        return root->ImportInFolder(rows.get(), nullptr);
    };
    // Taken as a base because the rename and the deletion above may have redrawn the view too.
    const int redraws = cells.Redraws;
    ASSERT_EQ(import(u"机油"_qs), S_OK);
    // The first document moves the layout from 1 to 0, the second reload. The next import finds 0
    // already in place.
    EXPECT_EQ(cells.Reloads, 2);
    ASSERT_EQ(import(u"火花塞"_qs), S_OK);
    EXPECT_EQ(cells.Reloads, 2);
    EXPECT_EQ(cells.Redraws, redraws + 2);
}

TEST_F(TFolderTest, DroppedDocumentsMoveUnlessTheyAreThereOrForeign) {
    const TGUID a = AddFolder(u"甲"_qs, WareType);
    const TGUID b = AddFolder(u"乙"_qs, WareType);
    const TGUID here = AddWare(u"已在"_qs, a);
    const TGUID there = AddWare(u"外来"_qs, b);
    // Frequency 9 puts this ware behind 外来, so index 0 of the source's documents below is the one
    // meant to move.
    const TGUID sharedIID = AddWare(u"留下"_qs, b, 9);
    const Ref<TWareFolder> target = ReadFolder(a);
    const Ref<TWareFolder> source = ReadFolder(b);
    // A document of another kind's table, of the IID of a ware of the source folder: it stays
    // where it is, and so does that ware, without a word.
    const Ref<TOtherKind> foreign = MakeRef<TOtherKind>();
    foreign->Set_AccountBook(Book.get());
    foreign->SetUniqueIID(sharedIID);
    foreign->SetPathIID(b);

    const Ref<IInterfaceList> dragged = MakeRef<TInterfaceList>();
    // The three entries are three cases: a ware already in the target, one that has to move, and a
    // foreign document that must be passed over.
    dragged->Add(target->Documents().GetElements()->Get(0));
    dragged->Add(source->Documents().GetElements()->Get(0));
    dragged->Add(Ref<IInterface>(static_cast<IViewElement*>(foreign.get())));
    TInterfaceListMimeData data(dragged);
    EXPECT_EQ(target->DragOver(&data), Qt::MoveAction);
    QMimeData other;
    // Plain mime data carries no element list, so the folder does not offer to take it.
    EXPECT_EQ(target->DragOver(&other), Qt::IgnoreAction);

    EXPECT_EQ(target->DropElements(dragged.get(), nullptr), S_OK);
    EXPECT_EQ(PathOf(there), a);
    EXPECT_EQ(PathOf(here), a);
    // The old time is still there, so no update was written for the ware that was already in the
    // target.
    EXPECT_EQ(Value(Format(u"select count(1) from EWare where IID=%s and ModifiedTime=#2015-07-05 08:00:00#;",
                           {G(here)}))
                  .ToInt(),
              1);
    EXPECT_EQ(foreign->GetPathIID(), b);
    // A move that went by the IID alone would have taken this ware along, since the foreign
    // document carries the same one.
    EXPECT_EQ(PathOf(sharedIID), b);
    EXPECT_TRUE(Ui.Shown.isEmpty());
    // Both folders show the move without being read again: the ware has left one list and joined
    // the other.
    EXPECT_EQ(Rows(*target), (QStringList{u"已在"_qs, u"外来"_qs}));
    EXPECT_EQ(Rows(*source), QStringList{u"留下"_qs});
    EXPECT_EQ(source->Documents().GetElements()->Count(), 1);
}

TEST_F(TFolderTest, SearchReachesEveryLevelOfTheTree) {
    const TGUID a = AddFolder(u"甲"_qs, WareType);
    const TGUID deep = AddFolder(u"甲一"_qs, a);
    AddWare(u"刹车盘"_qs, WareType);
    AddWare(u"滤清器"_qs, a);
    const TGUID pad = AddWare(u"刹车片"_qs, deep);
    const Ref<TWareFolder> root = Folder(WareType);
    // Nothing below the root has been read yet, and this call searches what is loaded and no
    // further. The same call succeeds after the text searches, which read the subtree on their
    // way.
    EXPECT_FALSE(root->FindLoadedByIID(pad));
    EXPECT_EQ(Captions(root->FilterByText(u"刹车"_qs, nullptr).get()), (QStringList{u"刹车盘"_qs, u"刹车片"_qs}));
    // The letters are the pinyin initials of 滤清器, so the search matches those as well as the
    // characters.
    EXPECT_EQ(Captions(root->FilterByText(u"lqq"_qs, nullptr).get()), QStringList{u"滤清器"_qs});
    // Each word of the text must find the document, wherever it stands.
    EXPECT_EQ(Captions(root->FilterByText(u"片 刹车"_qs, nullptr).get()), QStringList{u"刹车片"_qs});
    const Ref<IInterface> found = root->FindLoadedByIID(pad);
    ASSERT_TRUE(found);
    // The same object must come back, and not a second copy of the document.
    EXPECT_EQ(root->FindByIID(pad, nullptr).get(), found.get());
    EXPECT_FALSE(root->FindByIID(CreateRandomGUID(), nullptr));
}

TEST_F(TFolderTest, SortAndSumOverTheShownRows) {
    AddFolder(u"夹"_qs, WareType);
    AddWare(u"b"_qs, WareType, 0, 2.5);
    AddWare(QString(), WareType, 1, 1);
    AddWare(u"a"_qs, WareType, 2, 4);
    const Ref<TWareFolder> root = Folder(WareType);
    ASSERT_EQ(root->Synchronization(0, nullptr), S_OK);
    Variant sum;
    EXPECT_FALSE(root->SumColumn(1, sum, nullptr));
    // 2.5 + 1 + 4; the folder among the rows adds nothing.
    EXPECT_DOUBLE_EQ(sum.ToDouble(), 7.5);
    TCellsetFilterData filter;
    filter.ColumnIndex = 1;
    ParseCellsetFilter(u">2"_qs, ecsNumber, filter);
    // Of the prices 2.5, 1 and 4 the first and last pass, in the order shown. The folder has no
    // price and stays out.
    EXPECT_EQ(Captions(root->FilterByCellValue(filter, nullptr).get()), (QStringList{u"b"_qs, u"a"_qs}));
    // As a list: its rows, its condition and the folder it came from.
    const Ref<ICollection> found = Supports<ICollection>(root->FilterCollection(filter, nullptr, nullptr));
    ASSERT_TRUE(found);
    EXPECT_EQ(Captions(found->Get_Elements().get()), (QStringList{u"b"_qs, u"a"_qs}));
    EXPECT_EQ(found->Hint(), u">2"_qs);
    EXPECT_EQ(found->Caption(), root->Caption() + u"(筛选)"_qs);

    // After a sort the folder no longer stands first by right but takes its place by name among
    // the documents.
    struct {
        bool Descending;
        QStringList Order;
    } cases[] = {
        {false, {QString(), u"a"_qs, u"b"_qs, u"夹"_qs}},
        {true, {u"夹"_qs, u"b"_qs, u"a"_qs, QString()}}, // an empty text last
    };
    for (const auto& c : cases) {
        EXPECT_EQ(root->Sort({0}, c.Descending, nullptr), S_OK);
        EXPECT_EQ(Rows(*root), c.Order);
    }
    // The shown order is saved as each document's position; a re-read keeps it.
    EXPECT_EQ(root->NativeSetChildSequence(true, nullptr), S_OK);
    EXPECT_EQ(Value(u"select Frequency from EWare where WareName='a';"_qs).ToInt(), 2);
    ASSERT_EQ(root->Synchronization(0, nullptr), S_OK);
    // The wares were added in the order b, empty, a. The documents are read from the book again
    // here, so b, a, empty comes from the saved positions.
    EXPECT_EQ(Rows(*root), (QStringList{u"夹"_qs, u"b"_qs, u"a"_qs, QString()}));
}

// The folder as its view shows it: a cellset over the visible columns of the layout shown,
// with header sorts, sums and filters reading the right absolute column, and the tree faces.
TEST_F(TFolderTest, TheCombinedTableIsACellsetOverTheShownLayout) {
    const TGUID sub = AddFolder(u"夹"_qs, WareType);
    AddFolder(u"孙"_qs, sub);
    AddWare(u"b"_qs, WareType, 0, 2.5);
    AddWare(u"a"_qs, WareType, 1, 4);
    const Ref<TWareFolder> root = Folder(WareType);
    ASSERT_EQ(root->Synchronization(0, nullptr), S_OK);
    const Ref<ICellSet> cells = root->Data().AsInterface<ICellSet>();
    ASSERT_TRUE(cells);
    // The cellset must be one object whichever way it is reached; settings such as hidden columns
    // would otherwise differ between the two.
    EXPECT_EQ(Supports<ICellSet>(static_cast<IPathFolder*>(root.get())).get(), cells.get());
    const Ref<IColumnsAble> columns = cells->GetColumnsAble();
    // Called before the visible columns are counted or hidden, since the visible indexes below
    // refer to this set-up.
    columns->IniTCellColumns();
    ASSERT_EQ(columns->Get_VisibleCount(), 2);
    EXPECT_EQ(columns->Get_VisibleCaption(1), u"进价"_qs);
    EXPECT_EQ(cells->CellSet_Get_CellValue(0, 0).ToString(), u"夹"_qs);
    // Row 1 is the ware b, because the folder takes row 0, and column 1 is its price.
    EXPECT_EQ(cells->CellSet_Get_CellValue(1, 1).ToDouble(), 2.5);

    // With the name hidden, visible column 0 is the price for sums, header sorts and filters.
    columns->Set_ColumnVisible(0, false);
    Variant sum;
    EXPECT_EQ(cells->GetFunc()->Evaluate(0, 0, sum, nullptr), S_OK);
    // 2.5 + 4. Visible column 0 now stands for absolute column 1; taken as an absolute index it
    // would be the names.
    EXPECT_DOUBLE_EQ(sum.ToDouble(), 6.5);
    columns->SetVisibleSortIndex(0);
    columns->SetVisibleSortIndex(0); // a second click: descending
    EXPECT_EQ(cells->GetFunc()->SortBySortColumn(nullptr), S_OK);
    // By price, descending: 4, then 2.5, then the folder, which has none.
    EXPECT_EQ(Rows(*root), (QStringList{u"a"_qs, u"b"_qs, u"夹"_qs}));
    TCellsetFilterData filter;
    // Again a visible index, unlike the filter given directly to the folder in the test before,
    // where 1 was the absolute column.
    filter.ColumnIndex = 0;
    ParseCellsetFilter(u">3"_qs, ecsNumber, filter);
    Ref<IInterface> found;
    EXPECT_EQ(cells->GetFunc()->Execute(filter, nullptr, found), S_OK);
    const Ref<ICollection> list = Supports<ICollection>(found);
    ASSERT_TRUE(list);
    EXPECT_EQ(Captions(list->Get_Elements().get()), QStringList{u"a"_qs});

    // A folder with only child folders shows one name column; its menu for a print page
    // holds that column.
    const Ref<TWareFolder> folder = Folder(sub);
    ASSERT_EQ(folder->Synchronization(0, nullptr), S_OK);
    const Ref<ICellSet> folderCells = folder->Data().AsInterface<ICellSet>();
    const Ref<IColumnsAble> folderColumns = folderCells->GetColumnsAble();
    folderColumns->IniTCellColumns();
    EXPECT_EQ(folderColumns->Get_VisibleCount(), 1);
    EXPECT_EQ(folderColumns->Get_VisibleCaption(0), u"名称"_qs);
    EXPECT_EQ(folderCells->CellSet_Get_CellValue(0, 0).ToString(), u"孙"_qs);
    QList<QAction*> items;
    ASSERT_EQ(folder->InitContextMenu(items, PaperViewUIGUID), S_OK);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), u"显示列"_qs);
    ASSERT_TRUE(items[0]->menu());
    EXPECT_EQ(items[0]->menu()->actions().value(0)->text(), u"名称"_qs);
    // The actions belong to the caller once the menu has been filled, so the test deletes them.
    qDeleteAll(items);

    // The tree faces: child folders and their read, the parent, the two child lists.
    const Ref<ISimpleFolder> node = Supports<ISimpleFolder>(static_cast<IPathFolder*>(root.get()));
    ASSERT_TRUE(node);
    EXPECT_EQ(Captions(node->Folders().get()), QStringList{u"夹"_qs});
    const Ref<IFolder> tree = Supports<IFolder>(static_cast<IPathFolder*>(folder.get()));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->Get_ParentFolder()->IID(), WareType);
    // The root is the end of the chain and answers null, where its child answers with the root.
    EXPECT_FALSE(Supports<IFolder>(static_cast<IPathFolder*>(root.get()))->Get_ParentFolder());
    EXPECT_EQ(Captions(tree->Get_ChildFolders()->Get_Elements().get()), QStringList{u"孙"_qs});
    EXPECT_EQ(tree->Get_ChildDocuments()->Get_Elements()->Count(), 0);
}

// Cells that cannot be compared answer by their text alone, which is no strict order; the sort
// still ends within the rows, and a stop leaves every row once.
TEST_F(TFolderTest, SortEndsWithinTheRowsAndStops) {
    // Numbers divisible by 3 become names and the rest stay empty: 14 named rows and 26 empty
    // ones, so the sort meets many equal texts.
    for (int i = 0; i < 40; ++i)
        AddWare(i % 3 ? QString() : QString::number(i), WareType, i);
    const Ref<TWareFolder> root = Folder(WareType);
    ASSERT_EQ(root->Synchronization(0, nullptr), S_OK);
    // Both sides are put in text order before they are compared, so the test asks whether a row
    // was lost or doubled and says nothing of the order reached.
    QStringList before = Rows(*root);
    std::sort(before.begin(), before.end());

    // The slot is shared beyond this test, so it must be set back to null before the test ends.
    CellValueCompareSlot() = [](const Variant&, const Variant&, bool& Comparable) {
        Comparable = false;
        return 0;
    };
    for (bool descending : {false, true}) {
        EXPECT_EQ(root->Sort({0}, descending, nullptr), S_OK);
        QStringList after = Rows(*root);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
    }

    // A slow comparison reaches the stop question; the user stops.
    CellValueCompareSlot() = [](const Variant& A, const Variant& B, bool& Comparable) {
        // Sorting 40 rows takes at least 39 comparisons. At 15 ms each a full sort would last more
        // than half a second, which gives the callback time to be asked.
        QThread::msleep(15);
        Comparable = true;
        // Equal texts answer 1 whichever way round they are given, so this is no strict order
        // either.
        return QString::compare(A.ToString(), B.ToString()) < 0 ? -1 : 1;
    };
    const Ref<TRecordingTaskCB> callback = MakeRef<TRecordingTaskCB>();
    callback->StopWhen = [] { return true; };
    // S_FALSE tells a stop by the user from a finished sort.
    EXPECT_EQ(root->Sort({0}, false, callback.get()), S_FALSE);
    CellValueCompareSlot() = nullptr;
    QStringList after = Rows(*root);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

TEST_F(TFolderTest, ImportAddsTheSavedRowsAndNamesTheFailedOne) {
    const TGUID a = AddFolder(u"甲"_qs, WareType);
    const Ref<TWareFolder> folder = Folder(a);
    ASSERT_EQ(folder->Synchronization(0, nullptr), S_OK);
    const Ref<IInterfaceList> rows = MakeRef<TInterfaceList>();
    // Four rows, four fates: saved, refused by the book, passed over as empty, saved. The good row
    // at the end shows that a failure does not end the import.
    for (const QString& name : {u"机油"_qs, u"!坏行"_qs, QString(), u"火花塞"_qs}) {
        const Ref<TWare> ware = MakeRef<TWare>();
        ware->Set_AccountBook(Book.get());
        ware->Name = name;
        ware->SetPathIID(a);
        rows->Add(Ref<IInterface>(static_cast<IRow*>(ware.get())));
    }
    // A refused row does not turn the result into a failure; it is reported in the box checked
    // below.
    EXPECT_EQ(folder->ImportInFolder(rows.get(), nullptr), S_OK);
    EXPECT_EQ(Rows(*folder), (QStringList{u"机油"_qs, u"火花塞"_qs}));
    EXPECT_EQ(Value(Format(u"select count(1) from EWare where PathIID=%s;", {G(a)})).ToInt(), 2);
    ASSERT_EQ(Ui.ShownOf(TUIKind::Error).size(), 1);
    // Rows are counted from 1 in the list as it was handed over, so the second entry is named as
    // row 2.
    EXPECT_TRUE(Ui.ShownOf(TUIKind::Error)[0].Text.contains(u"第2行 !坏行"_qs));
}

// A folder lists its child folders and documents, which link it back by plain pointer only:
// a counted link back made a cycle that kept the folder, its rows and the book alive. A row
// that outlives its folder holds no link to it and asks the book.
TEST_F(TFolderTest, ChildrenDoNotHoldTheirFolder) {
    const TGUID a = AddFolder(u"甲"_qs, WareType);
    AddFolder(u"乙"_qs, a);
    AddWare(u"刹车片"_qs, a);
    Ref<TWareFolder> folder = Folder(a);
    // Taken before the read and compared after it, so the test depends on no fixed count, just on
    // the children adding nothing to it.
    const int held = folder->RefCount();
    ASSERT_EQ(folder->Synchronization(0, nullptr), S_OK);
    ASSERT_EQ(Rows(*folder), (QStringList{u"乙"_qs, u"刹车片"_qs}));
    EXPECT_EQ(folder->RefCount(), held);
    // Index 0 is the folder 乙 and index 1 the ware. For both the path is that of the folder they
    // lie in, without their own name.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Supports<IInFolderElement>(folder->Get_Elements()->Get(i))->Get_FullPath(), u"配件\\甲"_qs);
    // A counted reference, so the ware outlives the folder that is released below.
    const Ref<TWare> ware(dynamic_cast<TWare*>(folder->Get_Elements()->Get(1).get()));
    ASSERT_TRUE(ware);
    EXPECT_EQ(ware->Get_PathFolder().get(), static_cast<IPathFolder*>(folder.get())) << "the folder that lists it";

    folder = nullptr;
    // The folder must take itself out of the ware's links as it goes, or a plain pointer to a
    // destroyed object would stay behind.
    EXPECT_TRUE(dynamic_cast<TSilkElement*>(Supports<ITeamSilk>(ware).get())->Teams().empty());
    // The path can no longer come from the folder that listed the ware, yet it must be the same as
    // before.
    EXPECT_EQ(ware->Get_FullPath(), u"配件\\甲"_qs);
}

TEST_F(TFolderTest, PathsReachFoldersAndDocumentsBelowTheRoot) {
    const TGUID a = AddFolder(u"甲"_qs, WareType);
    const TGUID ware = AddWare(u"刹车片"_qs, a);
    const Ref<TWareFolder> root = Folder(WareType);
    const Ref<TSynaxManage> manage = MakeRef<TSynaxManage>();
    manage->Set_AccountBook(Book.get());
    manage->RegSyntaxObject(static_cast<ISyntax*>(root.get()), true);

    // The ware lies in 甲 and not directly in the root, and the root has not been read, so the path
    // has to find the document by itself.
    const Ref<IInterface> found = manage->QuerySyntaxObject(Format(u"%s.items[%s]", {WareType.ToString(), ware.ToString()}));
    const Ref<TWare> doc(dynamic_cast<TWare*>(found.get()));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Name, u"刹车片"_qs);
    EXPECT_EQ(doc->Get_FullPath(), u"配件\\甲"_qs);
    const Ref<IElement> folder =
        Supports<IElement>(manage->QuerySyntaxObject(Format(u"%s.FOLDERS[%s]", {WareType.ToString(), a.ToString()})));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->Caption(), u"甲"_qs);
    // The brackets take a GUID. A caption finds nothing, even though a folder of that name exists.
    EXPECT_FALSE(manage->QuerySyntaxObject(WareType.ToString() + u".folders[甲]"_qs));
}

TEST_F(TFolderTest, MenusFollowTheAskingViewAndTheRoot) {
    const Ref<TWareFolder> root = Folder(WareType);
    const Ref<TWareFolder> child = Folder(AddFolder(u"甲"_qs, WareType));
    // Turns a menu into texts, with "-" for a separator, and deletes the actions, which belong to
    // the caller.
    auto texts = [](TDBPathFolder& Folder, const TGUID& UIGUID) {
        QList<QAction*> items;
        Folder.InitContextMenu(items, UIGUID);
        QStringList out;
        for (QAction* item : items) {
            out << (item->isSeparator() ? u"-"_qs : item->text());
            delete item;
        }
        return out;
    };
    // The root is built in and cannot be deleted, so its menu has no such entry, while the child's
    // below has.
    EXPECT_EQ(texts(*root, FolderViewUIGUID),
              (QStringList{u"重命名(&M)"_qs, u"-"_qs, u"新建 文件夹 (&W)"_qs, u"-"_qs, u"属性  (&R)"_qs}));
    EXPECT_EQ(texts(*child, IPriorityListItem::InterfaceIID),
              (QStringList{u"重命名(&M)"_qs, u"删除(&D)"_qs, u"-"_qs, u"属性  (&R)"_qs}));
    // Asked from the cell view, the menu is about the contents: new rows and their saved order,
    // with no renaming or deleting of the folder itself.
    EXPECT_EQ(texts(*child, ICellView::InterfaceIID),
              (QStringList{u"-"_qs, u"新建 配件 (&N)"_qs, u"新建 文件夹 (&W)"_qs, u"-"_qs, u"保存当前顺序(&Q)"_qs}));
}

TEST_F(TFolderTest, BatchImportNeedsItsRightAndItsConvert) {
    // Made directly and not through Convert, which would give a plain TWareFolder without an
    // import convert. The book and the GUID must therefore be set by hand before the row is read.
    const Ref<TImportingFolder> folder = MakeRef<TImportingFolder>();
    folder->Set_AccountBook(Book.get());
    folder->SetUniqueIID(WareType);
    ASSERT_EQ(folder->SQLFolderOP().Synchronization(0, nullptr), S_OK);
    QList<QAction*> items;
    folder->InitContextMenu(items, IPriorityListItem::InterfaceIID);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_NE(items.last()->text(), u"批量数据导入...(&I)"_qs) << "no import wizard yet: not offered";
    qDeleteAll(items);
    items.clear();
    // A filled slot is what makes the menu offer the import. This wizard returns a null list, as
    // if the user had left it.
    BatchImportWizardSlot() = [](IImportConvert*) { return Ref<IInterfaceList>(); };
    folder->InitContextMenu(items, IPriorityListItem::InterfaceIID);
    // Reset at once, before the assertions that could leave the test early with the shared slot
    // still filled.
    BatchImportWizardSlot() = nullptr;
    ASSERT_GE(items.size(), 2);
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());
    EXPECT_EQ(items.last()->text(), u"批量数据导入...(&I)"_qs);
    qDeleteAll(items);

    // Takes away bit 5 alone. The result is the same S_FALSE as for an unfinished wizard, so the
    // warning box is what tells the two apart.
    Book->User->Grant(WareType, AllRights & ~(1 << 5));
    EXPECT_EQ(folder->BatchImportWithPower(), S_FALSE);
    ASSERT_EQ(Ui.Shown.size(), 1);
    EXPECT_EQ(Ui.Shown[0].Kind, TUIKind::Warning);

    // With the right, a wizard the user leaves unfinished imports nothing.
    Book->User->Grant(WareType, AllRights);
    BatchImportWizardSlot() = [](IImportConvert*) { return Ref<IInterfaceList>(); };
    EXPECT_EQ(folder->BatchImportWithPower(), S_FALSE);
    BatchImportWizardSlot() = nullptr;
    EXPECT_EQ(Value(u"select count(1) from EWare;"_qs).ToInt(), 0);
}

// A rename or a move whose statement finds its row gone (another program deleted the folder or
// the document after the program read it) is not done: one box says so, the row is read again
// and, gone, leaves the lists and trees that showed it; nothing shows the new name or place.
TEST_F(TFolderTest, ARenameOfAFolderDeletedMeanwhileSaysSoAndReadsItAgain) {
    const TGUID a = AddFolder(u"甲"_qs, WareType);
    AddFolder(u"乙"_qs, WareType, 1);
    const Ref<TWareFolder> root = Folder(WareType);
    ASSERT_EQ(root->Synchronization(0, nullptr), S_OK);
    // Taken from the root's list, so that the failed rename has a parent from which to remove the
    // folder.
    auto* folder = dynamic_cast<TWareFolder*>(root->ChildFolders().GetElements()->Get(0).get());
    ASSERT_TRUE(folder && folder->IID() == a);
    TTreeProbe tree;
    Supports<IUISilk>(folder)->ConnectView(&tree);

    // A second connection to the same file plays the other program; the objects read above know
    // nothing of the deletion.
    ASSERT_EQ(File.Open()->Get_SqlDataConn()->ExecuteBatchSql(Format(u"delete from EWareFolder where IID=%s;", {G(a)})), S_OK);
    Ui.AnswerInput(u"丙"_qs);
    EXPECT_EQ(folder->Rename(), E_FAIL);
    ASSERT_EQ(Ui.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_EQ(Ui.ShownOf(TUIKind::Error)[0].Caption, u"重命名中断"_qs);
    EXPECT_EQ(Ui.ShownOf(TUIKind::Error)[0].Text, u"甲在此期间已被更改或删除,重命名未完成,已重新读取"_qs);
    // No "= 丙" comes before the removal: the new caption must not reach the tree until the
    // statement has found its row.
    EXPECT_EQ(tree.Told, QStringList{u"- 甲"_qs});
    EXPECT_EQ(Rows(*root), QStringList{u"乙"_qs});
    EXPECT_EQ(Value(u"select count(1) from EWareFolder where FolderName='丙';"_qs).ToInt(), 0);
}

// Two documents dragged into another folder, one of them deleted meanwhile: the other moves.
TEST_F(TFolderTest, AMoveOfADocumentDeletedMeanwhileSaysSoAndReadsItAgain) {
    const TGUID a = AddFolder(u"甲"_qs, WareType);
    const TGUID b = AddFolder(u"乙"_qs, WareType);
    // Frequencies 0 and 1 fix the order, so the ware deleted below is the first one dragged and
    // the good one comes after the failure.
    const TGUID gone = AddWare(u"机油"_qs, b, 0);
    const TGUID kept = AddWare(u"火花塞"_qs, b, 1);
    const Ref<TWareFolder> target = ReadFolder(a);
    const Ref<TWareFolder> source = ReadFolder(b);
    // A list of its own: the drop changes the source's list, and the entries must stay alive for
    // the checks afterwards.
    const Ref<IInterfaceList> dragged = MakeRef<TInterfaceList>();
    for (int i = 0; i < source->Documents().GetElements()->Count(); ++i)
        dragged->Add(source->Documents().GetElements()->Get(i));
    ASSERT_EQ(Captions(dragged.get()), (QStringList{u"机油"_qs, u"火花塞"_qs}));

    ASSERT_EQ(File.Open()->Get_SqlDataConn()->ExecuteBatchSql(Format(u"delete from EWare where IID=%s;", {G(gone)})), S_OK);
    // One document that could not be moved makes the result E_FAIL, although the other one did
    // move.
    EXPECT_EQ(target->DropElements(dragged.get(), nullptr), E_FAIL);
    ASSERT_EQ(Ui.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_EQ(Ui.ShownOf(TUIKind::Error)[0].Caption, u"移动中断"_qs);
    EXPECT_EQ(Ui.ShownOf(TUIKind::Error)[0].Text, u"机油在此期间已被更改或删除,移动未完成,已重新读取"_qs);
    EXPECT_EQ(PathOf(kept), a);
    // The object of the deleted ware is still held by the dragged list and must keep its old
    // place.
    EXPECT_EQ(Supports<IPathElement>(dragged->Get(0))->GetPathIID(), b);
    EXPECT_EQ(Rows(*target), QStringList{u"火花塞"_qs});
    EXPECT_TRUE(Rows(*source).isEmpty());
}

// A rename or a move that the book refuses says so in its box, and shows nothing new.
TEST_F(TFolderTest, ANewFolderARenameOrAMoveTheBookRefusesSaysSo) {
    const TGUID a = AddFolder(u"甲"_qs, WareType);
    const TGUID b = AddFolder(u"乙"_qs, WareType);
    const TGUID ware = AddWare(u"机油"_qs, b);
    const Ref<TWareFolder> target = Folder(a);
    const Ref<TWareFolder> source = ReadFolder(b);
    {
        // Lasts to the end of this block, so the commands tested below run with it gone.
        const TUnobserved setUp; // no statement of the program
        // The row is still there, but the trigger aborts the update. The error is therefore a
        // failed write, with another text than that for a row deleted meanwhile.
        Run(u"create trigger NoRename before update on EWareFolder begin select raise(abort,'refused'); end;"_qs);
        Run(u"create trigger NoMove before update on EWare begin select raise(abort,'refused'); end;"_qs);
        Run(u"create trigger NoNewFolder before insert on EWareFolder begin select raise(abort,'refused'); end;"_qs);
    }

    Ui.AnswerInput(u"丙"_qs);
    EXPECT_EQ(target->Rename(), E_FAIL);
    EXPECT_EQ(target->Caption(), u"甲"_qs);
    const Ref<IInterfaceList> dragged = MakeRef<TInterfaceList>();
    dragged->Add(source->Documents().GetElements()->Get(0));
    EXPECT_EQ(target->DropElements(dragged.get(), nullptr), E_FAIL);
    EXPECT_EQ(PathOf(ware), b);
    // The source's shown rows must still match the table: the ware has not left it.
    EXPECT_EQ(Rows(*source), QStringList{u"机油"_qs});
    Ui.AnswerInput(u"丁"_qs);
    EXPECT_EQ(target->NewFolder(), E_FAIL);
    EXPECT_EQ(target->ChildFolders().GetElements()->Count(), 0);
    const auto errors = Ui.ShownOf(TUIKind::Error);
    // One box per command, in the order they ran: rename, move, new folder.
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0].Caption, u"重命名中断"_qs);
    // Compares the beginning alone; the wording that follows the fixed part is left open.
    EXPECT_TRUE(errors[0].Text.startsWith(u"账套写入失败,重命名未完成,未作任何改动"_qs)) << errors[0].Text.toStdString();
    EXPECT_EQ(errors[1].Caption, u"移动中断"_qs);
    EXPECT_TRUE(errors[1].Text.startsWith(u"账套写入失败,移动未完成,未作任何改动"_qs)) << errors[1].Text.toStdString();
    EXPECT_EQ(errors[2].Caption, u"新建文件夹中断"_qs);
    EXPECT_TRUE(errors[2].Text.startsWith(u"账套写入失败,新建文件夹未完成,未作任何改动"_qs)) << errors[2].Text.toStdString();
}

} // namespace kv::test
