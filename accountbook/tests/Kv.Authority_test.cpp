// The product's rights items: the table of the 24 items as stored rights texts and the
// rights grid rely on it, fresh items at every call, and the built-in administrator of a new
// book holding every operation of every item.
#include "accountbook/Kv.Authority.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/SqliteDb.h"
#include "core/SysUtils.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(TKvAuthorityElement, TheTwentyFourItemsInTheAccountBookOrder) {
    const QString voucher = u"查阅,新建,编辑,作废,复核,反核"_qs;
    const QString baseData = u"查阅,新建,编辑(禁启用),删除,查看禁用,批量导入"_qs;
    struct Row {
        const char* guid;
        QString caption;
        QString catalog;
        QString ops;
        bool alwaysUsed;
    } rows[] = {
        {"{F979314D-0B74-4ADE-B929-813FBFAA4999}", u"销价查看"_qs, u"业务部"_qs, u"零售价,批发价,实际销价"_qs,
         true},
        {"{DDC7A0E4-4DFF-456D-B94B-888EE84145D7}", u"出库规则"_qs, u"业务部"_qs, u"允许负库存"_qs, true},
        {"{51FE8166-FCFC-4198-A87C-BD6F10BD250C}", u"销售报价单"_qs, u"销售管理"_qs, voucher, false},
        {"{3E165566-9713-429F-A1A0-CC6BB7FDC105}", u"配件出库单"_qs, u"销售管理"_qs, voucher, false},
        {"{BDCC2AD2-32EF-4498-9D1F-53DED583EB93}", u"出库结算"_qs, u"销售管理"_qs, u"现结,弃结,调价"_qs,
         false},
        {"{6DDD594E-7828-47B4-9318-B427B2A308F8}", u"配件收款单"_qs, u"销售管理"_qs, voucher, false},
        {"{B1A89666-FB75-4804-A405-1D70A556A902}", u"配件调拨单"_qs, u"物流管理"_qs, voucher, false},
        {"{BBA351FF-E435-4BB4-B9B5-D74FCD715724}", u"进价查看"_qs, u"业务部"_qs,
         u"参考进价,实际进价,期间成本,调拨价"_qs, false},
        {"{C172A9BC-9B4C-44CE-9423-3C9DCF3B5B5A}", u"配件订购单"_qs, u"订购管理"_qs, voucher, false},
        {"{C6C32A03-EA36-4382-A774-CB1975CA4CED}", u"配件入库单"_qs, u"订购管理"_qs, voucher, false},
        {"{71B5A958-94B2-4236-B7F5-AE04AF2A1D85}", u"配件付款单"_qs, u"订购管理"_qs, voucher, false},
        {"{9DE2F942-884A-4E94-8F48-1894F10FEFBB}", u"库存管理"_qs, u"业务部"_qs, u"查阅,报溢(损)"_qs, false},
        {"{E99F5B0C-5219-4D30-900F-4E011A0509C9}", u"报表"_qs, u"业务部"_qs, u"应收报表,应付报表"_qs, false},
        {"{44C7E98F-D097-4E9C-9867-E3E38FD59CE0}", u"本公司信息"_qs, u"业务部"_qs, u"编辑"_qs, true},
        {"{406664D3-0A68-4747-8341-D719F84F29E9}", u"配件目录"_qs, u"业务部"_qs, baseData, true},
        {"{21FAD026-D034-4604-A3A7-E3E6001BAD34}", u"供货商"_qs, u"业务部"_qs, baseData, true},
        {"{081F642D-04CA-4E88-B823-EB12575174E5}", u"客户"_qs, u"业务部"_qs, baseData, true},
        {"{382CCAA6-D4A1-46B7-8D37-7CB68F07860D}", u"库房"_qs, u"业务部"_qs, baseData, true},
        {"{D4D86409-889D-4272-AB7D-59ADDC6DF5D9}", u"联系人"_qs, u"业务部"_qs, baseData, false},
        {"{5F174869-4891-48DE-BFF9-D505D6EC8EF7}", u"资金账户"_qs, u"业务部"_qs, baseData, true},
        {"{FD00657F-ADA2-4C4F-B0F2-7E5BC749AB35}", u"账户"_qs, u"权限管理"_qs,
         u"查阅,新增,修改权限(停启用),修改密码,删除"_qs, false},
        {"{458C9069-BF3E-483B-A596-6C7826142D47}", u"月度结帐"_qs, u"月度结帐"_qs, u"查阅,月结,反结"_qs,
         false},
        {"{6FC04F47-0B03-47B4-97DA-0F2D863A8963}", u"帐套工具"_qs, u"帐户管理"_qs, u"帐套重建"_qs, false},
        {"{F1514A57-A4A9-4F90-949F-5D050C4092D8}", u"登陆"_qs, u"帐户管理"_qs, u"日志查阅,空密码登陆"_qs,
         false},
    };
    TAuthorityElements items = NewKvAuthorityElements();
    ASSERT_EQ(items.size(), 24);
    for (int i = 0; i < 24; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.guid);
        IAuthorityELement* item = items[i].get();
        EXPECT_EQ(item->IID().ToString(), QString::fromLatin1(row.guid));
        EXPECT_EQ(item->Caption(), row.caption);
        EXPECT_EQ(item->Hint(), row.caption);
        EXPECT_EQ(item->Catalog(), row.catalog);
        EXPECT_EQ(item->Get_OpStrings().join(u','), row.ops);
        EXPECT_EQ(item->TypeName(), u"权限项"_qs);
        EXPECT_EQ(item->Get_Ops(), 0);
        EXPECT_EQ(item->IsUsed(), row.alwaysUsed) << "with nothing granted";
        item->Set_Ops(1 << 4);
        EXPECT_TRUE(item->IsUsed()) << "with one operation granted";
    }
}

TEST(TKvAuthorityElement, EveryCallGivesFreshItems) {
    TAuthorityElements first = NewKvAuthorityElements();
    first[9]->Set_Ops(63);
    TAuthorityElements second = NewKvAuthorityElements();
    EXPECT_NE(first[9].get(), second[9].get());
    EXPECT_EQ(second[9]->Get_Ops(), 0);
    EXPECT_EQ(TInStoreRoomAuthorityElement::ClassIID, second[9]->IID());
    EXPECT_NE(dynamic_cast<TInStoreRoomAuthorityElement*>(second[9].get()), nullptr);
}

TEST(TKvAuthorityElement, AdministratorOfANewBookHoldsEveryOperation) {
    auto db = CreateAccountBook(u":memory:"_qs);
    const QString stored = db->OneValue(Format(u"select AuthorityXML From Audit Where IID={guid %s};",
                                               {AdministratorIID.ToString()}))
                               .ToString();
    TAuthorityElements full = NewKvAuthorityElements();
    for (const Ref<IAuthorityELement>& item : full)
        item->Set_Ops(int32_t((1u << item->Get_OpStrings().size()) - 1));
    EXPECT_EQ(stored, AuthorityElementsToTagText(full));
}
