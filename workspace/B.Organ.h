// "组织机构": the providers and customers, by the user's rights; and the same with the store
// rooms for everybody, as the choice of a voucher's counterpart.
#pragma once

#include "workspace/Sql.DbManager.h"

namespace kv {

class TOrganManager : public TDbManager {
public:
    TOrganManager();
    QString Caption() override { return u"组织机构"_qs; }

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

class TOrganWithStoreRoomManager : public TDbManager {
public:
    TOrganWithStoreRoomManager();
    QString Caption() override { return u"组织机构"_qs; }
    QString Hint() override { return u"组织机构"_qs; }

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

} // namespace kv
