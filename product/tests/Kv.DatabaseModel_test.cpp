// The product's table registry: every voucher and base-data type answers its table, column
// list, folder table and name; an unregistered type raises "Item not found".
#include "product/Kv.DatabaseModel.h"

#include "TestConn.h"
#include "product/Kv.AccountBook.Buff.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The type GUIDs are written out and not taken from the product's headers, so a key changed in the
// registry shows up as a failed lookup here.
constexpr TGUID OrderType = TGUID::FromLiteral("{C172A9BC-9B4C-44CE-9423-3C9DCF3B5B5A}");
constexpr TGUID InStoreType = TGUID::FromLiteral("{C6C32A03-EA36-4382-A774-CB1975CA4CED}");
constexpr TGUID PayType = TGUID::FromLiteral("{71B5A958-94B2-4236-B7F5-AE04AF2A1D85}");
constexpr TGUID OutStoreType = TGUID::FromLiteral("{3E165566-9713-429F-A1A0-CC6BB7FDC105}");
constexpr TGUID ReceiveType = TGUID::FromLiteral("{6DDD594E-7828-47B4-9318-B427B2A308F8}");
constexpr TGUID MoveType = TGUID::FromLiteral("{B1A89666-FB75-4804-A405-1D70A556A902}");
constexpr TGUID JournalType = TGUID::FromLiteral("{C95B2E89-5EA4-4991-9D31-9112DD31B182}");
constexpr TGUID QuotationType = TGUID::FromLiteral("{51FE8166-FCFC-4198-A87C-BD6F10BD250C}");
constexpr TGUID OutInvoiceType = TGUID::FromLiteral("{205CBD5F-4C04-4251-B31B-CB6FEBBFC121}");
constexpr TGUID InInvoiceType = TGUID::FromLiteral("{570AF632-963E-4217-A1B4-CFE843BFB0A1}");
constexpr TGUID ProviderType = TGUID::FromLiteral("{21FAD026-D034-4604-A3A7-E3E6001BAD34}");
constexpr TGUID CustType = TGUID::FromLiteral("{081F642D-04CA-4E88-B823-EB12575174E5}");
constexpr TGUID StoreRoomType = TGUID::FromLiteral("{382CCAA6-D4A1-46B7-8D37-7CB68F07860D}");
constexpr TGUID WareType = TGUID::FromLiteral("{406664D3-0A68-4747-8341-D719F84F29E9}");
constexpr TGUID CapitalType = TGUID::FromLiteral("{5F174869-4891-48DE-BFF9-D505D6EC8EF7}");
constexpr TGUID LinkManType = TGUID::FromLiteral("{D4D86409-889D-4272-AB7D-59ADDC6DF5D9}");
// The two heading types are separate keys over the same table, EAccountHeading; in the expected
// rows only their folder tables differ.
constexpr TGUID IncomeHeadingType = TGUID::FromLiteral("{AF6A9947-BB11-4308-ABAC-836E9FF9E765}");
constexpr TGUID ChargeHeadingType = TGUID::FromLiteral("{422E64B5-E571-4FB5-8735-361B1A97E392}");

} // namespace

TEST(TKvDatabaseModel, VoucherTypesAnswerTheirTables) {
    // A newly built model has to answer at once; no registration call or database connection comes
    // first.
    const Ref<IDataBaseModel> model(new TKvDatabaseModel);
    struct TRow {
        TGUID type;
        const char* name;
        const char* table;
        // Taken from the same column list functions that belong to the row buffers. The comparison
        // shows that each type is tied to the right buffer, but it says nothing about which
        // columns that buffer has.
        QString fdList;
    };
    const TRow rows[] = {
        {OrderType, "配件订购单", "V_Order", TOrderBuff::ColumnList()},
        {InStoreType, "配件入库单", "V_InStoreRoom", TInStoreRoomBuff::ColumnList()},
        {PayType, "配件付款单", "V_WarePayMoney", TWarePayMoneyBuff::ColumnList()},
        {OutStoreType, "配件出库单", "V_OutStoreRoom", TOutStoreRoomBuff::ColumnList()},
        {ReceiveType, "配件收款单", "V_WareReceiveMoney", TWareReceiveMoneyBuff::ColumnList()},
        {MoveType, "配件调拨单", "V_MoveWare", TMoveWareBuff::ColumnList()},
        {JournalType, "一般资金凭证", "V_CommJournalAccount", CommJournalAccountColumnList()},
        {QuotationType, "销售报价单", "V_Quotation", TQuotationBuff::ColumnList()},
        {OutInvoiceType, "销项发票", "V_OutInVoice", OutInVoiceColumnList()},
        {InInvoiceType, "进项发票", "V_InInVoice", InInVoiceColumnList()},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.table);
        EXPECT_TRUE(model->HasVrTable(row.type));
        // The two registries do not overlap: a type known as a voucher must be unknown as base
        // data, and the next test checks the reverse.
        EXPECT_FALSE(model->HasBTable(row.type));
        EXPECT_EQ(model->Get_VrName(row.type), QString::fromUtf8(row.name));
        EXPECT_EQ(model->Get_VrTbName(row.type), QString::fromUtf8(row.table));
        EXPECT_EQ(model->Get_VrFdList(row.type), row.fdList);
        // A registered type without a catalog answers with an empty string. That differs from an
        // unregistered type, for which the same getter raises an exception.
        EXPECT_EQ(model->Get_VrCatalog(row.type), QString());
    }
    // The comparison in the loop would still pass if the buffer and the model both lacked this
    // column, so the two money vouchers are asked for it by name.
    EXPECT_TRUE(model->Get_VrFdList(PayType).contains(u"BankdraftSN"_qs));
    EXPECT_TRUE(model->Get_VrFdList(ReceiveType).contains(u"BankdraftSN"_qs));
}

TEST(TKvDatabaseModel, BaseDataTypesAnswerTheirTables) {
    const Ref<IDataBaseModel> model(new TKvDatabaseModel);
    struct TRow {
        TGUID type;
        const char* name;
        const char* table;
        // Spelled out for each type because it cannot be derived from the table name: EProvider
        // goes with EProviderFolder, but ELinkMan with ELinkMan_Folder.
        const char* folderTable;
        QString fdList;
    };
    const TRow rows[] = {
        {ProviderType, "供货商", "EProvider", "EProviderFolder", TProviderBuff::ColumnList()},
        {CustType, "客户", "ECust", "ECustFolder", TCustBuff::ColumnList()},
        {StoreRoomType, "库房", "EStoreRoom", "EStoreRoomFolder", TStoreRoomBuff::ColumnList()},
        {WareType, "配件", "EWare", "EWareFolder", TWareBuff::ColumnList()},
        {CapitalType, "资金账户", "ECapitalAccount", "ECapitalAccount_Folder",
         TCapitalAccountBuff::ColumnList()},
        {LinkManType, "通讯录", "ELinkMan", "ELinkMan_Folder", TLinkManBuff::ColumnList()},
        {IncomeHeadingType, "资金科目", "EAccountHeading", "EIncomeHeardingFolder",
         AccountHeadingColumnList()},
        {ChargeHeadingType, "资金科目", "EAccountHeading", "EChargeHeadingFolder",
         AccountHeadingColumnList()},
    };
    for (const TRow& row : rows) {
        // Both heading types trace as EAccountHeading, so the folder table in a failure message is
        // what tells them apart.
        SCOPED_TRACE(row.table);
        EXPECT_TRUE(model->HasBTable(row.type));
        EXPECT_FALSE(model->HasVrTable(row.type));
        EXPECT_EQ(model->Get_BName(row.type), QString::fromUtf8(row.name));
        EXPECT_EQ(model->Get_BTbName(row.type), QString::fromUtf8(row.table));
        EXPECT_EQ(model->Get_FolderTbName(row.type), QString::fromUtf8(row.folderTable));
        EXPECT_EQ(model->Get_BFdList(row.type), row.fdList);
        EXPECT_EQ(model->Get_BCatalog(row.type), QString());
    }
}

TEST(TKvDatabaseModel, UnregisteredTypesRaiseItemNotFound) {
    const Ref<IDataBaseModel> model(new TKvDatabaseModel);
    const TGUID unknown = TGUID::FromLiteral("{0E7B1F2A-6C1D-4E55-9A0B-3D2C1B0A9F8E}");
    // GUID_NULL gets no special treatment: it fails in the same way as a well-formed GUID that
    // nobody registered.
    for (const TGUID& type : {GUID_NULL, unknown}) {
        // The Has methods are the way to ask without risking an exception; they answer false where
        // the getters below raise.
        EXPECT_FALSE(model->HasVrTable(type));
        EXPECT_FALSE(model->HasBTable(type));
        // The list compiles because all nine getters share one signature, which gives auto a
        // single member pointer type. A getter with other parameters needs a check of its own.
        // With two types this makes 18 calls.
        for (auto lookup :
             {&IDataBaseModel::Get_VrFdList, &IDataBaseModel::Get_VrTbName, &IDataBaseModel::Get_VrName,
              &IDataBaseModel::Get_VrCatalog, &IDataBaseModel::Get_BFdList, &IDataBaseModel::Get_BTbName,
              &IDataBaseModel::Get_FolderTbName, &IDataBaseModel::Get_BName, &IDataBaseModel::Get_BCatalog}) {
            try {
                ((*model).*lookup)(type);
                // Reached only when the getter returns. ADD_FAILURE does not end the test, so the
                // remaining getters are still tried. EXPECT_THROW would not do here, as the
                // message is checked too.
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), u"Item not found"_qs);
            }
        }
    }
    // A base-data type is no voucher type and the reverse.
    EXPECT_THROW(model->Get_VrTbName(WareType), Exception);
    EXPECT_THROW(model->Get_BTbName(InStoreType), Exception);
}

TEST(TKvDatabaseModel, CommonColumnNames) {
    const Ref<IDataBaseModel> model(new TKvDatabaseModel);
    // These getters take no type: one set of column names has to fit every registered table that
    // has such a column.
    EXPECT_EQ(model->Get_IIDFdName(), u"IID"_qs);
    EXPECT_EQ(model->Get_VrDateFdName(), u"VrDate"_qs);
    EXPECT_EQ(model->Get_SNFdName(), u"SN"_qs);
    EXPECT_EQ(model->Get_EstablishTimeFdName(), u"EstablishTime"_qs);
    EXPECT_EQ(model->Get_ModifiedTimeFdName(), u"ModifiedTime"_qs);
    EXPECT_EQ(model->Get_StatusFdName(), u"Status"_qs);
}
