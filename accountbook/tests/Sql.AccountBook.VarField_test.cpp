// Variable fields on a fresh local book: existence by GUID and by name, the insert of a row,
// the read of a row with Null values, and setters that write the row while the object keeps
// the values it read.
#include "accountbook/Sql.AccountBook.VarField.h"

#include "TestAccountBook.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kv;
using namespace kv::test;

namespace {

class TVarFiledTest : public testing::Test {
protected:
    Ref<TRecordingConn> Conn = MakeRef<TRecordingConn>();

    Ref<TVarFiled> Field() { return MakeRef<TVarFiled>(Ref<ISqlDataConn>(Conn)); }
    Ref<TVarFiled> Read(const TGUID& iid) {
        Ref<TVarFiled> f = Field();
        f->detail.IID = iid;
        EXPECT_TRUE(f->ReadALL());
        return f;
    }
};

} // namespace

TEST_F(TVarFiledTest, CreatedRowIsFoundByGuidAndByItsExactName) {
    Ref<TVarFiled> created = Field();
    ASSERT_TRUE(created->CreateOne(u"O'Brien 的值"_qs));
    const TGUID iid = created->IID();
    EXPECT_NE(iid, GUID_NULL);

    Ref<TVarFiled> byName = Field();
    EXPECT_TRUE(byName->QueryExist(u"O'Brien 的值"_qs));
    EXPECT_EQ(byName->IID(), iid);
    EXPECT_TRUE(Field()->QueryExist(iid));

    Ref<TVarFiled> missing = Field();
    EXPECT_FALSE(missing->QueryExist(u"O'Brien"_qs));
    EXPECT_FALSE(missing->QueryExist(CreateRandomGUID()));
    EXPECT_EQ(missing->IID(), GUID_NULL);

    // A second row with the same GUID is refused by the table.
    EXPECT_FALSE(Field()->CreateOne(iid, u"again"_qs));
}

TEST_F(TVarFiledTest, RowWithNullValuesReadsAsEmpty) {
    const TGUID iid = CreateRandomGUID();
    ASSERT_TRUE(Field()->CreateOne(iid, u"空"_qs));
    Ref<TVarFiled> f = Read(iid);
    EXPECT_EQ(f->Get_Name(), u"空"_qs);
    EXPECT_EQ(f->Get_NumValue(), 0);
    EXPECT_EQ(f->Get_IIDValue(), GUID_NULL);
    EXPECT_TRUE(f->Get_StrValue().isEmpty());
    EXPECT_TRUE(f->Get_XmlValue().isEmpty());

    Ref<TVarFiled> none = Field();
    none->detail.IID = CreateRandomGUID();
    EXPECT_FALSE(none->ReadALL());
}

TEST_F(TVarFiledTest, SettersWriteTheRowAndTheObjectKeepsWhatItRead) {
    const TGUID iid = CreateRandomGUID();
    const TGUID value = CreateRandomGUID();
    ASSERT_TRUE(Field()->CreateOne(iid, u"版本"_qs));
    Ref<TVarFiled> f = Read(iid);

    f->Set_NumValue(1.23456);
    f->Set_StrValue(u"a'b"_qs);
    f->Set_XmlValue(u"<Version/>"_qs);
    f->Set_IIDValue(value);
    EXPECT_EQ(f->Get_NumValue(), 0);
    EXPECT_TRUE(f->Get_StrValue().isEmpty());
    EXPECT_TRUE(f->Get_XmlValue().isEmpty());
    EXPECT_EQ(f->Get_IIDValue(), GUID_NULL);

    Ref<TVarFiled> fresh = Read(iid);
    EXPECT_EQ(fresh->Get_NumValue(), 1.2346);
    EXPECT_EQ(fresh->Get_StrValue(), u"a'b"_qs);
    EXPECT_EQ(fresh->Get_XmlValue(), u"<Version/>"_qs);
    EXPECT_EQ(fresh->Get_IIDValue(), value);

    EXPECT_THROW(f->Set_NumValue(std::numeric_limits<double>::quiet_NaN()), Exception);
    EXPECT_EQ(Read(iid)->Get_NumValue(), 1.2346);
}
