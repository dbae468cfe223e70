// The table registry itself: a subclass's registrations answer their lookups, the two kinds
// stay apart, and a type registered twice is refused.
#include "product/Orvane.DatabaseModel.h"

#include "TestConn.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Checks the table registry through a small model that registers one voucher table and one base
// table. Its constructor runs Build, which fills both registries through the overridden Init
// methods; the lookups then answer by type GUID.
constexpr TGUID VoucherType = TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000A1}");
constexpr TGUID BaseType = TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000B1}");

class TOneOfEach : public TOvDatabaseModel {
public:
    // Build is called here because virtual calls from a base constructor would not reach the
    // overrides below. FTwice is already set by then, as Init_VrTables needs.
    explicit TOneOfEach(bool twice) : FTwice(twice) { Build(); }

protected:
    void Init_VrTables(TVrTables& VrTables) override {
        AddVrTable(VrTables, VoucherType, u"单"_qs, u"V_A"_qs, u"IID,X"_qs);
        // Another table name under the same type, so the clash lies in the type alone.
        if (FTwice) AddVrTable(VrTables, VoucherType, u"单"_qs, u"V_B"_qs, u"IID"_qs);
    }
    void Init_BeTables(TBeTables& BeTables) override {
        AddBTable(BeTables, BaseType, u"件"_qs, u"E_A"_qs, u"E_AFolder"_qs, u"IID,Y"_qs);
    }

private:
    bool FTwice;
};

} // namespace

TEST(TOvDatabaseModel, RegistrationsAnswerTheirLookups) {
    const Ref<IDataBaseModel> model(new TOneOfEach(false));
    EXPECT_EQ(model->Get_VrTbName(VoucherType), u"V_A"_qs);
    EXPECT_EQ(model->Get_VrFdList(VoucherType), u"IID,X"_qs);
    EXPECT_EQ(model->Get_VrName(VoucherType), u"单"_qs);
    EXPECT_EQ(model->Get_BTbName(BaseType), u"E_A"_qs);
    EXPECT_EQ(model->Get_FolderTbName(BaseType), u"E_AFolder"_qs);
    EXPECT_EQ(model->Get_BFdList(BaseType), u"IID,Y"_qs);
    EXPECT_EQ(model->Get_BName(BaseType), u"件"_qs);
    EXPECT_FALSE(model->HasVrTable(BaseType));
    EXPECT_FALSE(model->HasBTable(VoucherType));
}

TEST(TOvDatabaseModel, ATypeRegisteredTwiceIsRefused) {
    // Registration happens during construction, so the exception leaves the constructor and no
    // model comes into being.
    EXPECT_THROW(TOneOfEach(true), Exception);
}
