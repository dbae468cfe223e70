// The registrations of the product's tables: voucher types with their display names, tables
// and column lists; base-data types with their tables, folder tables and column lists.
#include "product/Kv.DatabaseModel.h"

#include "product/Kv.AccountBook.Buff.h"

namespace kv {

// Registers the product's tables in two passes, vouchers and base data, each driven by a local
// array whose rows pair a type GUID with a caption, table names and a function that gives the
// column list. Build is called in this constructor, where virtual calls already reach the
// overrides below; from a base constructor they would not. Overrides of a class derived from this
// one would not be reached either.
TKvDatabaseModel::TKvDatabaseModel() {
    Build();
}

// A further voucher type takes one more row here: GUID, caption, table and column function, in
// that order.
void TKvDatabaseModel::Init_VrTables(TVrTables& VrTables) {
    struct TEntry {
        TGUID VtypeIID;
        const char16_t* VrName;
        const char16_t* TbName;
        QString (*ColumnList)();
    };
    const TEntry Entries[] = {
        {TGUID::FromLiteral("{C172A9BC-9B4C-44CE-9423-3C9DCF3B5B5A}"), u"配件订购单", OrderTbName,
         TOrderBuff::ColumnList},
        {TGUID::FromLiteral("{C6C32A03-EA36-4382-A774-CB1975CA4CED}"), u"配件入库单", InStoreRoomTbName,
         TInStoreRoomBuff::ColumnList},
        {TGUID::FromLiteral("{71B5A958-94B2-4236-B7F5-AE04AF2A1D85}"), u"配件付款单", WarePayMoneyTbName,
         TWarePayMoneyBuff::ColumnList},
        {TGUID::FromLiteral("{3E165566-9713-429F-A1A0-CC6BB7FDC105}"), u"配件出库单", OutStoreRoomTbName,
         TOutStoreRoomBuff::ColumnList},
        {TGUID::FromLiteral("{6DDD594E-7828-47B4-9318-B427B2A308F8}"), u"配件收款单", WareReceiveMoneyTbName,
         TWareReceiveMoneyBuff::ColumnList},
        {TGUID::FromLiteral("{B1A89666-FB75-4804-A405-1D70A556A902}"), u"配件调拨单", MoveWareTbName,
         TMoveWareBuff::ColumnList},
        {TGUID::FromLiteral("{C95B2E89-5EA4-4991-9D31-9112DD31B182}"), u"一般资金凭证",
         CommJournalAccountTbName, CommJournalAccountColumnList},
        {TGUID::FromLiteral("{51FE8166-FCFC-4198-A87C-BD6F10BD250C}"), u"销售报价单", QuotationTbName,
         TQuotationBuff::ColumnList},
        {TGUID::FromLiteral("{205CBD5F-4C04-4251-B31B-CB6FEBBFC121}"), u"销项发票", OutInVoiceTbName,
         OutInVoiceColumnList},
        {TGUID::FromLiteral("{570AF632-963E-4217-A1B4-CFE843BFB0A1}"), u"进项发票", InInVoiceTbName,
         InInVoiceColumnList},
    };
    // The array holds pointers to the column functions, so each list is made here, once per entry.
    // The names are read up to their terminating zero.
    for (const TEntry& e : Entries)
        AddVrTable(VrTables, e.VtypeIID, QString::fromUtf16(e.VrName), QString::fromUtf16(e.TbName),
                   e.ColumnList());
}

// Works like the voucher pass, with a folder table added to each entry.
void TKvDatabaseModel::Init_BeTables(TBeTables& BeTables) {
    struct TEntry {
        TGUID BTypeIID;
        const char16_t* BName;
        const char16_t* BTbName;
        const char16_t* Folder_TbName;
        QString (*ColumnList)();
    };
    // The folder tables follow no single pattern (EWareFolder, but ELinkMan_Folder), so each is
    // written out and cannot be derived from the table name. The GUID tells entries apart, as the
    // two heading rows share caption and table. The store-room GUID is also the path that
    // TKvFunc::GetStoreRoomList looks up, so the two must stay equal.
    const TEntry Entries[] = {
        {TGUID::FromLiteral("{21FAD026-D034-4604-A3A7-E3E6001BAD34}"), u"供货商", u"EProvider",
         u"EProviderFolder", TProviderBuff::ColumnList},
        {TGUID::FromLiteral("{081F642D-04CA-4E88-B823-EB12575174E5}"), u"客户", u"ECust", u"ECustFolder",
         TCustBuff::ColumnList},
        {TGUID::FromLiteral("{382CCAA6-D4A1-46B7-8D37-7CB68F07860D}"), u"库房", u"EStoreRoom",
         u"EStoreRoomFolder", TStoreRoomBuff::ColumnList},
        {TGUID::FromLiteral("{406664D3-0A68-4747-8341-D719F84F29E9}"), u"配件", u"EWare", u"EWareFolder",
         TWareBuff::ColumnList},
        {TGUID::FromLiteral("{5F174869-4891-48DE-BFF9-D505D6EC8EF7}"), u"资金账户", u"ECapitalAccount",
         u"ECapitalAccount_Folder", TCapitalAccountBuff::ColumnList},
        {TGUID::FromLiteral("{D4D86409-889D-4272-AB7D-59ADDC6DF5D9}"), u"通讯录", u"ELinkMan",
         u"ELinkMan_Folder", TLinkManBuff::ColumnList},
        // Income and charge headings share one table and differ in their folder table.
        {TGUID::FromLiteral("{AF6A9947-BB11-4308-ABAC-836E9FF9E765}"), u"资金科目", u"EAccountHeading",
         u"EIncomeHeardingFolder", AccountHeadingColumnList},
        {TGUID::FromLiteral("{422E64B5-E571-4FB5-8735-361B1A97E392}"), u"资金科目", u"EAccountHeading",
         u"EChargeHeadingFolder", AccountHeadingColumnList},
    };
    for (const TEntry& e : Entries)
        AddBTable(BeTables, e.BTypeIID, QString::fromUtf16(e.BName), QString::fromUtf16(e.BTbName),
                  QString::fromUtf16(e.Folder_TbName), e.ColumnList());
}

} // namespace kv
