// Catalog managers and simple folders: the "folders" lookup with its first read, and the index
// page with an entry whose texts are markup, an entry without a link, and no entries.
#include "elements/Sql.DbSimpleFolder.h"

#include "core/uBaseClass.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A linked entry of a catalog.
class TEntry : public TUniqueElement, public virtual IHrefElement {
public:
    // The random IID is what Href puts in the link and what a "folders[...]" part is matched
    // against, so the tests read it back through IID() and don't fix a value.
    explicit TEntry(const QString& Name) : FName(Name) { SetRandomUniqueIID(); }
    QString Caption() override { return FName; }
    QString Hint() override { return u"提示 "_qs + FName; }
    QString TypeName() override { return u"台账"_qs; }
    QString Href() override { return u"path.folders["_qs + IID().ToString() + u"]"_qs; }
    QString imgsrc() override { return u"res://ui/FOLDER.BMP"_qs; }
    QString Get_HrefText() override { return {}; }

private:
    QString FName;
};

// A catalog with fixed entries; counts its reads.
class TCatalog : public TDbCatalogManager {
public:
    QList<Ref<IInterface>> Entries;
    QString Name = u"入库单"_qs;
    int Reads = 0;
    QString Caption() override { return Name; }

protected:
    // Both Refresh and the first "folders" lookup end up here, so Reads tells a real read from an
    // answer given out of the list already filled.
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback*) override {
        ++Reads;
        for (const Ref<IInterface>& entry : Entries)
            List->Add(entry);
        return S_OK;
    }
};

// The page is compared as exact text, so the run of blanks before a cell is built by its count,
// 34; one blank more or less fails the comparison.
const QString Pad34(34, u' ');

} // namespace

TEST(TDbCatalogManager, FoldersPartFindsTheChildAfterTheFirstRead) {
    const Ref<TCatalog> catalog = MakeRef<TCatalog>();
    const Ref<TEntry> entry = MakeRef<TEntry>(u"本月"_qs);
    // The entry is stored through its IHrefElement base, and the comparison further down takes the
    // same route, so both sides are the same IInterface address.
    catalog->Entries = {Ref<IInterface>(static_cast<IHrefElement*>(entry.get()))};
    EXPECT_NE(catalog->IID(), GUID_NULL);
    // The tick starts at zero and has to move on a lookup, even one that reads nothing and finds
    // nothing.
    EXPECT_EQ(catalog->LastTouchTickCount(), 0u);

    const QString key = entry->IID().ToString();
    // A part without "folders" reads nothing and answers nothing.
    EXPECT_FALSE(catalog->QueryElementByRef(u"items["_qs + key + u"]"_qs));
    EXPECT_EQ(catalog->Reads, 0);
    EXPECT_NE(catalog->LastTouchTickCount(), 0u);

    // The order of the rows matters little for the answers but the first one causes the read; the
    // other three, the two misses included, are served from the filled list.
    struct {
        const char* name;
        QString part;
        bool found;
    } const rows[] = {
        {"upper", u"FOLDERS["_qs + key + u"]"_qs, true},
        {"lower", u"folders["_qs + key.toLower() + u"]"_qs, true},
        {"not a guid", u"folders[本月]"_qs, false},
        {"unknown", u"folders["_qs + CreateRandomGUID().ToString() + u"]"_qs, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Ref<IInterface> found = catalog->QueryElementByRef(row.part);
        // A null answer differs from the entry's address, so one comparison covers hits and
        // misses: for "unknown" it gives false, which equals the row's found.
        EXPECT_EQ(found.get() == static_cast<IInterface*>(static_cast<IHrefElement*>(entry.get())),
                  row.found);
    }
    // Read once, on the first "folders" lookup.
    EXPECT_EQ(catalog->Reads, 1);
}

TEST(TDbCatalogManager, IndexPageEscapesTheTextsOfItsEntries) {
    const Ref<TCatalog> catalog = MakeRef<TCatalog>();
    catalog->Name = u"<b>单</b>"_qs;
    // Written raw, the quote and bracket at the start would close the title attribute and the tag,
    // and the script would become an element. The name goes into both Hint and Caption, so it must
    // come out escaped in two places.
    const Ref<TEntry> entry = MakeRef<TEntry>(u"\"><script>x</script>"_qs);
    catalog->Entries = {Ref<IInterface>(static_cast<IHrefElement*>(entry.get())),
                        MakeRef<TUniqueElement>()}; // no link: not on the page
    ASSERT_EQ(catalog->Refresh(), S_OK);

    // One entry's cells: hint as title, Href behind the "Velms:" prefix, picture, caption, then 20
    // blanks and the type name. The opening TR belongs to the text before it, which lets both
    // pages below share this row.
    const QString row =
        Pad34 +
        u"<TD><A title=\"提示 &quot;&gt;&lt;script&gt;x&lt;/script&gt;\" href=\"Velms:path.folders["_qs +
        entry->IID().ToString() +
        u"]\"><img border=\"0\" src=\"res://ui/FOLDER.BMP\">&quot;&gt;&lt;script&gt;x&lt;/script&gt;</A></TD>"_qs +
        QString(20, u' ') + u"<TD>台账</TD></TR>"_qs;
    // The full page puts a title row with the escaped catalog name, spanning both columns, above
    // the entries.
    EXPECT_EQ(
        catalog->Data().ToString(),
        u"<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\" bordercolor=\"#111111\" width=\"98%\"><TR>"_qs +
            Pad34 +
            u"<td class=\"th\" colspan=\"2\"><font size=+2> &lt;b&gt;单&lt;/b&gt;</Font></td>    </TR> <TR>"_qs +
            row + u"</TABLE>"_qs);
    // HtmlValue gives the entries alone: no title row, a width of 90% in place of 98%, and a
    // closing tag in lower case.
    QString table;
    EXPECT_EQ(catalog->HtmlValue(nullptr, table), S_OK);
    EXPECT_EQ(
        table,
        u"<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\" bordercolor=\"#111111\" width=\"90%\"><TR>"_qs +
            row + u"</table>"_qs);
    EXPECT_EQ(catalog->ViewBy(), 0);
    EXPECT_EQ(catalog->TypeName(), u"分类管理器"_qs);
    EXPECT_EQ(catalog->Href(), catalog->IID().ToString());
}

TEST(TDbCatalogManager, EmptyCatalogShowsOnlyItsTitleRow) {
    const Ref<TCatalog> catalog = MakeRef<TCatalog>();
    ASSERT_EQ(catalog->Refresh(), S_OK);
    // With an entry the title row is followed by another opening TR; with none the table closes
    // right after it, so no empty row is left over.
    EXPECT_TRUE(catalog->Data().ToString().endsWith(u"> 入库单</Font></td>    </TR> </TABLE>"_qs));
}

TEST(TDbSimpleFolder, ChildrenAndKind) {
    struct TFolder : TDbSimpleFolder {
        HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback*) override {
            List->Add(MakeRef<TUniqueElement>());
            return S_OK;
        }
    };
    const Ref<TFolder> folder = MakeRef<TFolder>();
    // HasChildren answers from what has been read so far: it is false here although ReadList would
    // deliver a child, and turns true after Refresh.
    EXPECT_FALSE(folder->HasChildren());
    ASSERT_EQ(folder->Refresh(), S_OK);
    EXPECT_TRUE(folder->HasChildren());
    EXPECT_EQ(folder->Folders()->Count(), 1);
    // The tree control reads it as a tree node.
    const Ref<ISimpleFolder> node = Supports<ISimpleFolder>(folder);
    ASSERT_TRUE(node);
    // The node hands out the folder itself and not a helper object, so a refresh through the tree
    // fills the same list that Folders() shows.
    EXPECT_EQ(node->GetSynchronizationAble().get(), static_cast<ISynchronizationAble*>(folder.get()));
    EXPECT_EQ(folder->Get_TypeIID(), FolderTypeIID);
    EXPECT_EQ(folder->TypeName(), u"文件夹"_qs);
}
