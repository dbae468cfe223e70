// The command table: lookups by command GUID, first line first.
#include "elements/velm.ActionsTarget.h"

namespace kv {

// Scans from the front and returns a pointer into FCmdLines itself; null means that no line
// carries the GUID.
const TCmdLine* TActionsTarget::Find(const TGUID& CmdID) const {
    for (const TCmdLine& line : FCmdLines)
        if (line.CmdID == CmdID) return &line;
    return nullptr;
}

bool TActionsTarget::GetCmdIIDs(QList<TGUID>& CmdIIDs) {
    // Drops whatever the caller's list held, so an empty table hands back an empty list along with
    // false.
    CmdIIDs.clear();
    for (const TCmdLine& line : FCmdLines)
        CmdIIDs.append(line.CmdID);
    return !CmdIIDs.isEmpty();
}

bool TActionsTarget::GetCmdInfo(const TGUID& CmdID, QString& Title, int32_t& CatalogID) {
    const TCmdLine* line = Find(CmdID);
    if (!line) return false;
    Title = line->CmdTitle;
    CatalogID = line->CatalogID;
    return true;
}

bool TActionsTarget::BeginBatch(const TGUID& CmdID, IInterfaceList* Elements, Ref<IInterface>& Param) {
    const TCmdLine* line = Find(CmdID);
    // Both tests come before the call: a missing line would be a null pointer, and calling an
    // empty std::function throws. A command without a parameter check therefore answers false.
    return line && line->InitCmdParam && line->InitCmdParam(Elements, Param);
}

HRESULT TActionsTarget::ExecuteCmd(const TGUID& CmdID, IInterface* Param, IProgressTaskCallback* PtaskCB) {
    const TCmdLine* line = Find(CmdID);
    if (!line || !line->CmdExeCute) return S_FALSE;
    return line->CmdExeCute(Param, PtaskCB);
}

} // namespace kv
