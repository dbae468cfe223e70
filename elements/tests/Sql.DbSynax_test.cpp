// Element paths on a real book: a table of path texts and what they name (vouchers through
// their kind, base data through a folder), the pooled voucher lookup, activation and the
// first registration, and the list of resolved objects.
#include "elements/Sql.DbSynax.h"

#include "TestVoucher.h"
#include "core/uCommClass.h"
#include "elements/Sql.DbConvert.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// A voucher kind as paths reach it: "items[<IID>]" through the kind's convert, each voucher
// read once and then kept.
class TInStoreKind : public TDBElement, public virtual ISyntax {
public:
    // The IID is the type's own and not random, because the first part of a path is matched
    // against the IID of a registered object.
    TInStoreKind() { SetUniqueIID(InStoreTypeIID); }
    int Reads = 0;

    Ref<IInterface> GetAttrbute(const QString& Synax) override {
        // Any part other than "items" gets a null answer, which makes the whole path name nothing.
        if (!SyntaxPartNames(Synax, u"items"_qs)) return {};
        // The function passed in runs when the pool has no voucher for the key, so Reads counts
        // reads from the book and not lookups. A null result isn't kept, and the same key runs it
        // again.
        return QueryPooledItem(FPool.get(), SyntaxPartKey(Synax), [this](const TGUID& IID) {
            ++Reads;
            // The kind gets its book from the manager after it was constructed, so the convert is
            // given the book at the time of the read and not in the constructor.
            FConvert->Set_AccountBook(Get_AccountBook().get());
            return FConvert->QueryVoucher(IID);
        });
    }
    uint32_t Get_LastTouchTickCount() override { return 0; }

private:
    Ref<TBuffPool> FPool = MakeRef<TBuffPool>();
    Ref<TDbVoucherConvert<TTestInStore>> FConvert = MakeRef<TDbVoucherConvert<TTestInStore>>();
};

// A base-data document, made anew for every lookup.
class TFakeDoc : public TUniqueElement {
public:
    explicit TFakeDoc(const TGUID& IID) { SetUniqueIID(IID); }
};

// A folder of base data: "items[<IID>]" makes a new document of one it holds, "folders[<IID>]"
// answers a child folder.
class TFakeFolder : public TUniqueElement, public virtual ISyntax {
public:
    explicit TFakeFolder(const TGUID& IID) { SetUniqueIID(IID); }
    // Just the keys are held. A document lives as long as its caller holds it, which is why two
    // lookups give two objects.
    QList<TGUID> Docs;
    Ref<TFakeFolder> Child;

    Ref<IInterface> GetAttrbute(const QString& Synax) override {
        const TGUID key = SyntaxPartKey(Synax);
        if (SyntaxPartNames(Synax, u"items"_qs))
            return Docs.contains(key) ? Ref<IInterface>(MakeRef<TFakeDoc>(key)) : Ref<IInterface>();
        // Child is tested before its IID is read, since a folder without a child, such as the
        // child folder here, leaves it null.
        if (SyntaxPartNames(Synax, u"folders"_qs) && Child && Child->IID() == key) return Child;
        return {};
    }
    uint32_t Get_LastTouchTickCount() override { return 0; }
};

const TGUID WareTypeIID = TGUID::FromLiteral("{48B807E9-0000-4248-8695-CB0E620BCA8D}");
const TGUID ChildFolderIID = TGUID::FromLiteral("{0F1E2D3C-0000-4000-8000-000000000001}");
const TGUID WareIID = TGUID::FromLiteral("{0F1E2D3C-0000-4000-8000-000000000002}");

// Members are built in the order they are declared: the file, the opened book, the manager and its
// objects, then the voucher, which is inserted through Program.Conn. Moving Voucher above Program
// would use a connection not yet made. Destruction runs backwards, so the manager and kinds let go
// of the book before it and the file go.
struct TSynaxTest : ::testing::Test {
    TVoucherFile File;
    TVoucherFile::TOpened Program = File.Open();
    Ref<TSynaxManage> Manage = MakeRef<TSynaxManage>();
    Ref<TInStoreKind> Kind = MakeRef<TInStoreKind>();
    Ref<TFakeFolder> Wares = MakeRef<TFakeFolder>(WareTypeIID);
    TGUID Voucher = AddInStore(*Program.Conn, u"201507-001"_qs, 0);

    void SetUp() override {
        // The book is set before the registrations, so that activating Kind can pass it on; a test
        // below checks that Kind received it.
        Manage->Set_AccountBook(Program.Book.get());
        Wares->Child = MakeRef<TFakeFolder>(ChildFolderIID);
        // The ware is put in the child folder alone, so asking Wares itself for "items" with the
        // same key finds nothing.
        Wares->Child->Docs << WareIID;
        Manage->RegSyntaxObject(static_cast<ISyntax*>(Kind.get()), true);
        Manage->RegSyntaxObject(static_cast<ISyntax*>(Wares.get()), true);
    }

    // What the path named, as a short text.
    QString Resolve(const QString& Path) {
        const Ref<IInterface> found = Manage->QuerySyntaxObject(Path);
        if (!found) return u"nothing"_qs;
        // The kind is recognised by address, compared through ISyntax as it was registered. A
        // different object of the same class would therefore not be reported as "kind".
        if (found.get() == static_cast<IInterface*>(static_cast<ISyntax*>(Kind.get()))) return u"kind"_qs;
        if (auto* v = dynamic_cast<TTestInStore*>(found.get())) return u"voucher "_qs + v->GetSN();
        if (auto* d = dynamic_cast<TFakeDoc*>(found.get()))
            return d->IID() == WareIID ? u"ware"_qs : u"doc"_qs;
        if (auto* f = dynamic_cast<TFakeFolder*>(found.get()))
            return f->IID() == ChildFolderIID ? u"child folder"_qs : u"wares"_qs;
        // The start of all paths has no class the test knows, so it is recognised by the interface
        // it supports, after the concrete types were ruled out.
        if (Supports<ITopSyntax>(found)) return u"top"_qs;
        return u"other"_qs;
    }
};

} // namespace

TEST_F(TSynaxTest, PathTextsAndWhatTheyName) {
    const QString kind = InStoreTypeIID.ToString();
    const QString v = Voucher.ToString();
    const QString wares = WareTypeIID.ToString();
    // Each part is asked of the object the part before it named. For base data, the type IID gives
    // Wares, "folders" gives its Child, and "items" on that child gives a new TFakeDoc, reported
    // as "ware". A null answer on the way ends in "nothing", as does a further part after a
    // voucher.
    const struct {
        const char* name;
        QString path;
        QString expected;
    } rows[] = {
        {"voucher by its kind", kind + u".items["_qs + v + u"]"_qs, u"voucher 201507-001"_qs},
        {"case and spaces ignored", u"  "_qs + kind.toLower() + u" . ITEMS[ "_qs + v.toLower() + u" ] "_qs,
         u"voucher 201507-001"_qs},
        {"a line break separates", kind + u"\r\nitems["_qs + v + u"]"_qs, u"voucher 201507-001"_qs},
        {"the kind itself", kind, u"kind"_qs},
        {"empty path is the start", QString(), u"top"_qs},
        {"no voucher of that IID", kind + u".items["_qs + CreateRandomGUID().ToString() + u"]"_qs, u"nothing"_qs},
        {"key that is no GUID", kind + u".items[201507-001]"_qs, u"nothing"_qs},
        {"part the kind does not answer", kind + u".folders["_qs + v + u"]"_qs, u"nothing"_qs},
        {"unknown kind", CreateRandomGUID().ToString() + u".items["_qs + v + u"]"_qs, u"nothing"_qs},
        {"first part no GUID", u"入库单.items["_qs + v + u"]"_qs, u"nothing"_qs},
        {"a part after an element", kind + u".items["_qs + v + u"].items["_qs + v + u"]"_qs, u"nothing"_qs},
        {"base data through its folder",
         wares + u".folders["_qs + ChildFolderIID.ToString() + u"].items["_qs + WareIID.ToString() + u"]"_qs, u"ware"_qs},
        {"child folder", wares + u".folders["_qs + ChildFolderIID.ToString() + u"]"_qs, u"child folder"_qs},
        {"document not in that folder", wares + u".items["_qs + WareIID.ToString() + u"]"_qs, u"nothing"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Resolve(row.path), row.expected);
    }
}

TEST_F(TSynaxTest, VoucherIsReadOnceAndBaseDataAnewEachTime) {
    const QString path = InStoreTypeIID.ToString() + u".items["_qs + Voucher.ToString() + u"]"_qs;
    const Ref<IInterface> first = Manage->QuerySyntaxObject(path);
    ASSERT_TRUE(first);
    // The lower-case path gives the same object, since the pool is keyed by the parsed GUID and
    // not by the text of the path.
    EXPECT_EQ(Manage->QuerySyntaxObject(path.toLower()), first);
    EXPECT_EQ(Kind->Reads, 1);
    // A voucher that cannot be read is not kept: the next lookup reads again.
    const QString missing = InStoreTypeIID.ToString() + u".items["_qs + CreateRandomGUID().ToString() + u"]"_qs;
    EXPECT_FALSE(Manage->QuerySyntaxObject(missing));
    EXPECT_FALSE(Manage->QuerySyntaxObject(missing));
    // One read for the voucher found and two for the missing one: 1 + 2 = 3. Had the miss been
    // kept, the count would be 2.
    EXPECT_EQ(Kind->Reads, 3);

    const QString ware =
        WareTypeIID.ToString() + u".folders["_qs + ChildFolderIID.ToString() + u"].items["_qs + WareIID.ToString() + u"]"_qs;
    const Ref<IInterface> a = Manage->QuerySyntaxObject(ware);
    ASSERT_TRUE(a);
    // The first document is still held in a, so the second can't be placed at its address and the
    // comparison really tells two objects apart.
    EXPECT_NE(Manage->QuerySyntaxObject(ware), a);
}

TEST_F(TSynaxTest, ActivationFirstRegistrationAndTheResolvedList) {
    const QString kind = InStoreTypeIID.ToString();
    // The active kind got the manager's account book.
    EXPECT_EQ(Kind->Get_AccountBook(), Ref<ISqlAccountBookElement>(Program.Book));

    // A second object with the IID of an active one stays out of the top level.
    const Ref<TInStoreKind> second = MakeRef<TInStoreKind>();
    // Being kept out is not an error: the call returns S_OK, while the count stays at 2, Kind and
    // Wares, and the path still gives the first object.
    EXPECT_EQ(Manage->RegSyntaxObject(static_cast<ISyntax*>(second.get()), true), S_OK);
    EXPECT_EQ(Manage->Get_TopSyntaxObjects()->Count(), 2);
    EXPECT_EQ(Resolve(kind), u"kind"_qs);

    // Switching off takes the kind out of the top level, leaving Wares alone, but the manager
    // still knows it and can switch it on again by its IID.
    EXPECT_EQ(Manage->ActiveSyntaxObject(InStoreTypeIID, false), S_OK);
    EXPECT_EQ(Resolve(kind), u"nothing"_qs);
    EXPECT_EQ(Manage->Get_TopSyntaxObjects()->Count(), 1);
    // S_FALSE says that nothing changed, here because the kind is already off, and below because
    // no object with that IID was registered.
    EXPECT_EQ(Manage->ActiveSyntaxObject(InStoreTypeIID, false), S_FALSE);
    EXPECT_EQ(Manage->ActiveSyntaxObject(InStoreTypeIID, true), S_OK);
    EXPECT_EQ(Resolve(kind), u"kind"_qs);
    EXPECT_EQ(Manage->ActiveSyntaxObject(CreateRandomGUID(), true), S_FALSE);

    // Every resolution that names something is listed, the same path twice as well.
    const int before = Manage->Get_SyntaxObjectList()->Count();
    Resolve(kind);
    Resolve(kind);
    // This path names nothing and adds no entry, so three calls raise the count by two.
    Resolve(CreateRandomGUID().ToString());
    EXPECT_EQ(Manage->Get_SyntaxObjectList()->Count(), before + 2);

    Manage->Clear();
    EXPECT_EQ(Manage->Get_TopSyntaxObjects()->Count(), 0);
    EXPECT_EQ(Manage->Get_SyntaxObjectList()->Count(), 0);
    // Clear forgets the registrations as well as the lists: the same call returned S_OK after a
    // mere switching off, and now finds no object.
    EXPECT_EQ(Manage->ActiveSyntaxObject(InStoreTypeIID, true), S_FALSE);
}

TEST(SplitSyntaxPath, QuotedDotsStayInTheirPart) {
    // Of the five dots three separate and two lie within quotes, which gives four parts. Blanks
    // around a part are dropped, while the quotes stay in the text.
    EXPECT_EQ(SplitSyntaxPath(u"a.'b.c' . \"_qsd.e\".f"_qs), (QStringList{u"a"_qs, u"'b.c'"_qs, u"\"_qsd.e\""_qs, u"f"_qs}));
    // A path of blanks and line breaks has no parts at all, as opposed to one empty part.
    EXPECT_EQ(SplitSyntaxPath(u" \r\n "_qs), QStringList());
}
