// "配件应收报表": the catalog of the real-time receivable and payable lists, each offered to a
// user who may see that report.
#pragma once

#include "reports/Rpt.CatalogManager.h"
#include "reports/Rpt.ReceiveAbleList.RealTime.h"

namespace kv {

class TReceiveAbleManager : public TRptCatalogManager {
public:
    TReceiveAbleManager() { SetUniqueIID(KvReceivePayAbleManagerIID); }
    QString Caption() override { return u"配件应收报表"_qs; }
    TGUID Get_TypeIID() override { return TGUID::FromLiteral("{97B353D6-EB72-4B9D-9D7C-7A9D54D16FEC}"); }

protected:
    // The receivables with the right "应收报表", the payables with "应付报表".
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// Registers the catalog with the product's account book.
void RegisterReceivePayAbleReports();

} // namespace kv
