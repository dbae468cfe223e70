// Report catalogs: the children read on demand and found by their IID.
#include "reports/Rpt.CatalogManager.h"

#include "core/SysUtils.h"
#include "core/Velm.Prog.h"

namespace kv {

QString TRptCatalogManager::imgsrc() {
    // The program may be null, in which case the library part of the path is empty.
    IProgram* prog = GetProgram();
    return Format(u"res://%s/FOLDER.BMP", {prog ? prog->Get_UIDLLName() : QString()});
}

Ref<IInterfaceList> TRptCatalogManager::Get_Elements() {
    // The read must come first: GetElements hands out the list as it stands and would be empty for
    // a blank catalog.
    RefreshWhenBlank();
    return GetElements();
}

Variant TRptCatalogManager::Data() {
    return Variant(Get_Elements());
}

Ref<IInterface> TRptCatalogManager::GetAttrbute(const QString& Synax) {
    // Set before the path is examined, so a request that finds nothing also counts as a touch.
    FLastTouch = GetTickCount();
    if (!SyntaxPartNames(Synax, u"folders")) return {};
    const TGUID iid = SyntaxPartKey(Synax);
    // Refused before any reading, since a child without an IID of its own carries GUID_NULL and
    // would match.
    if (iid == GUID_NULL) return {};
    const Ref<IInterfaceList> children = Get_Elements();
    for (int i = 0; i < children->Count(); ++i)
        if (const Ref<IUniqueObject> child = Supports<IUniqueObject>(children->Get(i)); child && child->IID() == iid)
            return children->Get(i);
    return {};
}

} // namespace kv
