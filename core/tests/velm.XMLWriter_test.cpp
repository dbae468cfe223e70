// XML records (reading by tag path, forcing paths, round trips, malformed input, copies between
// documents) and the element-list routines (lookup by GUID, synchronisation by status, voucher search).
#include "core/velm.XMLWriter.h"

#include "core/Exception.h"
#include "core/velm.Progress.types.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(TXMLDocumentWriter, ForcePathCreatesOnceAndFindsAfterwards) {
    TXMLStringWriter doc;
    doc.NewDocument();
    TXMLNode c;
    // All three steps are missing and get created, the first one as the document's top element.
    // The node of the last step is handed back for writing.
    EXPECT_TRUE(doc.ForcePath({"a", "b", "c"}, c));
    EXPECT_EQ(c.NodeName(), u"c"_qs);
    EXPECT_EQ(doc.XmlText(), u"<a><b><c/></b></a>"_qs);

    c.SetText(u"x"_qs);
    TXMLNode again;
    EXPECT_TRUE(doc.ForcePath({"a", "b", "c"}, again));
    EXPECT_EQ(again.Text(), u"x"_qs) << "the same element";
    TXMLNode d;
    EXPECT_TRUE(doc.ForcePath({"a", "b", "d"}, d));
    EXPECT_EQ(doc.XmlText(), u"<a><b><c>x</c><d/></b></a>"_qs) << "only the missing step is added";

    TXMLNode attr;
    c.SetAttribute(u"k"_qs, u"v"_qs);
    // The answer is false, yet attr is filled: the node was found, but it is not an element that
    // can take children or text. With an empty path the node stays null as well.
    EXPECT_FALSE(doc.ForcePath({"a", "b", "c", "@k"}, attr)) << "an existing attribute is no element";
    EXPECT_EQ(attr.NodeValue(), Variant(u"v"_qs));
    TXMLNode none;
    EXPECT_FALSE(doc.ForcePath({}, none));
    EXPECT_TRUE(none.IsNull());
}

TEST(TXMLDocumentWriter, WriterRefusesWhatWouldBreakTheDocument) {
    TXMLStringWriter doc;
    ASSERT_TRUE(doc.LoadXml(u"<Company Name='x'/>"_qs));
    TXMLNode node;
    // A document can have one top element, and Company already holds that place, so the path would
    // have to start a second one.
    EXPECT_THROW(doc.ForcePath({"Rights", "Item"}, node), Exception) << "a second top element";
    EXPECT_THROW(doc.ForcePath({"Company", "@Name2"}, node), Exception)
        << "an attribute step is no element name";
    EXPECT_THROW(doc.ForcePath({"Company", "1st"}, node), Exception);
    TXMLNode company = doc.SelectNode({"Company"});
    EXPECT_THROW(company.SetAttribute(u"Name"_qs, u"bell\u0007"_qs), Exception) << "a control character";
    EXPECT_THROW(company.SetText(QString(u"a\0b"_qs)), Exception) << "NUL would cut the text short";
    EXPECT_THROW(company.SetText(QString(QChar(0xD800))), Exception) << "unpaired surrogate";
    // Checks that the refused calls left nothing half done, such as an added child or a cleared
    // attribute. The double quotes show that the text is written anew and not kept from the input.
    EXPECT_EQ(doc.XmlText(), u"<Company Name=\"x\"/>"_qs) << "nothing was changed";
    // A valid surrogate pair, tab and line breaks are accepted, in contrast to the refused values
    // above. Text() trims blanks at the ends, so only the emoji comes back.
    company.SetText(u"😀\t\r\n"_qs);
    EXPECT_EQ(doc.SelectNode({"Company"}).Text(), u"😀"_qs);
}

TEST(TXMLDocumentWriter, WriterRefusesNamesItsReaderRejects) {
    struct Row {
        const char* name;
        QString element;
        bool accepted;
    } rows[] = {
        {"Chinese name", u"配件"_qs, true},           {"middle dot inside", u"x\u00B7y"_qs, true},
        {"middle dot first", u"\u00B7x"_qs, false},   {"superscript zero first", u"\u2070x"_qs, false},
        {"multiplication sign", u"\u00D7"_qs, false}, {"Arabic-Indic digit first", u"\u0660"_qs, false},
        {"undeclared prefix", u"a:b"_qs, false},      {"declared prefix", u"k:b"_qs, true},
    };
    // U+00B7 may stand inside an XML name but not begin it, so position matters as well as the
    // character. A prefix is accepted only if it is declared in scope, which the root does for k.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXMLStringWriter doc;
        ASSERT_TRUE(doc.LoadXml(u"<Root xmlns:k='urn:k'><Item/></Root>"_qs));
        TXMLNode item = doc.SelectNode({"Root", "Item"});
        if (!row.accepted) {
            EXPECT_THROW(item.AppendElement(row.element), Exception);
            continue;
        }
        item.AppendElement(row.element).SetAttribute(u"v"_qs, u"1"_qs);
        // A second document parses the output, which proves that the names the writer accepts are
        // also names its reader takes.
        TXMLStringWriter reader;
        EXPECT_TRUE(reader.LoadXml(doc.XmlText())) << doc.XmlText().toStdString();
    }
}

TEST(TXMLStringWriter, DeeplyNestedReplyReadsWithoutRecursion) {
    // Replies come over the network: a deep nesting must not exhaust the stack.
    const int depth = 1000000;
    QString text;
    // Each level takes 3 characters to open and 4 to close, hence 7 per level, with a few more for
    // the text in the middle.
    text.reserve(depth * 7 + 16);
    for (int i = 0; i < depth; ++i)
        text += u"<a>"_qs;
    text += u"deep"_qs;
    for (int i = 0; i < depth; ++i)
        text += u"</a>"_qs;
    TXMLStringWriter doc;
    ASSERT_TRUE(doc.LoadXml(text));
    // Reading the text has to get down a million levels too, so this step must avoid recursion
    // just like the parser.
    EXPECT_EQ(doc.DOMDocument->Node().Text(), u"deep"_qs);
}

TEST(TXMLStringWriter, InitialByteOrderMarkOfAValueStays) {
    const QString value = u"\uFEFF配件"_qs;
    TXMLStringWriter writer;
    writer.NewDocument();
    TXMLNode node;
    ASSERT_TRUE(writer.ForcePath({"Ware", "Name"}, node));
    node.SetText(value);
    // Finds the top element made above instead of adding one, so the attribute lands on the same
    // Ware.
    ASSERT_TRUE(writer.ForcePath({"Ware"}, node));
    node.SetAttribute(u"Code"_qs, value);
    TXMLStringWriter reader;
    ASSERT_TRUE(reader.LoadXml(writer.XmlText()));
    // A reader may drop a leading U+FEFF as a byte order mark, which is right for a file but would
    // damage a value. The three reads cover a text node, an attribute and the trimmed Text().
    EXPECT_EQ(reader.ReadValue({"Ware", "Name", "text()"}), Variant(value));
    EXPECT_EQ(reader.ReadValue({"Ware", "@Code"}), Variant(value));
    EXPECT_EQ(reader.SelectNode({"Ware", "Name"}).Text(), value);
}

TEST(TXMLStringWriter, ValuesSurviveTheRoundTrip) {
    struct Row {
        const char* name;
        TTagPath path; // the last step names the attribute ("@...") or, without "@", the element's text
        QString value;
    } rows[] = {
        {"markup characters", {"Flow", "Step", "@Caption"}, u"a<b>&\"c\"'d'"_qs},
        {"Chinese text", {"Flow", "Step", "Name"}, u"审批流程 一"_qs},
        {"line breaks and tab in an attribute", {"Flow", "@Note"}, u"line 1\r\nline 2\tend"_qs},
        {"line breaks in text", {"Flow", "Memo"}, u"one\ntwo"_qs},
        {"numbers as written", {"Flow", "@Amount"}, u"1234.5"_qs},
        {"empty attribute", {"Flow", "@Empty"}, QString()},
    };
    TXMLStringWriter writer;
    writer.NewDocument();
    for (const Row& row : rows) {
        TTagPath elementPath = row.path;
        QString last = elementPath.takeLast();
        TXMLNode node;
        // ForcePath refuses to create an attribute step, so the element is forced first and the
        // attribute set on it, without the leading "@".
        if (last.startsWith(u'@')) {
            ASSERT_TRUE(writer.ForcePath(elementPath, node));
            // An XML reader turns raw tabs and line breaks in an attribute into blanks, so the
            // writer must write them as character references for the note to come back unchanged.
            node.SetAttribute(last.mid(1), row.value);
        } else {
            ASSERT_TRUE(writer.ForcePath(row.path, node));
            node.SetText(row.value);
        }
    }
    TXMLStringWriter reader;
    ASSERT_TRUE(reader.LoadXml(writer.XmlText())) << writer.XmlText().toStdString();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TTagPath path = row.path;
        // Reading an element itself gives Null, so the text node is addressed. The addition joins
        // the last step, which makes "Name/text()" a single entry of the path.
        if (!path.last().startsWith(u'@')) path.last() += u"/text()"_qs;
        if (row.value.isEmpty()) {
            // An empty attribute must read as an empty string and not as Unassigned, which would
            // mean that it does not exist.
            EXPECT_EQ(reader.ReadValue(path), Variant(QString()));
            continue;
        }
        EXPECT_EQ(reader.ReadValue(path), Variant(row.value));
    }
}

TEST(TXMLStringWriter, ElementsCopyBetweenDocuments) {
    TXMLStringWriter source;
    ASSERT_TRUE(source.LoadXml(u"<r><x a=\"1\"><y/></x><z/><x a=\"2\"/></r>"_qs));
    // Picks direct children by name in document order, so z is left out.
    const QList<TXMLNode> xs = source.SelectNode({"r"}).ChildElements(u"x"_qs);
    ASSERT_EQ(xs.size(), 2);
    EXPECT_EQ(xs[0].Xml(), u"<x a=\"1\"><y/></x>"_qs);

    TXMLStringWriter target;
    target.NewDocument();
    TXMLNode top = target.DOMDocument->Node().AppendElement(u"t"_qs);
    for (const TXMLNode& x : xs)
        top.AppendCopy(x);
    // Each copy brings its attributes and children along, and it belongs to the target document.
    EXPECT_EQ(target.XmlText(), u"<t><x a=\"1\"><y/></x><x a=\"2\"/></t>"_qs);
    // The document node already has its top element, so a further copy at that level is refused
    // like any second top element.
    EXPECT_THROW(target.DOMDocument->Node().AppendCopy(top), Exception); // a second top element
}

TEST(TXMLDocumentReader, ReadValueByNodeKind) {
    TXMLStringWriter doc;
    ASSERT_TRUE(doc.LoadXml(u"<Company Name='汽配' Tel=''><Address>  东路 1 号 </Address></Company>"_qs));
    struct Row {
        const char* name;
        TTagPath path;
        Variant expected;
    } rows[] = {
        {"attribute", {"Company", "@Name"}, Variant(u"汽配"_qs)},
        {"empty attribute", {"Company", "@Tel"}, Variant(QString())},
        {"text node keeps its blanks", {"Company", "Address", "text()"}, Variant(u"  东路 1 号 "_qs)},
        {"element is Null", {"Company", "Address"}, Variant::Null()},
        {"missing attribute is Unassigned", {"Company", "@Fax"}, Variant()},
        {"missing element is Unassigned", {"Company", "Bank", "@No"}, Variant()},
        {"empty path is Unassigned", {}, Variant()},
    };
    // Three kinds of nothing must stay apart: an empty string for a value that is there but empty,
    // Null for an element, which has no value of its own, and Unassigned for a path that finds no
    // node.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(doc.ReadValue(row.path), row.expected);
    }
    // The same content as in the text() row, but Text() drops the blanks at both ends.
    EXPECT_EQ(doc.SelectNode({"Company", "Address"}).Text(), u"东路 1 号"_qs);
    EXPECT_THROW(doc.ReadValue({"Company", "Address["}), Exception) << "not an XPath expression";
    EXPECT_EQ(TXMLDocumentReader{}.ReadValue({"a"}), Variant()) << "no document";
}

TEST(TXMLStringWriter, OnlyWellFormedTextLoads) {
    struct Row {
        const char* name;
        QString text;
        bool wellFormed;
    } rows[] = {
        {"empty", QString(), false},
        {"plain text", u"Administrator"_qs, false},
        {"unclosed", u"<a><b></a>"_qs, false},
        {"two top elements", u"<a/><b/>"_qs, false},
        {"text after the top element", u"<a/>tail"_qs, false},
        {"undeclared entity", u"<a>&nbsp;</a>"_qs, false},
        {"end tag of another element", u"<a><b></c></a>"_qs, false},
        {"less-than sign in a value", u"<a x='<'/>"_qs, false},
        {"attribute given twice", u"<a x='1' x='2'/>"_qs, false},
        {"attributes without a blank between", u"<a x='1'y='2'/>"_qs, false},
        {"unclosed value", u"<a x='1/>"_qs, false},
        {"lone ampersand", u"<a>&</a>"_qs, false},
        {"]]> in text", u"<a>]]></a>"_qs, false},
        {"control character by number", u"<a>&#1;</a>"_qs, false},
        {"character number beyond Unicode", u"<a>&#x110000;</a>"_qs, false},
        // The plain form the program writes, and the rest of XML.
        {"blanks around", u" \r\n<a x=\"1\" >\t</a >\n"_qs, true},
        {"references", u"<a x='&lt;&amp;&quot;&#38;&#x26;'>&gt;&apos;]]&#62;</a>"_qs, true},
        {"nested, both quotes", u"<a x='1'><b y=\"'\"/><b y='\"'>配件 😀</b></a>"_qs, true},
        {"declaration and comment", u"<?xml version='1.0'?><!-- c --><a x='1'/>"_qs, true},
        {"CDATA and prefixes", u"<a x='1' xmlns:k='urn:k'><k:b><![CDATA[<&]]></k:b></a>"_qs, true},
        {"Chinese names", u"<a x='1'><配件/></a>"_qs, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXMLStringWriter doc;
        EXPECT_EQ(doc.LoadXml(row.text), row.wellFormed);
        if (row.wellFormed) {
            // Each well-formed row is built around a top element a with a non-empty x, so one
            // check fits them all.
            EXPECT_FALSE(doc.ReadValue({"a", "@x"}).ToString().isEmpty());
            continue;
        }
        // A failed load must not leave a partial tree: reading finds nothing, the text is empty,
        // and a new path can be forced at once.
        EXPECT_EQ(doc.ReadValue({"a"}), Variant());
        EXPECT_EQ(doc.XmlText(), QString());
        TXMLNode node;
        EXPECT_TRUE(doc.ForcePath({"a"}, node)) << "the document stays usable";
    }
    TXMLStringWriter closed;
    closed.LoadXml(u"<a/>"_qs);
    closed.Close();
    EXPECT_EQ(closed.ReadValue({"a"}), Variant());
}

TEST(TXMLNode, AnAttributePathSelectsTheAttribute) {
    const Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    ASSERT_TRUE(doc->LoadXml(u"<a x='1' y='' xmlns='urn:a' k.2-_='3'><b x='2'/></a>"_qs));
    // The step without a prefix finds the element although xmlns puts it in a namespace.
    const TXMLNode a = doc->Node().SelectSingleNode(u"a"_qs);
    struct Row {
        QString path;
        Variant value; // Unassigned: no node
    } rows[] = {
        {u"@x"_qs, u"1"_qs},   {u"@y"_qs, u""_qs},        {u"@k.2-_"_qs, u"3"_qs}, {u"@z"_qs, Variant()},
        {u"@X"_qs, Variant()}, {u"@xmlns"_qs, Variant()}, // a namespace declaration is no attribute
        {u"b/@x"_qs, u"2"_qs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        // A null node gives Unassigned, so the table tells the present but empty @y from the
        // missing @z. Names match by exact case, which is why @X finds nothing.
        EXPECT_EQ(a.SelectSingleNode(row.path).NodeValue(), row.value);
    }
    EXPECT_EQ(a.SelectSingleNode(u"@x"_qs).NodeName(), u"x"_qs);
    EXPECT_TRUE(a.SelectSingleNode(u"@x"_qs).SelectSingleNode(u"@x"_qs).IsNull()) << "an attribute has none";
    EXPECT_TRUE(doc->Node().SelectSingleNode(u"@x"_qs).IsNull()) << "nor has the document";
    EXPECT_TRUE(TXMLNode().SelectSingleNode(u"@x"_qs).IsNull());
    EXPECT_THROW(a.SelectSingleNode(u"@"_qs), Exception) << "no name: read as XPath, refused";
}

TEST(TXMLStringWriter, NodesKeepTheirDocumentAlive) {
    TXMLNode node;
    {
        TXMLStringWriter doc;
        ASSERT_TRUE(doc.LoadXml(u"<a><b>kept</b></a>"_qs));
        node = doc.SelectNode({"a", "b"});
        // The writer lets go of the document and is then destroyed; the node alone must keep the
        // tree it points into.
        doc.Close();
    }
    EXPECT_EQ(node.Text(), u"kept"_qs);
}

// Element lists ---------------------------------------------------------------------------

namespace {

class TItem : public TUniqueElement, public virtual IElement {
public:
    // The identity is set from outside, so two distinct objects can carry the same GUID, which the
    // lookup and search tests rely on.
    explicit TItem(const TGUID& g, QString caption = {}) : FCaption(std::move(caption)) { SetUniqueIID(g); }
    QString Caption() override { return FCaption; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }

private:
    QString FCaption;
};

// Has neither identity, caption nor synchronisation, and stands in the lists for an element that
// the routines must pass over.
class TPlain : public TLifeObject {};

class TSync : public TLifeObject, public virtual ISynchronizationAble {
public:
    TSync(int status, bool dirty) : Status(status), Dirty(dirty) {}
    HRESULT Synchronization(int Direction, IProgressTaskCallback*) override {
        EXPECT_EQ(Direction, 0);
        ++Reads;
        // Reading makes the element current, so a second synchronisation of the same object would
        // find status 1.
        Status = 1;
        return 0;
    }
    int Get_Synstatus() override { return Status; }
    void Set_SynStatus(int Value) override { Status = Value; }
    bool QueryIsDirty() override { return Dirty; }
    // The values used by the table below: 0 never read, 1 current, 2 marked stale, 4 being read.
    int Status;
    bool Dirty;
    int Reads = 0;
};

constexpr TGUID G1 = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000001}");
constexpr TGUID G2 = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000002}");

Ref<IInterfaceList> ListOf(std::initializer_list<Ref<IInterface>> items) {
    Ref<IInterfaceList> list = MakeRef<TInterfaceList>();
    for (const Ref<IInterface>& item : items)
        list->Add(item);
    return list;
}

} // namespace

TEST(ElementList, LookupByIdentity) {
    Ref<IInterface> a = MakeRef<TItem>(G1), b = MakeRef<TItem>(G2), twinOfB = MakeRef<TItem>(G2);
    Ref<IInterface> plain = MakeRef<TPlain>(), otherPlain = MakeRef<TPlain>();
    Ref<IInterfaceList> list = ListOf({plain, nullptr, a, b});

    // The null entry and the one without identity are passed over but keep their places, so b is
    // found at 3, not at 1.
    EXPECT_EQ(IndexOfIID(G2, list.get()), 3);
    EXPECT_EQ(IndexOfIID(G2, nullptr), -1);
    EXPECT_EQ(IndexOfIID(TGUID::FromLiteral("{00000000-0000-0000-0000-000000000009}"), list.get()), -1);
    Ref<IUniqueObject> found;
    EXPECT_TRUE(FindByIID(G1, list.get(), found));
    EXPECT_EQ(found.get(), dynamic_cast<IUniqueObject*>(a.get()));
    // The variable still holds the element found before; a failed search has to clear it, even
    // without a list.
    EXPECT_FALSE(FindByIID(G1, nullptr, found));
    EXPECT_FALSE(found);

    struct Row {
        const char* name;
        IInterface *x, *y;
        bool same;
    } rows[] = {
        {"same reference without identity", plain.get(), plain.get(), true},
        {"equal IIDs", b.get(), twinOfB.get(), true},
        {"different IIDs", a.get(), b.get(), false},
        {"only one has an identity", a.get(), plain.get(), false},
        {"two objects without identity", plain.get(), otherPlain.get(), false},
        {"null and an object", nullptr, a.get(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Identity comes from the same reference or from equal IIDs. Two objects that both lack an
        // IID are not taken as equal.
        EXPECT_EQ(SameUniqueObject(row.x, row.y), row.same);
    }
}

TEST(ElementList, SynchronizeByStatus) {
    struct Row {
        const char* name;
        int status;
        bool dirty;
        HRESULT element, run; // answers of SynchronizeElement and SynchronizeAble::Run
        int elementReads, runReads;
    } rows[] = {
        {"never read", 0, false, 0, 0, 1, 1}, {"marked stale", 2, false, 0, 0, 1, 1},
        {"current", 1, false, 0, 0, 0, 0},    {"current but dirty", 1, true, 0, 0, 0, 1},
        {"reading", 4, false, 1, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Two objects per row, because the first call may change the status and would spoil the
        // second one.
        Ref<TSync> a = MakeRef<TSync>(row.status, row.dirty), b = MakeRef<TSync>(row.status, row.dirty);
        EXPECT_EQ(SynchronizeElement(a.get(), nullptr), row.element);
        EXPECT_EQ(a->Reads, row.elementReads);
        // The two routines differ in one row: a dirty element that counts as current is read again
        // by Run but left alone by SynchronizeElement. While a read is under way (status 4) both
        // answer 1 and start no other.
        EXPECT_EQ(SynchronizeAble::Run(b.get(), nullptr), row.run);
        EXPECT_EQ(b->Reads, row.runReads);
    }
    Ref<TPlain> plain = MakeRef<TPlain>();
    EXPECT_EQ(SynchronizeElement(plain.get(), nullptr), 1);
    EXPECT_EQ(SynchronizeAble::Run(nullptr, nullptr), 1);
    EXPECT_EQ(SynchronizeViewElement(nullptr, nullptr), 1);
}

namespace {

class TCollection : public TItem, public virtual ICollection, public virtual ISynchronizationAble {
public:
    explicit TCollection(Ref<IInterfaceList> elements) : TItem(G1), FElements(std::move(elements)) {}
    Ref<IInterfaceList> Get_Elements() override { return FElements; }
    HRESULT Synchronization(int, IProgressTaskCallback*) override {
        Status = 1;
        return 0;
    }
    int Get_Synstatus() override { return Status; }
    void Set_SynStatus(int Value) override { Status = Value; }
    bool QueryIsDirty() override { return false; }
    int Status = 0;

private:
    Ref<IInterfaceList> FElements;
};

class TSearchable : public TLifeObject, public virtual IVSearchAble {
public:
    TSearchable(QString caption, Ref<IInterfaceList> hits, uint32_t* clock, uint32_t cost)
        : FCaption(std::move(caption)), FHits(std::move(hits)), FClock(clock), FCost(cost) {}
    QString Caption() override { return FCaption; }
    HRESULT SearchBySN(const QString& Sn, bool bPartEqual, Ref<IInterface>& result,
                       IProgressTaskCallback*) override {
        // Raised before the search is counted or the clock moves, so a failed search leaves no
        // trace in Searches.
        if (Sn == u"boom"_qs) throw Exception(u"search failed"_qs);
        ++Searches;
        SeenPart = bPartEqual;
        *FClock += FCost;
        // Makes a new collection for each search, or none if there are no hits. The next line
        // keeps it, so a test can check afterwards whether it was read.
        result = FHits ? Ref<IInterface>(MakeRef<TCollection>(FHits)) : nullptr;
        Collection = Supports<ISynchronizationAble>(result);
        return 0;
    }
    int Searches = 0;
    bool SeenPart = false;
    Ref<ISynchronizationAble> Collection;

private:
    QString FCaption;
    Ref<IInterfaceList> FHits;
    uint32_t* FClock;
    uint32_t FCost;
};

class TProgress : public TLifeObject, public virtual IProgressTaskCallback {
public:
    int BeginTask(const QString& name) override {
        Log << u"begin "_qs + name;
        return 0;
    }
    // Both ways to begin write the same entry, so the logs do not depend on which one is used.
    int BeginStepTask(const QString& name, int) override { return BeginTask(name); }
    int ShowPosition(const QString& text, uint32_t elapsedMs, int percent) override {
        Log << QStringLiteral("show %1 %2ms %3%").arg(text).arg(elapsedMs).arg(percent);
        return 0;
    }
    int ShowMarquee(const QString&, uint32_t) override { return 0; }
    int ShowText(const QString&) override { return 0; }
    // Counts first and then compares: with StopAfter = 1 the first question lets the search go on
    // and the second stops it.
    bool QueryStoped() override { return ++Queries > StopAfter; }
    bool IsReady() override { return true; }
    void EndTask() override { Log << u"end"_qs; }
    QStringList Log;
    int Queries = 0;
    int StopAfter = 1000;
};

struct SearchVouchersTest : ::testing::Test {
    void SetUp() override {
        // The source captures the fixture, so TearDown must take it out again; a later test would
        // otherwise read the clock of a destroyed object.
        SetTickSource([this] { return Clock; });
        Ref<IInterface> v1 = MakeRef<TItem>(G1), v2 = MakeRef<TItem>(G2), v3 = MakeRef<TItem>(G2);
        // The last argument is what a search costs in ms: 15 here, then 10 and 0. The clock moves
        // only through searches, which makes the times in the progress log exact.
        In = MakeRef<TSearchable>(u"进货单"_qs, ListOf({v1, v2}), &Clock, 15);
        Out = MakeRef<TSearchable>(u"销售单"_qs, nullptr, &Clock, 10);
        Order = MakeRef<TSearchable>(u"订货单"_qs, ListOf({v3}), &Clock, 0);
        List = ListOf({In, MakeRef<TPlain>(), Out, Order});
    }
    void TearDown() override { SetTickSource(nullptr); }
    uint32_t Clock = 1000;
    Ref<TSearchable> In, Out, Order;
    Ref<IInterfaceList> List;
};

} // namespace

TEST_F(SearchVouchersTest, WithoutCallbackSearchesEverySearchable) {
    Ref<IInterfaceList> results;
    EXPECT_EQ(SearchVouchers(List.get(), u"201507-001"_qs, true, nullptr, results), 0);
    // Two hits from the first searchable, none from the second and one from the last. Two of the
    // three share the GUID G2, so hits are not merged by identity.
    ASSERT_EQ(results->Count(), 3);
    EXPECT_EQ(In->Searches + Out->Searches + Order->Searches, 3);
    EXPECT_TRUE(In->SeenPart);
    EXPECT_EQ(In->Collection->Get_Synstatus(), 1) << "each found collection is read";
    // A null list is not an error; the results of the previous search are replaced by an empty
    // list.
    EXPECT_EQ(SearchVouchers(nullptr, u"x"_qs, false, nullptr, results), 0);
    EXPECT_EQ(results->Count(), 0);
}

TEST_F(SearchVouchersTest, ShowsProgressAtMostEvery20MsAndStopsWhenAsked) {
    Ref<TProgress> progress = MakeRef<TProgress>();
    Ref<IInterfaceList> results;
    // The one show comes before the fourth item is searched: 15 + 10 ms have passed, and 3 of 4
    // items are done, which is 75 percent. The item that cannot be searched counts in the total.
    EXPECT_EQ(SearchVouchers(List.get(), u"sn"_qs, false, progress.get(), results), 0);
    // The first item comes before 20 ms have passed; the second after 15 (no), the third after 25.
    EXPECT_EQ(progress->Log, (QStringList{u"begin 搜索单据"_qs, u"show 订货单 25ms 75%"_qs, u"end"_qs}));
    EXPECT_EQ(results->Count(), 3);

    Ref<TProgress> stopping = MakeRef<TProgress>();
    stopping->StopAfter = 1;
    Ref<TSearchable> first = In;
    // The searches of the run above are still counted in these objects, so the counts start again
    // here.
    In->Searches = Out->Searches = Order->Searches = 0;
    EXPECT_EQ(SearchVouchers(List.get(), u"sn"_qs, false, stopping.get(), results), 0);
    EXPECT_EQ(first->Searches, 1);
    EXPECT_EQ(Out->Searches + Order->Searches, 0) << "stopped before the second searchable";
    EXPECT_EQ(results->Count(), 2) << "what was found before stopping is kept";
    EXPECT_EQ(stopping->Log.last(), u"end"_qs);
}

TEST_F(SearchVouchersTest, ProgressRoundsAsEveryProgressDisplay) {
    // One of eight searched after 25 ms: 12.5 % shows as the progress worker rounds it.
    Ref<IInterfaceList> items = MakeRef<TInterfaceList>();
    // Only this search takes time. The show that follows is due at 25 ms with one of eight done,
    // and with the clock then standing still no other becomes due.
    items->Add(MakeRef<TSearchable>(u"进货单"_qs, nullptr, &Clock, 25));
    for (int i = 1; i < 8; ++i)
        items->Add(MakeRef<TSearchable>(u"销售单"_qs, nullptr, &Clock, 0));
    Ref<TProgress> progress = MakeRef<TProgress>();
    Ref<IInterfaceList> results;
    SearchVouchers(items.get(), u"sn"_qs, false, progress.get(), results);
    ASSERT_GE(progress->Log.size(), 2);
    // Compares with RoundPercent instead of a fixed number, so both displays keep rounding a half
    // the same way. Entry 0 is the begin line.
    EXPECT_EQ(progress->Log[1], QStringLiteral("show 销售单 25ms %1%").arg(RoundPercent(1, 8)));
}

TEST_F(SearchVouchersTest, TaskClosesWhenASearchRaises) {
    Ref<TProgress> progress = MakeRef<TProgress>();
    Ref<IInterfaceList> results;
    EXPECT_THROW(SearchVouchers(List.get(), u"boom"_qs, false, progress.get(), results), Exception);
    // The exception reaches the caller, but the task must be closed on the way, or the progress
    // display would stay open.
    EXPECT_EQ(progress->Log.last(), u"end"_qs);
}

TEST(ElementList, FillStringsWithElementsNamesUnknownElements) {
    Ref<IInterface> named = MakeRef<TItem>(G1, u"一号库"_qs), plain = MakeRef<TPlain>();
    Ref<TCollection> collection = MakeRef<TCollection>(ListOf({named, plain}));
    // Starts with an old entry to show that filling replaces the content and does not append to
    // it.
    TStringObjects strings{{u"stale"_qs, nullptr}};
    FillStringsWithElements(collection.get(), strings);
    ASSERT_EQ(strings.size(), 2);
    EXPECT_EQ(strings[0].Text, u"一号库"_qs);
    EXPECT_EQ(strings[0].Object, named);
    // An element that offers no caption still gets its line, so the strings keep the same count
    // and order as the elements.
    EXPECT_EQ(strings[1].Text, u"未知"_qs);
    EXPECT_EQ(strings[1].Object, plain);
    FillStringsWithElements(nullptr, strings);
    // Without a collection the strings are emptied too, so no entries of an earlier one remain.
    EXPECT_TRUE(strings.isEmpty());
}
