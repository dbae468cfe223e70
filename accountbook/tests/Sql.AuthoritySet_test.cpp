// The rights set: filled with the book's fresh items, loaded and saved in both text forms,
// hashed by the text it was loaded from, and closed to new rows.
#include "accountbook/Sql.AuthoritySet.h"

#include "TestRights.h"
#include "core/uCommFunc.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Lists the masks in element order, so comparing two results checks both the rights and the order
// of the items.
QList<int32_t> MasksOf(TAuthoritySet* set) {
    QList<int32_t> masks;
    for (const Ref<IAuthorityELement>& item : AuthorityElementsOf(set->Get_Elements().get()))
        masks.append(item->Get_Ops());
    return masks;
}

} // namespace

TEST(TAuthoritySet, SavedTextLoadsIntoAFreshSetOfTheSameBook) {
    Ref<TFakeAccountBook> book = MakeRef<TFakeAccountBook>();
    // Empty text gives a set with the book's items and no rights, which is the starting point for
    // the edits.
    Ref<TAuthoritySet> edited = TAuthoritySet::XmlToAuthoritySet(book.get(), QString());
    Ref<IInterfaceList> rows = edited->Get_Elements();
    // The ticked column cycles with the row: row 0 gets column 1, row 1 column 2, row 2 column 3,
    // row 3 column 1 again. Varied masks let the comparisons below notice items that changed
    // places.
    for (int i = 0; i < rows->Count(); ++i)
        Supports<IRow>(rows->Get(i))->Set_ColumnValue(1 + i % 3, true);
    // Column 0 stands for the whole item: row 9 had only column 1 from the loop and now holds all
    // six bits, the 63 expected at the end.
    Supports<IRow>(rows->Get(9))->Set_ColumnValue(0, true);

    const QString tagged = edited->Get_Xml();
    Ref<TAuthoritySet> fromTags = TAuthoritySet::XmlToAuthoritySet(book.get(), tagged);
    EXPECT_EQ(MasksOf(fromTags.get()), MasksOf(edited.get()));
    // The hash comes from the exact text loaded, so each text form has its own expected value even
    // though the masks agree.
    EXPECT_EQ(fromTags->Get_HashValue(), StrToHashValue(tagged));

    const QString xml = edited->Get_PowerXml();
    Ref<TAuthoritySet> fromXml = TAuthoritySet::PowerXmlToAuthoritySet(book.get(), xml);
    EXPECT_EQ(MasksOf(fromXml.get()), MasksOf(edited.get()));
    EXPECT_EQ(fromXml->Get_HashValue(), StrToHashValue(xml));
    EXPECT_EQ(MasksOf(fromXml.get())[9], 63);
}

TEST(TAuthoritySet, EmptyTextGrantsNothing) {
    Ref<TFakeAccountBook> book = MakeRef<TFakeAccountBook>();
    for (Ref<TAuthoritySet> set : {TAuthoritySet::XmlToAuthoritySet(book.get(), QString()),
                                   TAuthoritySet::PowerXmlToAuthoritySet(book.get(), QString())}) {
        Ref<IInterfaceList> rows = set->Get_Elements();
        ASSERT_EQ(rows->Count(), 24);
        for (int i = 0; i < rows->Count(); ++i)
            EXPECT_EQ(Supports<IRow>(rows->Get(i))->Get_ColumnValue(0), Variant(false)) << i;
        EXPECT_EQ(set->Get_HashValue(), 0);
    }
}

TEST(TAuthoritySet, RebindingReplacesTheItemsWithFreshOnes) {
    Ref<TFakeAccountBook> book = MakeRef<TFakeAccountBook>();
    Ref<TAuthoritySet> set = TAuthoritySet::PowerXmlToAuthoritySet(book.get(), QString());
    // Holding this reference keeps the old item alive, so a new item cannot reuse its address and
    // the inequality below is meaningful.
    Ref<IInterface> first = set->Get_Elements()->Get(0);
    // A mask other than zero, so that the all-zero list at the end shows that rebinding carried no
    // rights over.
    Supports<IAuthorityELement>(first)->Set_Ops(7);
    // A null book leaves the present items in place.
    set->AccountBookChanged(nullptr);
    EXPECT_EQ(set->Get_Elements()->Get(0), first);
    set->AccountBookChanged(book.get());
    EXPECT_EQ(set->Get_Elements()->Count(), 24);
    EXPECT_NE(set->Get_Elements()->Get(0), first);
    EXPECT_EQ(MasksOf(set.get()), QList<int32_t>(24, 0));
}

TEST(TAuthoritySet, TakesNoRowsAndSkipsEntriesThatAreNoItems) {
    Ref<TAuthoritySet> set = MakeRef<TAuthoritySet>();
    EXPECT_EQ(set->TypeName(), u"权限列表"_qs);
    EXPECT_EQ(set->Caption(), QString());
    EXPECT_EQ(set->CreateNewRow(), nullptr);
    EXPECT_EQ(set->OverwriteAfter(0, nullptr), E_NOTIMPL);
    EXPECT_EQ(set->Get_HashValue(), 0);
    // A list is an interface but no rights item, so saving must pass over it and write just the
    // empty wrapper.
    set->Get_Elements()->Add(MakeRef<TInterfaceList>());
    EXPECT_EQ(set->Get_Xml(), u"<__AuthorityElements></__AuthorityElements>"_qs);
    set->Set_Xml(u"<__AuthorityElements></__AuthorityElements>"_qs);
    EXPECT_EQ(set->Get_PowerXml(), u"<root/>"_qs);
}

TEST(TAuthoritySet, AsARowSetHasSevenColumnsAndTicksItsItems) {
    Ref<TFakeAccountBook> book = MakeRef<TFakeAccountBook>();
    Ref<TAuthoritySet> set = TAuthoritySet::XmlToAuthoritySet(book.get(), QString());
    const Ref<IRowSet> rows = Supports<IRowSet>(static_cast<IRowCollection*>(set.get()));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->Get_ColumnCount(), 7);
    QStringList captions;
    // Runs past both ends of the count: column 0 is the item's name and is not among the seven,
    // and column 8 has an empty caption.
    for (int i = 0; i <= 8; ++i) captions << rows->Get_ColumnCaption(i);
    EXPECT_EQ(captions, QStringList({u"项"_qs, u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs, u"F"_qs, u"G"_qs, QString()}));
    EXPECT_FALSE(rows->Get_Row(-1));
    EXPECT_FALSE(rows->Get_Row(24));
    EXPECT_EQ(rows->NewRow(), nullptr);
    EXPECT_EQ(rows->InsertRow(0), nullptr);
    EXPECT_EQ(rows->OverwriteAfter(0, nullptr), E_NOTIMPL);

    // Item 2 "出库规则" has one operation: column 2 on is empty text.
    EXPECT_EQ(rows->Get_CellStyle(2, 1), 0x10000000u);
    EXPECT_EQ(rows->Get_CellValue(2, 1).ToString(), QString());
    // Cell arguments are column, then row. Column 1 of the same row does hold an operation, so its
    // style differs.
    EXPECT_EQ(rows->Get_CellStyle(1, 1), 0x1004010u);
    rows->Set_CellValue(3, 3, Variant(u"True"_qs)); // out-store vouchers: "编辑"
    // Column 3 sets bit 2: 1 << 2 = 4.
    EXPECT_EQ(MasksOf(set.get())[3], 4);
    // Some but not all operations are granted (4 of 63), so column 0 reads as neither on nor off.
    EXPECT_EQ(rows->Get_CellValue(0, 3).ToString(), u"Graped"_qs);
    // The text "-1" counts as true, and in column 0 it grants every operation, taking the mask
    // from 4 to 63.
    rows->Set_CellValue(0, 3, Variant(u"-1"_qs));
    EXPECT_EQ(MasksOf(set.get())[3], 63);
    rows->Set_CellValue(0, 99, Variant(true)); // no such row: nothing
    EXPECT_EQ(rows->Get_CellStyle(0, 99), 0x10000000u);
}
