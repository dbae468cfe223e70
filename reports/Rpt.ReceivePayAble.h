// "配件应收报表": the catalog of the real-time receivable and payable lists, each offered to a
// user who may see that report.
#pragma once

#include "elements/Sql.DbListItemCollection.h"
#include "elements/Sql.DbSimpleFolder.h"
#include "elements/Sql.DbSynax.h"
#include "reports/Rpt.ReceiveAbleList.RealTime.h"

namespace kv {

// Its children are read when it is first asked for them, its page or a child.
class TReceiveAbleManager : public TDbCatalogManager,
                            public virtual ISyntax,
                            public virtual IHrefElement,
                            public virtual ICollection,
                            public virtual IDisActiveAble {
public:
    TReceiveAbleManager() { SetUniqueIID(KvReceivePayAbleManagerIID); }
    QString Caption() override { return u"配件应收报表"_qs; }
    QString Href() override { return TDbCatalogManager::Href(); }
    QString imgsrc() override { return FolderImgSrc(); }
    QString Get_HrefText() override { return {}; }
    TGUID Get_TypeIID() override { return TGUID::FromLiteral("{97B353D6-EB72-4B9D-9D7C-7A9D54D16FEC}"); }
    Variant Data() override;
    Ref<IInterfaceList> Get_Elements() override;
    int DisActive() override { return TDbCatalogManager::DisActive(); }
    Ref<IInterface> GetAttrbute(const QString& Synax) override { return QueryElementByRef(Synax); }
    uint32_t Get_LastTouchTickCount() override { return LastTouchTickCount(); }

protected:
    // The receivables with the right "应收报表", the payables with "应付报表".
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// Registers the catalog with the product's account book.
void RegisterReceivePayAbleReports();

} // namespace kv
