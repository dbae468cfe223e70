// Simple folders and catalog managers.
#include "elements/Sql.DbSimpleFolder.h"

#include "core/Velm.HtmlMaker.h"
#include "core/velm.XMLWriter.h"
#include "elements/Sql.DbSynax.h"

namespace kv {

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
