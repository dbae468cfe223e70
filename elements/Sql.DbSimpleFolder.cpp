// Simple folders, catalog managers and the catalogue row.
#include "elements/Sql.DbSimpleFolder.h"

#include "core/Velm.HtmlMaker.h"
#include "core/velm.ECS.h"
#include "core/velm.XMLWriter.h"
#include "elements/Sql.DbSynax.h"

namespace kv {

// Answers catalog lookups, renders a catalog's children as HTML and supplies the two text cells of
// a catalogue's list row. A path part goes to QueryElementByRef, which loads the children on
// demand and searches them by IID. The page and the compact table share EntryRows, which shows
// what the list holds at that moment and starts no read itself.
QString TCatalogListRow::Columns(int Index) {
    return Index == 0 ? u"名称"_qs : Index == 1 ? u"类型"_qs : QString();
}

Variant TCatalogListRow::Values(int Index) {
    return Index == 0 ? Variant(Caption()) : Index == 1 ? Variant(u"文件夹"_qs) : Variant(QString());
}

uint32_t TCatalogListRow::ColumnStyle(int) {
    return ecsText;
}

TDbSimpleFolder::TDbSimpleFolder() {
    SetRandomUniqueIID();
}

TDbCatalogManager::TDbCatalogManager() {
    SetRandomUniqueIID();
}

void TDbCatalogManager::Touch() {
    FLastTouchTickCount = GetTickCount();
}

Ref<IInterface> TDbCatalogManager::QueryElementByRef(const QString& ARef) {
    Touch();
    if (!SyntaxPartNames(ARef, u"folders")) return {};
    const TGUID key = SyntaxPartKey(ARef);
    if (key == GUID_NULL) return {};
    // The part is checked before this, so one without the word or a usable key never causes a
    // read.
    RefreshWhenBlank();
    Ref<IUniqueObject> child;
    if (!FindByIID(key, GetElements().get(), child)) return {};
    return child;
}

QString TDbCatalogManager::EntryRows() {
    QString rows;
    const Ref<IInterfaceList> children = GetElements();
    for (int i = 0; i < children->Count(); ++i) {
        const Ref<IHrefElement> href = Supports<IHrefElement>(children->Get(i));
        // Children without a link are left out, so there can be fewer rows than list elements.
        if (!href) continue;
        rows += TCatalogHtmlMaker::EntryRowHtml(
            {href->Hint(), href->Href(), href->imgsrc(), href->Caption(), href->TypeName()});
    }
    return rows;
}

Variant TDbCatalogManager::Data() {
    return Variant(TCatalogHtmlMaker::PageHtml(Title(), EntryRows()));
}

HRESULT TDbCatalogManager::HtmlValue(IProgressTaskCallback*, QString& Text) {
    Text = TCatalogHtmlMaker::TableHtml(EntryRows());
    return S_OK;
}

} // namespace kv
