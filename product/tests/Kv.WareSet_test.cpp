// Ware lines and their set: binding wares, typed input, exact amounts and totals, the XML kept
// in WareSetXML (round trip of a fixture set), the integrity check, paste, drop and the row-set
// face of the line grid.
#include "product/Kv.WareSet.h"

#include "TestWares.h"
#include "core/uCommClass.h"
#include "product/Kv.AdvWareRow.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Runs ware lines and their set against a fake account book that holds two wares, a bolt and a
// lamp. NewSet makes a set for a chosen line class and attaches the book; AddLine fills it with
// lines whose quantity and price are known. The tests then act on a line, on the set or on its
// grid interface and compare exact Currency values. GoogleTest builds a new fixture for each test,
// so a changed stock, name or price on a ware does not reach the next one.
class TWareSetTest : public testing::Test {
protected:
    // Must stay declared before the wares: members are initialised in this order, and AddWare
    // already appends to Book.
    Ref<TFakeKvBook> Book = MakeRef<TFakeKvBook>();
    Ref<TFakeWare> Bolt = AddWare(u"B-100"_qs, u"螺栓"_qs, u"捷达"_qs);
    Ref<TFakeWare> Lamp = AddWare(u"L-200"_qs, u"大灯"_qs, u"桑塔纳"_qs);

    Ref<TFakeWare> AddWare(const QString& sn, const QString& name, const QString& car) {
        Ref<TFakeWare> ware = NewWare(sn, name, car);
        Book->Wares << ware;
        return ware;
    }
    // T is the line class that NewEmptyRow will produce, and with it the column layout and the way
    // typed input is read.
    template <class T = TInAdvWareRow> Ref<TWareSet> NewSet() {
        Ref<TWareSet> set = MakeRef<TWareSet>(TAdvWareRowClass::Of<T>());
        set->Set_AccountBook(Book.get());
        return set;
    }
    // A line of the set bound to the ware with quantity and price.
    Ref<TWareRow> AddLine(TWareSet* set, TFakeWare* ware, const char16_t* number, const char16_t* price) {
        Ref<TWareRow> row = set->NewEmptyRow();
        // Binding comes before the two writes below because it turns a quantity of 0 into 1 and
        // may fetch a price; done afterwards, it could replace the figures the test asked for. A
        // null ware leaves the line unassigned.
        if (ware) row->Set_WareElement(ware);
        row->Detail.Number = Curr(number);
        row->Detail.PerPrice = Curr(price);
        set->Get_Elements()->Add(Ref<IWareRow>(row));
        return row;
    }
    // The index must exist. An element that is not a TWareRow gives a null reference, which the
    // callers do not test for.
    static Ref<TWareRow> LineOf(TWareSet* set, int i) {
        return Ref<TWareRow>(dynamic_cast<TWareRow*>(set->Get_Elements()->Get(i).get()));
    }
};

} // namespace

TEST_F(TWareSetTest, SettingAWareFillsTheLineOnce) {
    Ref<TWareSet> set = NewSet();
    int handled = 0;
    // Stands in for a price source. The counter shows how often a line asks, which the price alone
    // could not.
    set->SetOnGetPerPriceEvent([&](IWareElement*, Currency& price) {
        ++handled;
        price = Curr(u"9.5");
        return true;
    });
    Ref<TWareRow> row = set->NewEmptyRow();
    EXPECT_NE(row->IID(), GUID_NULL);
    EXPECT_NE(row->IID(), set->NewEmptyRow()->IID());
    EXPECT_FALSE(row->IsAssigned());
    EXPECT_TRUE(row->Get_Number().IsZero());

    row->Set_WareElement(Bolt.get());
    EXPECT_EQ(row->Get_WareIID(), Bolt->IID());
    EXPECT_EQ(row->Get_Number(), Currency(1)); // 0 becomes 1
    EXPECT_EQ(row->Detail.unitName, u"个"_qs);
    EXPECT_EQ(row->Detail.Applycar, u"捷达"_qs);
    EXPECT_EQ(row->Get_PerPrice(), Curr(u"9.5"));

    // The same ware again changes nothing, not even the price.
    row->Set_PerPrice(Curr(u"3"));
    // Were the event asked again, the price typed above would jump from 3 back to 9.5 and the
    // counter would reach 2.
    row->Set_WareElement(Bolt.get());
    EXPECT_EQ(row->Get_PerPrice(), Curr(u"3"));
    EXPECT_EQ(handled, 1);

    // Another ware keeps a quantity that is not 0.
    row->Set_Number(Currency(5));
    row->Set_WareElement(Lamp.get());
    EXPECT_EQ(row->Get_Number(), Currency(5));
    EXPECT_EQ(row->Detail.Applycar, u"桑塔纳"_qs);

    // No ware: unassigned, no price; the rest stays.
    row->Detail.Comments = u"留"_qs;
    row->Set_WareElement(nullptr);
    EXPECT_FALSE(row->IsAssigned());
    EXPECT_TRUE(row->Get_PerPrice().IsZero());
    EXPECT_EQ(row->Get_Number(), Currency(5));
    EXPECT_EQ(row->Detail.Comments, u"留"_qs);
}

TEST_F(TWareSetTest, AmountsAreExactAndNegationRestores) {
    Ref<TWareSet> set = NewSet();
    Ref<TWareRow> row = AddLine(set.get(), Bolt.get(), u"3", u"0.3333");
    // 3 × 0.3333 is 0.9999 to the last of the four places, with no rounding up to 1.
    EXPECT_EQ(row->Get_Amount(), Curr(u"0.9999"));
    Bolt->PeriodPrice = Curr(u"2.5");
    // This amount uses the ware's period price, not the line's own: 3 × 2.5 = 7.5. The price was
    // set after binding, so it is not a copy taken at that moment.
    EXPECT_EQ(row->Get_PeriodPriceAmount(), Curr(u"7.5"));
    row->NegateNumber();
    EXPECT_EQ(row->Get_Number(), Currency(-3));
    row->NegateNumber();
    EXPECT_EQ(row->Get_Number(), Currency(3));
}

TEST_F(TWareSetTest, StockAndCostAreAskedOnceUntilTheWareChanges) {
    Ref<TWareSet> set = NewSet();
    Ref<TWareRow> row = AddLine(set.get(), Bolt.get(), u"1", u"1");
    // Set after the line was bound, so the 7 below proves that the stock is fetched on the first
    // query and not while binding.
    Bolt->Stock = Currency(7);
    EXPECT_EQ(row->Query_WareStoreNumber(), Currency(7));
    Bolt->Stock = Currency(8);
    // Still 7 although the ware now holds 8: the line answers from the figure it kept.
    EXPECT_EQ(row->Query_WareStoreNumber(), Currency(7));
    row->Query_WareMoveInPerPrice();
    row->Query_WareMoveInPerPrice();
    EXPECT_EQ(Bolt->StockQueries, 1);
    EXPECT_EQ(Bolt->MoveInQueries, 1);
    // The detour over the lamp is needed. Binding the bolt again directly would count as the same
    // ware and keep the old 7; a real change drops the kept figure, so the next query finds 8.
    row->Set_WareElement(Lamp.get());
    row->Set_WareElement(Bolt.get());
    EXPECT_EQ(row->Query_WareStoreNumber(), Currency(8));

    // A pasted line of another ware brings that ware's figures, not the old ones.
    Lamp->Stock = Currency(30);
    Ref<TWareRow> pasted = AddLine(set.get(), Lamp.get(), u"1", u"1");
    // The line holds a kept stock of 8 for the bolt here. Assign has to drop it along with the
    // ware, or the query would answer 8 instead of the lamp's 30.
    row->Assign(pasted.get());
    EXPECT_EQ(row->Query_WareStoreNumber(), Currency(30));
}

TEST_F(TWareSetTest, WareNumberEntry) {
    Lamp->BarCode = u"6901234567892"_qs;
    // As long as the lamp's bar code and also made of digits only, so a lookup that decided by
    // length alone would miss this ware.
    Ref<TFakeWare> longNumber = AddWare(u"1234567890123"_qs, u"长编号"_qs, QString());
    struct Row {
        const char* name;
        QString typed;
        TFakeWare* bound; // null: unbound
    } rows[] = {
        {"by number", u"B-100"_qs, Bolt.get()},
        {"by bar code", u"6901234567892"_qs, Lamp.get()},
        {"13 characters that are a number, not a bar code", u"1234567890123"_qs, longNumber.get()},
        {"no such ware", u"X-1"_qs, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Ref<TWareSet> set = NewSet();
        // Each case starts bound to the bolt at price 5, so an unknown number has a ware and a
        // price to clear.
        Ref<TWareRow> row = AddLine(set.get(), Bolt.get(), u"2", u"5");
        row->EnterWareSN(r.typed);
        // The typed text stays on the line even when no ware matches, so the user's entry is not
        // lost.
        EXPECT_EQ(row->Detail.WareSN, r.typed);
        EXPECT_EQ(row->Get_WareElement().get(), static_cast<IWareElement*>(r.bound));
        if (!r.bound) {
            EXPECT_FALSE(row->IsAssigned());
            EXPECT_TRUE(row->Get_PerPrice().IsZero());
        } else if (r.bound == Bolt.get()) {
            EXPECT_EQ(row->Get_PerPrice(), Currency(5)); // its own number again: nothing changes
        }
    }
}

TEST_F(TWareSetTest, QuantityAndPriceEntry) {
    struct Row {
        const char* name;
        bool car; // a line with a car column, else the common line
        bool price;
        QString typed;
        // Text for Curr. For input that is refused, this is the value the line falls back to, not
        // the typed one.
        const char16_t* expected;
    } rows[] = {
        {"quantity by calculator", true, false, u"2*3"_qs, u"6"},
        {"full-width quantity", true, false, u"１２"_qs, u"12"},
        {"grouped quantity", true, false, u"1,234.5"_qs, u"1234.5"},
        {"unreadable quantity", true, false, u"abc"_qs, u"1"},
        {"common: no calculator", false, false, u"2*3"_qs, u"1"},
        {"common: no comma retry", false, false, u"1,5"_qs, u"1"},
        {"common: rounded to four places", false, false, u"2.00005"_qs, u"2"},
        {"grouped price", true, true, u"1,234.5"_qs, u"1234.5"},
        {"price by calculator", true, true, u"２*３"_qs, u"6"},
        {"common price by calculator", false, true, u"10/4+1"_qs, u"3.5"},
        {"price after a label", true, true, u"单价12.5"_qs, u"12.5"},
        {"price after a longer label", true, true, u"进货单价8"_qs, u"8"},
        {"empty price", true, true, QString(), u"0"},
        {"unreadable price stays", true, true, u"xyz"_qs, u"7"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Ref<TWareSet> set = r.car ? NewSet<TInAdvWareRow>() : NewSet<TAdvCommWareRow>();
        // Starting at 7 tells the fallbacks apart: an unreadable quantity becomes 1, an unreadable
        // price stays 7 and an empty price becomes 0.
        Ref<TWareRow> row = AddLine(set.get(), Bolt.get(), u"7", u"7");
        Ref<IRow> grid = Supports<IRow>(row);
        // The car column moves the later ones right by one: quantity and price are columns 4 and 5
        // with it, 3 and 4 without.
        const int col = r.car ? (r.price ? 5 : 4) : (r.price ? 4 : 3);
        // Input goes through the grid cell because the text is interpreted there. On a common line
        // "2*3" as quantity gives 1, yet "10/4+1" as price gives 3.5. The quantity 2.00005 lies
        // halfway between 2.0000 and 2.0001 and ends as 2.
        grid->Set_ColumnValue(col, r.typed);
        EXPECT_EQ(r.price ? row->Get_PerPrice() : row->Get_Number(), Curr(r.expected));
    }
}

TEST_F(TWareSetTest, AssignAndCopyDifferInCommentsAndCarModel) {
    Ref<TWareSet> set = NewSet();
    Ref<TWareRow> source = AddLine(set.get(), Lamp.get(), u"2", u"30");
    source->Detail.Comments = u"来源"_qs;
    // Differs from the lamp's own car model, so the checks can tell a copied value from one taken
    // from the ware.
    source->Detail.Applycar = u"改装车"_qs;

    Ref<TWareRow> target = AddLine(set.get(), Bolt.get(), u"1", u"1");
    target->Detail.Comments = u"目标"_qs;
    // Takes over ware, number, quantity and car model but leaves the target's comment alone.
    target->Assign(source.get());
    EXPECT_EQ(target->Get_WareIID(), Lamp->IID());
    EXPECT_EQ(target->Get_WareElement().get(), static_cast<IWareElement*>(Lamp.get())); // not the cached bolt
    EXPECT_EQ(target->Detail.WareSN, u"L-200"_qs);
    EXPECT_EQ(target->Get_Number(), Currency(2));
    EXPECT_EQ(target->Detail.Applycar, u"改装车"_qs);
    EXPECT_EQ(target->Detail.Comments, u"目标"_qs);

    // A copy made by the set also carries the comment, yet gets an IID of its own, so both lines
    // can stand in one set.
    Ref<TWareRow> copy(
        dynamic_cast<TWareRow*>(set->CreateNewRow(static_cast<IWareRow*>(source.get())).get()));
    EXPECT_EQ(copy->Detail.Comments, u"来源"_qs);
    EXPECT_EQ(copy->Detail.Applycar, u"改装车"_qs);
    EXPECT_NE(copy->IID(), source->IID());

    // A common line has no car model: the target falls back to the ware's, the copy to none.
    Ref<TWareSet> common = NewSet<TAdvCommWareRow>();
    Ref<TWareRow> plain = AddLine(common.get(), Lamp.get(), u"1", u"1");
    // The target still holds the modified car model from the first Assign; an empty one in the
    // source must replace it with the lamp's own.
    target->Assign(plain.get());
    EXPECT_EQ(target->Detail.Applycar, u"桑塔纳"_qs);
    // The reference has to be kept in a variable: the cast below yields a plain pointer that does
    // not keep the line alive.
    Ref<IInterface> copied = set->CreateNewRow(static_cast<IWareRow*>(plain.get()));
    EXPECT_TRUE(dynamic_cast<TWareRow*>(copied.get())->Detail.Applycar.isEmpty());
}

TEST_F(TWareSetTest, XmlRoundTripKeepsCountingLines) {
    Ref<TWareSet> set = NewSet();
    Ref<TWareRow> a = AddLine(set.get(), Bolt.get(), u"12345.6789", u"12.5");
    // Quotes, ampersand and angle brackets need escaping, and so does the line break: an XML
    // reader turns a raw one inside an attribute into spaces.
    a->Detail.Comments = u"含\"引号\" & <尖括号>\r\n第二行 'x'"_qs;
    AddLine(set.get(), nullptr, u"4", u"4"); // no ware: not stored
    Ref<TWareRow> c = AddLine(set.get(), Lamp.get(), u"-3", u"0.0001");
    // Not the unit the ware supplies, so reading back must use the stored text and not ask the
    // ware again.
    c->Detail.unitName = u"套"_qs;

    const QString xml = set->XmlText();
    // Fixes the order of the leading attributes and the number format: no grouping, no padded
    // zeros.
    EXPECT_TRUE(xml.startsWith(u"<Wareset><WareRow IID=\"%1\" WareIID=\"%2\" Number=\"12345.6789\" "
                               u"PerPrice=\"12.5\""_qs.arg(a->IID().ToString(), Bolt->IID().ToString())))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(u"Number=\"-3\" PerPrice=\"0.0001\" unitName=\"套\" ApplyCar=\"桑塔纳\""))
        << xml.toStdString();

    Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    ASSERT_TRUE(doc->LoadXml(xml));
    Ref<TWareSet> back = NewSet();
    // Set before reading because the lines receive it while they are being read; it is not part of
    // the stored text.
    back->FPeriodIID = CreateRandomGUID();
    EXPECT_EQ(back->Set_XmlNode(doc->Node().ChildElement(u"Wareset"_qs)), 0);
    // Three lines were written from but only two stored, so index 1 here is the third line of the
    // original set.
    ASSERT_EQ(back->Get_Elements()->Count(), 2);
    for (auto [i, want] : {std::pair{0, a}, std::pair{1, c}}) {
        SCOPED_TRACE(i);
        Ref<TWareRow> got = LineOf(back.get(), i);
        EXPECT_EQ(got->IID(), want->IID());
        EXPECT_EQ(got->Detail, want->Detail);
        EXPECT_EQ(got->PeriodIID, back->FPeriodIID);
    }
    // Writing the read set again must give the same text, IIDs included.
    EXPECT_EQ(back->XmlText(), xml);
}

TEST_F(TWareSetTest, XmlReadingIsTolerantButRefusesBadGUIDs) {
    // Holds a foreign element, an unknown attribute, a grouped quantity, an unreadable price,
    // lines without an IID and one without a ware.
    const QString text =
        u"<Wareset><Other/><WareRow WareIID=\"{96FB4196-949F-403E-BC85-8BEACA448AA6}\" Number=\"1,234.5\" "
        u"PerPrice=\"abc\" Extra=\"x\"/><WareRow Number=\"2\"/></Wareset>"_qs;
    Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    ASSERT_TRUE(doc->LoadXml(text));
    Ref<TWareSet> set = NewSet();
    // A line that is already there shows that reading adds to the set instead of replacing its
    // content.
    AddLine(set.get(), Bolt.get(), u"1", u"1");
    EXPECT_EQ(set->Set_XmlNode(doc->Node().ChildElement(u"Wareset"_qs)), 0);
    ASSERT_EQ(set->Get_Elements()->Count(), 3); // appended, the one without a ware included
    Ref<TWareRow> read = LineOf(set.get(), 1);
    EXPECT_NE(read->IID(), GUID_NULL);
    EXPECT_EQ(read->Get_Number(), Curr(u"1234.5"));
    EXPECT_TRUE(read->Get_PerPrice().IsZero());
    EXPECT_FALSE(LineOf(set.get(), 2)->IsAssigned());
    // The bolt line and the read line with a WareIID count; the last line has none.
    EXPECT_EQ(set->GetWareLineCnt(), 2);

    // A missing node is reported by the return value 1, whereas a malformed GUID below raises an
    // exception.
    EXPECT_EQ(set->Set_XmlNode(TXMLNode()), 1);
    ASSERT_TRUE(doc->LoadXml(u"<Wareset><WareRow WareIID=\"not a guid\"/></Wareset>"_qs));
    EXPECT_THROW(set->Set_XmlNode(doc->Node().ChildElement(u"Wareset"_qs)), EConvertError);
}

TEST_F(TWareSetTest, OrderLinesKeepTheWaresNameAndNumber) {
    Ref<TWareSet> set = NewSet<TOrderAdvWareRow>();
    Ref<TWareRow> row = AddLine(set.get(), Bolt.get(), u"2", u"3");
    Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    ASSERT_TRUE(doc->LoadXml(set->XmlText()));
    EXPECT_EQ(doc->Node().SelectSingleNode(u"Wareset/WareRow/@WareName"_qs).NodeValue().ToString(),
              u"螺栓"_qs);
    // Renamed only after the XML was written and parsed. The set read back below must show the old
    // name, so it comes from the stored attribute and not from the ware in the book.
    Bolt->WareName = u"改名"_qs; // the line remembers the name it was given
    Ref<TWareSet> back = NewSet<TOrderAdvWareRow>();
    back->Set_XmlNode(doc->Node().ChildElement(u"Wareset"_qs));
    auto* order = dynamic_cast<TOrderAdvWareRow*>(LineOf(back.get(), 0).get());
    EXPECT_EQ(order->WareDetail.WareName, u"螺栓"_qs);
    EXPECT_EQ(order->WareDetail.SerialCode, u"B-100"_qs);
}

TEST_F(TWareSetTest, TotalsCountOnlyLinesWithAWare) {
    Ref<TWareSet> set = NewSet();
    EXPECT_TRUE(set->GetSum().IsZero());
    EXPECT_EQ(set->GetWareLineCnt(), 0);
    EXPECT_EQ(set->XmlText(), u"<Wareset/>"_qs);
    EXPECT_TRUE(set->Hint().isEmpty());

    AddLine(set.get(), Bolt.get(), u"12345.6789", u"0.3333");
    // Would add 100 to the quantity and 10000 to the sum if lines without a ware were counted.
    AddLine(set.get(), nullptr, u"100", u"100");
    AddLine(set.get(), Lamp.get(), u"0.0001", u"3");
    // Exact: single precision would lose the last places of the quantity.
    EXPECT_EQ(set->GetWareNumber(), Curr(u"12345.679"));
    // The second line adds 0.0001 × 3 = 0.0003, which makes 4114.8151 in total.
    EXPECT_EQ(set->GetSum(), Curr(u"4114.8148") + Curr(u"0.0003")); // 4114.81477737 rounded
    EXPECT_EQ(set->GetWareLineCnt(), 2);

    set->Red();
    EXPECT_EQ(set->GetWareNumber(), -Curr(u"12345.679"));
    // A second call undoes the first, and the line without a ware is back at 100 as well.
    set->Red();
    EXPECT_EQ(LineOf(set.get(), 1)->Get_Number(), Currency(100));

    // The empty place between the two commas belongs to the line without a ware.
    EXPECT_EQ(set->Hint(), u"B-100 螺栓,,L-200 大灯"_qs);
    AddLine(set.get(), Bolt.get(), u"1", u"1");
    AddLine(set.get(), Lamp.get(), u"1", u"1");
    // Five lines now, but the hint stops after four places, the empty one included, and marks the
    // rest with dots.
    EXPECT_EQ(set->Hint(), u"B-100 螺栓,,L-200 大灯,B-100 螺栓..."_qs);
}

TEST_F(TWareSetTest, IntegrityPointsAtTheFirstBadLine) {
    // Starts at a position no check here expects, so the (0, 0) below must have been written by
    // the call.
    QPoint at(9, 9);
    QString info;
    Ref<TWareSet> set = NewSet();
    EXPECT_FALSE(set->IsIntegrity(at, info));
    EXPECT_EQ(at, QPoint(0, 0));
    EXPECT_EQ(info, u"数据为空"_qs);

    AddLine(set.get(), nullptr, u"0", u"0"); // no ware: not checked
    // A set whose lines all lack a ware is treated like an empty one; the zero quantity is not
    // what gets reported.
    EXPECT_FALSE(set->IsIntegrity(at, info));
    EXPECT_EQ(info, u"数据为空"_qs);

    // A good first line, a bad second one, a bad third one.
    set = NewSet();
    AddLine(set.get(), Bolt.get(), u"2", u"1");
    AddLine(set.get(), Lamp.get(), u"0", u"1");
    AddLine(set.get(), Bolt.get(), u"0", u"1");
    EXPECT_FALSE(set->IsIntegrity(at, info));
    // x is the grid column, here the quantity of a line with a car column, and y the line index.
    // The third line is bad too, but the search stops at the second.
    EXPECT_EQ(at, QPoint(4, 1));
    EXPECT_EQ(info, u"数量不能为零"_qs);

    // Lines that do not count still count in the index; the common line points at column 3.
    set = NewSet<TAdvCommWareRow>();
    AddLine(set.get(), Bolt.get(), u"2", u"1");
    AddLine(set.get(), nullptr, u"0", u"1");
    AddLine(set.get(), Lamp.get(), u"0", u"1");
    EXPECT_FALSE(set->IsIntegrity(at, info));
    // Index 2 although only two lines have a ware: the position must fit the grid, which shows the
    // skipped line too.
    EXPECT_EQ(at, QPoint(3, 2));

    LineOf(set.get(), 2)->Set_Number(Currency(1));
    // A passing check leaves the message as it was, so callers should go by the return value and
    // not by the text.
    info = u"untouched"_qs;
    EXPECT_TRUE(set->IsIntegrity(at, info));
    EXPECT_EQ(info, u"untouched"_qs);
}

TEST_F(TWareSetTest, PasteOverwritesFromThePositionAndAppends) {
    Ref<TWareSet> source = NewSet();
    AddLine(source.get(), Lamp.get(), u"3", u"30");
    AddLine(source.get(), Bolt.get(), u"4", u"40");
    Ref<IInterfaceList> items = MakeRef<TInterfaceList>();
    items->Add(source->Get_Elements()->Get(0));
    items->Add(MakeRef<TInterfaceList>()); // neither a line nor a ware: its place is used up
    items->Add(Ref<IWareElement>(Lamp));

    Ref<TWareSet> set = NewSet();
    AddLine(set.get(), Bolt.get(), u"1", u"1");
    AddLine(set.get(), Bolt.get(), u"1", u"1");
    EXPECT_EQ(set->OverwriteAfter(1, items.get()), S_OK);
    ASSERT_EQ(set->Get_Elements()->Count(), 3);
    EXPECT_EQ(LineOf(set.get(), 0)->Get_WareIID(), Bolt->IID());
    EXPECT_EQ(LineOf(set.get(), 1)->Get_WareIID(), Lamp->IID());
    EXPECT_EQ(LineOf(set.get(), 1)->Get_Number(), Currency(3));
    EXPECT_EQ(LineOf(set.get(), 2)->Get_WareIID(), Lamp->IID());
    // A bare ware brings no quantity, so binding it to the new line turns 0 into 1.
    EXPECT_EQ(LineOf(set.get(), 2)->Get_Number(), Currency(1));

    // A position after the last line overwrites the last line first.
    set->OverwriteAfter(10, source->Get_Elements().get());
    ASSERT_EQ(set->Get_Elements()->Count(), 4);
    EXPECT_EQ(LineOf(set.get(), 2)->Get_Number(), Currency(3));
    EXPECT_EQ(LineOf(set.get(), 3)->Get_Number(), Currency(4));
}

TEST_F(TWareSetTest, DropTakesLinesOnly) {
    Ref<TWareSet> source = NewSet();
    AddLine(source.get(), Lamp.get(), u"3", u"30");
    TInterfaceListMimeData lines(source->Get_Elements());
    Ref<IInterfaceList> wares = MakeRef<TInterfaceList>();
    wares->Add(Ref<IWareElement>(Lamp));
    TInterfaceListMimeData wareData(wares);

    Ref<TWareSet> set = NewSet();
    AddLine(set.get(), Bolt.get(), u"1", u"1");
    // Wares alone are refused here, although OverwriteAfter accepts them in a pasted list.
    EXPECT_EQ(set->DragOver(&wareData), Qt::IgnoreAction);
    EXPECT_EQ(set->DragOver(&lines), Qt::CopyAction);
    Qt::DropAction effect = Qt::IgnoreAction;
    EXPECT_EQ(set->Drop(&lines, effect), S_OK);
    EXPECT_EQ(effect, Qt::CopyAction);
    // Drop takes no position; with a single line present, the dropped line replaces it.
    EXPECT_EQ(LineOf(set.get(), 0)->Get_WareIID(), Lamp->IID());
}

TEST_F(TWareSetTest, RowSetFace) {
    Ref<TWareSet> set = NewSet();
    Ref<IRowSet> rows = Supports<IRowSet>(set);
    ASSERT_TRUE(rows);
    // The columns are the row class's, also before the first line.
    EXPECT_EQ(rows->Get_ColumnCount(), 7);
    AddLine(set.get(), Bolt.get(), u"2", u"0.5");
    AddLine(set.get(), Lamp.get(), u"3", u"0.3333");
    EXPECT_EQ(rows->Get_ColumnCount(), 7);
    EXPECT_EQ(rows->Get_ColumnCaption(6), u"合计"_qs);
    // 2 × 0.5 + 3 × 0.3333 = 1 + 0.9999.
    EXPECT_EQ(rows->Get_ColumnSum(6), Variant(Curr(u"1.9999")));
    EXPECT_EQ(rows->Get_ColumnSum(4), Variant(Currency(5)));
    EXPECT_TRUE(rows->Get_ColumnSum(3).IsEmpty()); // not a summed column
    // The column comes first, then the row. The text is read like typed input, so the cell gives
    // back a Currency and not a string.
    rows->Set_CellValue(4, 0, u"4"_qs);
    EXPECT_EQ(rows->Get_CellValue(4, 0), Variant(Currency(4)));
    // A row beyond the end gives an empty value, and a negative index below gives a null row;
    // neither throws.
    EXPECT_TRUE(rows->Get_CellValue(0, 5).IsEmpty());
    EXPECT_FALSE(rows->Get_Row(-1));

    Ref<IRow> inserted = rows->InsertRow(1);
    // The returned row must be the very object stored at the index, so that editing it edits the
    // set.
    EXPECT_EQ(set->Get_Elements()->Get(1).get(), static_cast<IInterface*>(inserted.get()));
    EXPECT_EQ(set->Get_Elements()->Count(), 3);
    rows->NewRow();
    EXPECT_EQ(set->Get_Elements()->Count(), 4);
    EXPECT_EQ(Supports<IHashObject>(set)->Get_HashValue(), 0);
    EXPECT_EQ(set->Get_ColumnUniqueString(), u"TInAdvWareRow"_qs);
    EXPECT_TRUE(Supports<IUISilk>(set));

    Ref<IWareSet> other = set->CreateI();
    // The new set shares the line class, as the next check shows, but takes over none of the four
    // lines.
    EXPECT_EQ(other->Get_Elements()->Count(), 0);
    EXPECT_EQ(dynamic_cast<TWareSet*>(other.get())->Get_ColumnUniqueString(), u"TInAdvWareRow"_qs);
}
