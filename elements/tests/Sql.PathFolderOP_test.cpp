// The folder operators over a folder known only by its SQL view, on a real book: the own row
// read through the view's statement, the two child lists read, reused and counted through it,
// and the parent reached through the folder.
#include "elements/Sql.PathFolderOP.h"
#include "elements/Sql.DbAtomBeElement.h"
#include "elements/tests/TestBook.h"
#include "elements/tests/TestCellset.h"

#include "core/tests/TestApp.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// A folder that is nothing but its SQL view over the ware folder and ware tables.
class TSqlFolderStub : public TSimpleDbELement, public virtual ISqlPathFolder {
public:
    // Each statement below that filters by this key is built anew on every call, so changing it
    // turns the same stub into another folder, as the end of the test does.
    TGUID Key;
    QString Name;

    TGUID IID() override { return Key; }
    QString Caption() override { return Name; }
    QString Hint() override { return Name; }
    QString TypeName() override { return u"文件夹"_qs; }
    Ref<IAccountBookSyntax> GetAccountBookSyntax() override { return TSimpleDbELement::GetAccountBookSyntax(); }
    QString InsertSQL() override { return {}; }
    // LoadVArry reads by position, so FolderName must stay the third column.
    QString ReadSql() override {
        return Format(u"select IID,PathIID,FolderName from EWareFolder where IID=%s;", {G(Key)});
    }
    QString DeleteSql() override { return {}; }
    QString RenameSql(const QString&) override { return {}; }
    QString NewChildFolderSQL(const TGUID&, const QString&) override { return {}; }
    HRESULT LoadVArry(const QList<Variant>& ArrList) override {
        Name = ArrList.value(2).ToString();
        return S_OK;
    }
    QString Get_FolderName() override { return Name; }
    void Set_FolderName(const QString& Value) override { Name = Value; }
    TGUID GetBtypeIID() override { return GUID_NULL; }
    // Documents and folders can share Row because both child statements select the IID first and
    // the name second.
    Ref<IInterface> D_VarArryToElement(const QList<Variant>& ArrList) override { return Row(ArrList); }
    Ref<IInterface> D_IIDToElement(const TGUID&) override { return {}; }
    QString EnabledChildDocumentCountSql() override {
        return Format(u"select count(1) from EWare where PathIID=%s;", {G(Key)});
    }
    // The test's expected order rests on this sorting: 前 (U+524D) comes before 后 (U+540E), as 片
    // (U+7247) does before 盘 (U+76D8) among the folders.
    QString ChildDocumentsSql() override {
        return Format(u"select IID,WareName from EWare where PathIID=%s order by WareName;", {G(Key)});
    }
    QString Get_DocName() override { return u"配件"_qs; }
    Ref<IInterface> F_VarArryToElement(const QList<Variant>& ArrList) override { return Row(ArrList); }
    Ref<IPathFolder> F_IIDToElement(const TGUID&) override { return {}; }
    QString ChildFoldersSql() override {
        return Format(u"select IID,FolderName from EWareFolder where PathIID=%s order by FolderName;", {G(Key)});
    }
    QString Get_FolderKind() override { return u"文件夹"_qs; }

private:
    // Column 0 becomes the identity of the row and column 1 its single cell. An IID that does not
    // parse gives GUID_NULL instead of an error.
    static Ref<IInterface> Row(const QList<Variant>& ArrList) {
        const Ref<TCellRow> row = MakeRef<TCellRow>(QList<Variant>{ArrList.value(1)});
        row->SetUniqueIID(TGUID::TryParse(ArrList.value(0).ToString()).value_or(GUID_NULL));
        return Ref<IInterface>(static_cast<IPriorityListItem*>(row.get()));
    }
};

// Values(0) is the name, the one cell Row keeps. The names stay in list order, so the comparisons
// check the sorting too.
QStringList Names(IInterfaceList* List) {
    QStringList names;
    for (int i = 0; i < List->Count(); ++i)
        names << Supports<IPriorityListItem>(List->Get(i))->Values(0).ToString();
    return names;
}

} // namespace

TEST(TSQLPathFolderOP, ReadsTheRowAndBothListsThroughTheSqlView) {
    TTestApp app;
    const Ref<TTestBook> book = TTestBook::Open(u":memory:"_qs);
    const Ref<ISqlDataConn> conn = book->Get_SqlDataConn();
    const TGUID key = CreateRandomGUID();
    const TGUID parent = CreateRandomGUID();
    // The first row is the folder itself; 盘 and 片 carry its key as PathIID. 盘 is inserted first,
    // so the expected order 片, 盘 comes from the statement and not from the inserts.
    ASSERT_EQ(conn->ExecuteBatchSql(Format(
                  u"insert into EWareFolder(IID,PathIID,FolderName) values (%s,%s,'刹车');\r\r\n"
                  u"insert into EWareFolder(IID,PathIID,FolderName) values (%s,%s,'盘');\r\r\n"
                  u"insert into EWareFolder(IID,PathIID,FolderName) values (%s,%s,'片');\r\r\n"
                  u"insert into EWare(IID,PathIID,Status,WareName) values (%s,%s,0,'前片');",
                  {G(key), G(parent), G(CreateRandomGUID()), G(key), G(CreateRandomGUID()), G(key),
                   G(CreateRandomGUID()), G(key)})),
              S_OK);
    const Ref<TSqlFolderStub> folder = MakeRef<TSqlFolderStub>();
    folder->Set_AccountBook(book.get());
    folder->Key = key;
    // The operator is given a plain pointer; folder is declared before it and so is destroyed
    // after it.
    TSQLPathFolderOP op(folder.get());

    // S_FALSE is a success code too, so the exact value is compared: SUCCEEDED would not tell this
    // answer from the S_OK of the read below.
    EXPECT_EQ(op.Synchronization(1, nullptr), S_FALSE);
    ASSERT_EQ(op.Synchronization(0, nullptr), S_OK);
    // The stub started with an empty name; this one came from the row through ReadSql and
    // LoadVArry.
    EXPECT_EQ(op.Caption(), u"刹车"_qs);
    EXPECT_EQ(op.Get_Synstatus(), 1);
    EXPECT_FALSE(op.Get_ParentFolder()); // no IPathFolder behind the view

    const Ref<IFolderChildCollection> folders = op.Get_ChildFolders();
    const Ref<IFolderChildCollection> documents = op.Get_ChildDocuments();
    EXPECT_EQ(folders->TypeName(), u"文件夹"_qs);
    EXPECT_EQ(documents->TypeName(), u"内容"_qs);
    EXPECT_EQ(op.ChildDocuments().ElementType(), u"配件"_qs);
    ASSERT_EQ(folders->GetSynchronizationAble()->Synchronization(0, nullptr), S_OK);
    ASSERT_EQ(documents->GetSynchronizationAble()->Synchronization(0, nullptr), S_OK);
    EXPECT_EQ(Names(folders->Get_Elements().get()), (QStringList{u"片"_qs, u"盘"_qs}));
    EXPECT_EQ(Names(documents->Get_Elements().get()), (QStringList{u"前片"_qs}));

    // A re-read keeps the element objects of the rows it read before.
    const Ref<IInterface> first = documents->Get_Elements()->Get(0);
    ASSERT_EQ(conn->ExecuteBatchSql(Format(u"insert into EWare(IID,PathIID,Status,WareName) values (%s,%s,0,'后片');",
                                           {G(CreateRandomGUID()), G(key)})),
              S_OK);
    ASSERT_EQ(documents->GetSynchronizationAble()->Synchronization(0, nullptr), S_OK);
    EXPECT_EQ(Names(documents->Get_Elements().get()), (QStringList{u"前片"_qs, u"后片"_qs}));
    // The reference in first keeps the old object alive, so its address cannot be given to a new
    // one; equal pointers therefore mean the same element.
    EXPECT_EQ(documents->Get_Elements()->Get(0).get(), first.get());

    // A folder whose row is gone reads nothing and keeps its state.
    folder->Key = CreateRandomGUID();
    // The state is still 1 from the first read. Setting it to 0 lets the last check show that a
    // read without a row does not raise it to 1 again.
    op.Set_SynStatus(0);
    EXPECT_EQ(op.Synchronization(0, nullptr), S_FALSE);
    EXPECT_EQ(op.Get_Synstatus(), 0);
}

} // namespace kv::test
