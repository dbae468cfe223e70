// The product's database model: the registry of its ten voucher tables and eight base-data
// tables by type GUID, as the open account book hands it out (made once, then read only).
#pragma once

#include "product/Orvane.DatabaseModel.h"

namespace kv {

class TKvDatabaseModel : public TOvDatabaseModel {
public:
    TKvDatabaseModel();

protected:
    void Init_VrTables(TVrTables& VrTables) override;
    void Init_BeTables(TBeTables& BeTables) override;
};

} // namespace kv
