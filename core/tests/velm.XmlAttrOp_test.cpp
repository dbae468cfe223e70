// Attribute and tag forms: every value written comes back, as a node and as text, with
// blanks, apostrophes, markup and names that end other names.
#include "core/velm.XmlAttrOp.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace kv;

namespace {

// A described object with named text values; it records what it is handed.
class TDescribed : public TLifeObject, public virtual IXmlAttrObject {
public:
    // One empty Variant per name is made up front, so Set_AttrValue can assign by index and a
    // value that was not handed over still reads as empty.
    TDescribed(QString tag, QStringList names) : Tag(std::move(tag)), Names(std::move(names)) {
        for (int i = 0; i < Names.size(); ++i)
            Values.append(Variant());
    }
    QString Tag;
    QStringList Names;
    QList<Variant> Values;

    QString Get_TagName() override { return Tag; }
    // An index past the end gives an empty string here and an empty Variant in Get_AttrValue,
    // while Set_AttrValue needs an index within Values.
    QString Get_AttrName(int Index) override { return Names.value(Index); }
    Variant Get_AttrValue(int Index) override { return Values.value(Index); }
    void Set_AttrValue(int Index, const Variant& Value) override { Values[Index] = Value; }
    int Get_AttrCount() override { return int(Names.size()); }
};

const QStringList Names = {u"IID"_qs, u"Name"_qs, u"WareName"_qs, u"Comments"_qs};
// One value for each entry of Names, in the same order: a braced GUID, apostrophes, a double
// blank, and markup mixed with both kinds of quote.
const QList<Variant> Written = {
    Variant(TGUID::FromLiteral("{96FB4196-949F-403E-BC85-8BEACA448AA6}")),
    Variant(u"O'Neil's part"_qs),
    Variant(u"a b  c"_qs),
    Variant(u"last <one> & \"quoted\" 'x'"_qs),
};

Ref<TDescribed> Source() {
    Ref<TDescribed> obj = MakeRef<TDescribed>(u"Ware"_qs, Names);
    obj->Values = Written;
    return obj;
}

// Comparing texts lets a GUID that was written match a value that comes back as a string of the
// same characters.
QStringList TextsOf(const QList<Variant>& values) {
    QStringList texts;
    for (const Variant& v : values)
        texts << v.ToString();
    return texts;
}

} // namespace

TEST(TAttrXmlOp, TextRoundTripKeepsEveryValue) {
    Ref<TDescribed> source = Source();
    TAttrXmlOp writer(source.get());
    const QString text = writer.Get_XMLValue();
    // An apostrophe inside a value is doubled, so O'Neil's part becomes O''Neil''s part. The
    // element is called row here, although Get_TagName returns Ware.
    EXPECT_TRUE(text.startsWith(u"<row IID='{96FB4196-949F-403E-BC85-8BEACA448AA6}' Name='O''Neil''s part' "))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"/>")) << text.toStdString();

    Ref<TDescribed> target = MakeRef<TDescribed>(u"Ware"_qs, Names);
    // The target starts with four empty values, so equal texts show that each one was read from
    // the string.
    TAttrXmlOp(target.get()).Set_XMLValue(text);
    EXPECT_EQ(TextsOf(target->Values), TextsOf(Written));
}

TEST(TAttrXmlOp, TextReaderLeavesMissingValuesAndReadsUnquotedOnes) {
    Ref<TDescribed> target = MakeRef<TDescribed>(u"Ware"_qs, Names);
    // IID and Name are absent, abc has no quotes and ends at the blank, and the doubled apostrophe
    // in it''s must come back as one.
    TAttrXmlOp(target.get()).Set_XMLValue(u"<row WareName=abc Comments='it''s'/>"_qs);
    EXPECT_TRUE(target->Values[0].IsEmpty());
    EXPECT_TRUE(target->Values[1].IsEmpty()); // "Name=" only inside "WareName="
    EXPECT_EQ(target->Values[2].ToString(), u"abc"_qs);
    EXPECT_EQ(target->Values[3].ToString(), u"it's"_qs);
}

TEST(TAttrXmlOp, NodeRoundTripKeepsEveryValue) {
    Ref<TDescribed> source = Source();
    TXMLNode node = TAttrXmlOp(source.get()).CreateNode();
    // Unlike the text form, the node takes its name from Get_TagName.
    EXPECT_EQ(node.NodeName(), u"Ware"_qs);

    // Through the text of the document, as a stored column holds it.
    Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    // Asserted rather than expected, because the steps below need a parsed document.
    ASSERT_TRUE(doc->LoadXml(node.Xml()));
    Ref<TDescribed> target = MakeRef<TDescribed>(u"Ware"_qs, Names);
    EXPECT_EQ(TAttrXmlOp(target.get()).Set_XmlNode(doc->Node().ChildElement(u"Ware"_qs)), 0);
    EXPECT_EQ(TextsOf(target->Values), TextsOf(Written));

    // An element without an attribute leaves that value alone.
    Ref<TDescribed> partial = MakeRef<TDescribed>(u"Ware"_qs, QStringList(Names) << u"Missing"_qs);
    TAttrXmlOp(partial.get()).Set_XmlNode(doc->Node().ChildElement(u"Ware"_qs));
    EXPECT_TRUE(partial->Values[4].IsEmpty());
}

TEST(TTagXmlOp, TextIsUnescapedLinesAndRoundTrips) {
    Ref<TDescribed> source = Source();
    const QString text = TTagXmlOp(source.get()).Get_XMLValue();
    // Four names give four lines, so the break stands between elements and none follows the last.
    EXPECT_EQ(text.split(u"\r\n"_qs).size(), 4);
    EXPECT_TRUE(text.endsWith(u"<Comments>last <one> & \"quoted\" 'x'</Comments>")) << text.toStdString();

    // A fourth value missing from the text is handed over as Unassigned.
    Ref<TDescribed> three = MakeRef<TDescribed>(u"Ware"_qs, QStringList{Names[0], Names[1], Names[2]});
    three->Values = {Written[0], Written[1], Written[2]};
    Ref<TDescribed> target = MakeRef<TDescribed>(u"Ware"_qs, Names);
    // The old text is there to be replaced: it shows that the reader hands over an empty value
    // instead of skipping index 3.
    target->Values[3] = Variant(u"before"_qs);
    TTagXmlOp(target.get()).Set_XMLValue(TTagXmlOp(three.get()).Get_XMLValue());
    EXPECT_EQ(TextsOf(target->Values.mid(0, 3)), TextsOf(Written.mid(0, 3)));
    EXPECT_TRUE(target->Values[3].IsEmpty());
}

TEST(TTagXmlOp, NodeRoundTripKeepsEveryValue) {
    Ref<TDescribed> source = Source();
    TXMLNode node = TTagXmlOp(source.get()).CreateNode();
    Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    // The markup in the last value has to be escaped in the node's text for this parse to succeed,
    // unlike in Get_XMLValue.
    ASSERT_TRUE(doc->LoadXml(node.Xml()));
    Ref<TDescribed> target = MakeRef<TDescribed>(u"Ware"_qs, Names);
    TTagXmlOp(target.get()).Set_XmlNode(doc->Node().ChildElement(u"Ware"_qs));
    EXPECT_EQ(TextsOf(target->Values), TextsOf(Written));
}
