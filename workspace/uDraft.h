// "凭证草稿": the draft folders of the in-store, out-store and transfer vouchers, each listed
// when its voucher manager is reachable.
#pragma once

#include "elements/Sql.DbSimpleFolder.h"

namespace kv {

class TDraftManager : public TDbCatalogManager, public virtual IHrefElement {
public:
    TDraftManager();
    QString Caption() override { return u"凭证草稿"_qs; }
    QString Hint() override { return u"凭证草稿"_qs; }
    TGUID Get_TypeIID() override { return TGUID::FromLiteral("{BD04CF58-376B-45B0-96C8-A1D1414B4E9B}"); }
    QString Href() override { return TDbCatalogManager::Href(); }
    // "res://<resource library>/FOLDER.BMP".
    QString imgsrc() override;
    QString Get_HrefText() override { return {}; }

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

} // namespace kv
