// Rights items: the grid row over the mask, the tagged text and the rights XML (exact form,
// round trips, what a reader ignores) and the rights rule.
#include "accountbook/Velm.AuthorityElement.h"

#include "accountbook/Kv.Authority.h"
#include "core/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kv;

namespace {

constexpr TGUID KindA = TGUID::FromLiteral("{C6C32A03-EA36-4382-A774-CB1975CA4CED}");
constexpr TGUID KindB = TGUID::FromLiteral("{E99F5B0C-5219-4D30-900F-4E011A0509C9}");
// No item list in these tests holds this kind, so it stands for rights text or questions about
// something the list does not know.
constexpr TGUID Unknown = TGUID::FromLiteral("{7189E045-53E5-4AE9-8717-8C2E92CD9DC1}");

// Six names occupy bits 0 to 5, so the full mask is 63 and a mask such as 127 carries one bit more
// than the item has operations.
const QStringList SixOps = {u"查阅"_qs, u"新建"_qs, u"编辑"_qs, u"作废"_qs, u"复核"_qs, u"反核"_qs};

// The mask goes in through Set_Ops after construction and is taken as given, so a test can start
// from values the grid itself would not produce, such as 127 or -1.
Ref<TAuthorityElement> Item(const TGUID& kind, const QStringList& ops, int32_t mask) {
    Ref<TAuthorityElement> item = MakeRef<TAuthorityElement>(kind, u"报表"_qs, u"业务部"_qs, ops);
    item->Set_Ops(mask);
    return item;
}

// Masks come out in list order. Two lists compare equal only if their items stand in the same
// order, so a caller that reordered one must put it back first.
QList<int32_t> MasksOf(const TAuthorityElements& items) {
    QList<int32_t> masks;
    for (const Ref<IAuthorityELement>& item : items)
        masks.append(item->Get_Ops());
    return masks;
}

} // namespace

TEST(TAuthorityElement, RowShowsCaptionAndOperationsOverTheMask) {
    // Column 0 stands for the whole item and column i for bit i - 1. With mask 0b10, column 1
    // reads bit 0 and is false, and column 2 reads bit 1 and is true.
    Ref<TAuthorityElement> item = Item(KindB, {u"应收报表"_qs, u"应付报表"_qs}, 0b10);
    const Variant empty = QString();
    struct Row {
        const char* name;
        int index;
        QString caption;
        uint32_t style;
        // Column 0 has three states, false, true and the text "Graped" for a partial grant, so the
        // expected value is a Variant and not a plain bool.
        Variant value;
        Variant rich;
    } rows[] = {
        {"item, some granted", 0, u"报表"_qs, 0x1004010, u"Graped"_qs, u"<strong>报表</strong>"_qs},
        {"not granted", 1, u"应收报表"_qs, 0x1004010, false,
         u"<div style=\"color: #C0C0C0\">应收报表</div>"_qs},
        {"granted", 2, u"应付报表"_qs, 0x1004010, true, u"应付报表"_qs},
        {"past the operations", 3, QString(), 0x10000000, empty, empty},
        {"before the item", -1, QString(), 0x10000000, empty, empty},
    };
    // One column for the item and one for each of its two operations.
    EXPECT_EQ(item->Get_ColumnCount(), 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(item->Get_ColumnCaption(row.index), row.caption);
        EXPECT_EQ(item->Get_ColumnStyle(row.index), row.style);
        EXPECT_EQ(item->Get_ColumnValue(row.index), row.value);
        EXPECT_EQ(item->Get_ColumnRichValue(row.index), row.rich);
    }
    // The two ends of column 0: no bit gives false, and 3, which is both bits of a two-operation
    // item, gives true. Only a mask between them is "Graped".
    item->Set_Ops(0);
    EXPECT_EQ(item->Get_ColumnValue(0), Variant(false));
    item->Set_Ops(3);
    EXPECT_EQ(item->Get_ColumnValue(0), Variant(true));
}

TEST(TAuthorityElement, MaskAboveTheOperationsIsGrapedUntilColumnZeroIsSet) {
    // 127 is 0b1111111: all six operations plus bit 6, which belongs to none. Each operation
    // column reads its own bit and is true, yet column 0 compares the whole mask with 63 and so
    // does not count it as fully granted.
    Ref<TAuthorityElement> item = Item(KindA, SixOps, 127);
    EXPECT_EQ(item->Get_ColumnValue(0), Variant(u"Graped"_qs));
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(item->Get_ColumnValue(i), Variant(true)) << i;
    // Setting column 0 replaces the mask instead of adding to it: the result is exactly 63, and
    // the stray bit 6 is gone.
    item->Set_ColumnValue(0, true);
    EXPECT_EQ(item->Get_Ops(), 63);
    // Text is read as a boolean here too, and a false value clears the whole mask.
    item->Set_ColumnValue(0, u"False"_qs);
    EXPECT_EQ(item->Get_Ops(), 0);
}

TEST(TAuthorityElement, SetColumnValueReadsBooleansAndIgnoresTheRest) {
    // Column 3 is bit 2, value 4. From 7, a zero there leaves 7 - 4 = 3; from 0, a true value
    // gives 4. Where the value is no boolean or the column does not exist, the starting mask 5
    // must come back unchanged.
    struct Row {
        const char* name;
        int32_t before;
        int index;
        Variant value;
        int32_t after;
    } rows[] = {
        {"one sets the bit", 0, 3, u"1"_qs, 4},
        {"True sets the bit", 0, 3, u"True"_qs, 4},
        {"boolean value", 0, 3, true, 4},
        {"any other number is true", 0, 3, u"-1"_qs, 4},
        {"zero clears only that bit", 7, 3, u"0"_qs, 3},
        {"false in any case", 4, 3, u"fALSE"_qs, 0},
        {"not a boolean", 5, 3, u"abc"_qs, 5},
        {"not a boolean in column 0", 5, 0, u"abc"_qs, 5},
        {"null", 5, 3, Variant::Null(), 5},
        {"column past the operations", 5, 7, u"1"_qs, 5},
        {"negative column", 5, -1, u"1"_qs, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh item for each row, so no row depends on the mask the one before it left behind.
        Ref<TAuthorityElement> item = Item(KindA, SixOps, row.before);
        item->Set_ColumnValue(row.index, row.value);
        EXPECT_EQ(item->Get_Ops(), row.after);
    }
}

TEST(TAuthorityElement, IsUsedWhenSomethingIsGrantedOnAKind) {
    EXPECT_FALSE(Item(KindA, SixOps, 0)->IsUsed());
    // 16 is bit 4 alone: one granted operation is enough, and it need not be the first.
    EXPECT_TRUE(Item(KindA, SixOps, 16)->IsUsed());
    // The same mask on the null GUID does not count, because a right needs a kind to apply to.
    EXPECT_FALSE(Item(GUID_NULL, SixOps, 16)->IsUsed());
    // An item built without arguments falls back on its class name as caption. It has no
    // operations, so only column 0 remains and the full mask is 0.
    Ref<TAuthorityElement> bare = MakeRef<TAuthorityElement>();
    EXPECT_EQ(bare->Caption(), u"TAuthorityElement"_qs);
    EXPECT_EQ(bare->Get_ColumnCount(), 1);
    EXPECT_EQ(bare->AllOps(), 0);
}

TEST(AuthorityText, TagTextIsWrittenExactly) {
    // The outer tag is written even for an empty list, so the text is never empty.
    EXPECT_EQ(AuthorityElementsToTagText({}), u"<__AuthorityElements></__AuthorityElements>"_qs);
    // Items are written in list order, and a mask of 0 is written as well. Without that entry a
    // reader would keep the item's earlier mask instead of clearing it.
    EXPECT_EQ(AuthorityElementsToTagText({Item(KindA, SixOps, 63), Item(KindB, SixOps, 0)}),
              u"<__AuthorityElements><{C6C32A03-EA36-4382-A774-CB1975CA4CED}>63</"
              u"{C6C32A03-EA36-4382-A774-CB1975CA4CED}>"
              "<{E99F5B0C-5219-4D30-900F-4E011A0509C9}>0</{E99F5B0C-5219-4D30-900F-4E011A0509C9}>"
              "</__AuthorityElements>"_qs);
}

TEST(AuthorityText, BothFormsGiveEveryItemItsMaskBack) {
    // Each form pairs a writer with a reader. LoadAuthorityElements appears with both writers
    // because it has to recognise the format of the stored text by itself.
    struct Form {
        const char* name;
        QString (*write)(const TAuthorityElements&);
        void (*read)(const QString&, const TAuthorityElements&);
    } forms[] = {
        {"tagged", AuthorityElementsToTagText, TagTextToAuthorityElements},
        {"xml", AuthorityElementsToPowerXml,
         [](const QString& text, const TAuthorityElements& items) {
             // The reader's bool result is dropped here so that the lambda fits the void function
             // pointer of the table.
             PowerXmlToAuthorityElements(text, items);
         }},
        {"stored tagged", AuthorityElementsToTagText, LoadAuthorityElements},
        {"stored xml", AuthorityElementsToPowerXml, LoadAuthorityElements},
    };
    TAuthorityElements written = NewKvAuthorityElements();
    // The masks run 0, 37, 10, 47 and so on. As 37 is odd, they do not repeat within 64 items, so
    // a mask that lands on the wrong item shows up in the comparison.
    for (int i = 0; i < written.size(); ++i)
        written[i]->Set_Ops((i * 37) % 64);
    written[9]->Set_Ops(127); // a bit beyond the operations is kept as stored
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        TAuthorityElements read = NewKvAuthorityElements();
        std::reverse(read.begin(), read.end()); // matched by GUID, not by position
        form.read(form.write(written), read);
        // The order is restored because MasksOf compares by position.
        std::reverse(read.begin(), read.end());
        EXPECT_EQ(MasksOf(read), MasksOf(written));
    }
}

TEST(AuthorityText, ReadersKeepTheMaskOfItemsTheTextDoesNotGive) {
    const QString a = KindA.ToString();
    // Each row goes through LoadAuthorityElements. The tag must match the GUID in its exact case,
    // the first matching tag wins, and XML counts only as Row elements under root. Whatever cannot
    // be read leaves the mask at 5; it does not become 0.
    struct Row {
        const char* name;
        QString text;
        int32_t expected; // the mask of kind A, which starts at 5
    } rows[] = {
        {"tag read", Format(u"<%0:s>12</%0:s>", {a}), 12},
        {"first of two tags", Format(u"<%0:s>12</%0:s><%0:s>3</%0:s>", {a}), 12},
        {"lower-case GUID tag", Format(u"<%0:s>12</%0:s>", {a.toLower()}), 5},
        {"not an integer", Format(u"<%0:s>x</%0:s>", {a}), 5},
        {"no closing tag", Format(u"<%0:s>12", {a}), 5},
        {"only an unknown kind", Format(u"<%0:s>12</%0:s>", {Unknown.ToString()}), 5},
        {"empty", QString(), 5},
        {"unknown text", u"权限 ALL"_qs, 5},
        {"xml row", Format(u"<root><Row IID=\"%s\" OPs=\"9\"/></root>", {a}), 9},
        {"xml row not an integer", Format(u"<root><Row IID=\"%s\" OPs=\"x\"/></root>", {a}), 5},
        {"xml row of another kind", Format(u"<root><Row IID=\"%s\" OPs=\"9\"/></root>", {Unknown.ToString()}),
         5},
        {"xml of another shape", Format(u"<rows><Row IID=\"%s\" OPs=\"9\"/></rows>", {a}), 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Kind B starts at 1 and is named by no text in the table, so its mask shows that reading
        // one kind leaves the others alone.
        TAuthorityElements items = {Item(KindA, SixOps, 5), Item(KindB, SixOps, 1)};
        LoadAuthorityElements(row.text, items);
        EXPECT_EQ(items[0]->Get_Ops(), row.expected);
        EXPECT_EQ(items[1]->Get_Ops(), 1);
    }
}

TEST(AuthorityText, XmlThatDoesNotParseChangesNothing) {
    TAuthorityElements items = {Item(KindA, SixOps, 5)};
    // The result tells whether the XML parsed, not whether a mask changed: the cut-off text gives
    // false, while the empty root below gives true although no item is touched.
    EXPECT_FALSE(PowerXmlToAuthorityElements(u"<root><Row IID="_qs, items));
    EXPECT_EQ(items[0]->Get_Ops(), 5);
    EXPECT_TRUE(PowerXmlToAuthorityElements(u"<root/>"_qs, items));
    EXPECT_EQ(items[0]->Get_Ops(), 5);
}

TEST(AuthorityRule, HasPowerRefusesOnlyAListedOperationWithoutItsBit) {
    // The second item of kind A is never asked: the first one decides.
    TAuthorityElements items = {Item(KindA, {u"查阅"_qs, u"新建"_qs}, 0b01), Item(KindA, SixOps, 63),
                                Item(KindB, SixOps, 0)};
    // op is a bit number counted from 0, not a grid column. A negative op is refused even for an
    // unknown kind; a kind or operation that is not listed is granted. Op 40 lies outside a 32-bit
    // mask, so its answer has to come from the number of operations and not from a shifted bit.
    struct Row {
        const char* name;
        TGUID kind;
        int op;
        bool expected;
    } rows[] = {
        {"negative operation", KindA, -1, false},
        {"negative operation of an unknown kind", Unknown, -1, false},
        {"unknown kind", Unknown, 0, true},
        {"granted bit", KindA, 0, true},
        {"bit not granted", KindA, 1, false},
        {"beyond the first item's operations", KindA, 2, true},
        {"far beyond", KindA, 40, true},
        {"nothing granted", KindB, 5, false},
        {"beyond six operations", KindB, 6, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AuthorityHasPower(items, row.kind, row.op), row.expected);
    }
}

TEST(AuthorityRule, GetOPsAsksTheFirstItemForAPositiveMask) {
    // The second item of kind A has a right, but the first one with 0 decides. Kind B's -1 has its
    // bits set and still fails, because the mask must be greater than zero. An unknown kind gives
    // false here, whereas AuthorityHasPower grants it.
    TAuthorityElements items = {Item(KindA, SixOps, 0), Item(KindA, SixOps, 1), Item(KindB, SixOps, -1)};
    EXPECT_FALSE(AuthorityGetOPs(items, KindA));
    EXPECT_FALSE(AuthorityGetOPs(items, KindB));
    EXPECT_FALSE(AuthorityGetOPs(items, Unknown));
    // 32 is bit 5 alone, and any positive mask is enough.
    items[0]->Set_Ops(32);
    EXPECT_TRUE(AuthorityGetOPs(items, KindA));
}
