// The DOM document over pugixml, the tag-path records and the element-list routines.
#include "core/velm.XMLWriter.h"

#include "core/Exception.h"
#include "core/uCommFunc.h"
#include "core/velm.Progress.types.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace kv {

struct TXMLDOMDocument::TData {
    pugi::xml_document Doc;
};

// Converts between TXMLNode's opaque handles and the library's node types.
struct TXMLNode::TAccess {
    static pugi::xml_node Node(const TXMLNode& n) {
        return pugi::xml_node(static_cast<pugi::xml_node_struct*>(n.FNode));
    }
    static pugi::xml_attribute Attr(const TXMLNode& n) {
        return pugi::xml_attribute(static_cast<pugi::xml_attribute_struct*>(n.FAttr));
    }
    static TXMLNode Make(const Ref<TXMLDOMDocument>& doc, pugi::xml_node node,
                         pugi::xml_attribute attr = {}) {
        TXMLNode n;
        if (!node && !attr) return n;
        n.FDocument = doc;
        n.FNode = node.internal_object();
        n.FAttr = attr.internal_object();
        return n;
    }
};

namespace {

std::string Utf8(const QString& text) {
    return text.toStdString();
}

QString FromUtf8(const char* text) {
    return Utf8Text(text);
}

bool IsNameStart(QChar c) {
    return c.isLetter() || c == u'_' || c == u':' || c.unicode() >= 0x80;
}

// Could be an XML name: no ASCII character that a name cannot hold, so that the name cannot
// change the shape of the probe below.
bool IsXmlName(const QString& name) {
    if (name.isEmpty() || !IsNameStart(name[0])) return false;
    for (QChar c : name)
        if (!IsNameStart(c) && !c.isDigit() && c != u'-' && c != u'.') return false;
    return true;
}

// A character that XML can hold; a surrogate is none (a pair stands for one beyond U+FFFF).
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Refuses a value with a character that XML cannot hold (controls, unpaired surrogates): the
// document would be written but could never be read again.
void CheckXmlChars(const QString& owner, const QString& value) {
    for (qsizetype i = 0; i < value.size(); ++i) {
        char16_t c = value[i].unicode();
        bool ok = IsXmlChar(c);
        if (QChar::isHighSurrogate(c) && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            ++i;
            ok = true;
        }
        if (!ok)
            throw Exception(
                QStringLiteral("The value of the XML node '%1' holds the character U+%2, which XML "
                               "cannot store")
                    .arg(owner)
                    .arg(uint(c), 4, 16, QLatin1Char('0')));
    }
}

// Collects what the library writes.
struct TStringWriter : pugi::xml_writer {
    std::string Text;
    void write(const void* data, size_t size) override { Text.append(static_cast<const char*>(data), size); }
};

bool IsTextNode(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The text nodes below `top` in document order. A walk, not a recursion: a document from the
// network may nest elements as deep as it likes.
void AppendText(pugi::xml_node top, std::string& out) {
    pugi::xml_node node = top.first_child();
    while (node) {
        if (IsTextNode(node))
            out += node.value();
        else if (node.type() == pugi::node_element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != top && !node.next_sibling())
            node = node.parent();
        if (node == top) break;
        node = node.next_sibling();
    }
}

bool IsXmlSpace(char16_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsPlainNameChar(char16_t c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           (!first && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
}

// A name of ASCII letters, digits, "_", "-" and ".", which XML and XPath read alike. Names
// that start with "xml" are reserved (namespace declarations among them) and are none.
bool IsPlainName(QStringView name) {
    if (name.isEmpty() || !IsPlainNameChar(name[0].unicode(), true)) return false;
    for (QChar c : name)
        if (!IsPlainNameChar(c.unicode(), false)) return false;
    const auto lower = [&](int i) { return name.size() > i ? char16_t(name[i].unicode() | 0x20) : u'\0'; };
    return !(lower(0) == 'x' && lower(1) == 'm' && lower(2) == 'l');
}

// Whether a name in UTF-8 is the plain name.
bool SamePlainName(const char* utf8, QStringView plain) {
    qsizetype i = 0;
    for (; i < plain.size(); ++i)
        if (utf8[i] != char(plain[i].unicode())) return false; // also where utf8 is shorter
    return utf8[i] == 0;
}

// A reader of the plain form of XML that the program writes: one top element between blanks,
// names of ASCII letters, digits, "_", "-" and "." without prefixes, quoted attribute values,
// text, and the five named and the numeric character references; nothing else (no
// declaration, comment, CDATA or processing instruction). Answers true only for such a text
// that is well-formed; false means "not known", never "not well-formed".
class TPlainXmlCheck {
public:
    explicit TPlainXmlCheck(const QString& text)
        : S(reinterpret_cast<const char16_t*>(text.utf16())), N(text.size()) {}

    bool Run() {
        SkipSpaces();
        if (!Element()) return false;
        while (!Open.empty()) {
            if (!Content() || !EndTag()) return false;
        }
        SkipSpaces();
        return I == N;
    }

private:
    const char16_t* S;
    qsizetype N, I = 0;
    std::vector<QStringView> Open;       // the elements not yet closed, innermost last
    std::vector<QStringView> Attributes; // the names of the start tag being read

    bool At(char16_t c) const { return I < N && S[I] == c; }
    void SkipSpaces() {
        while (I < N && IsXmlSpace(S[I]))
            ++I;
    }
    bool Name(QStringView& name) {
        const qsizetype from = I;
        if (I >= N || !IsPlainNameChar(S[I], true)) return false;
        while (I < N && IsPlainNameChar(S[I], false))
            ++I;
        name = QStringView(S + from, I - from);
        return IsPlainName(name);
    }
    // One character of text or of an attribute value, a reference included, at I.
    bool Char() {
        const char16_t c = S[I];
        if (c >= 0x20 && c < 0xD800 && c != '&' && c != '>') { // the common case first
            ++I;
            return true;
        }
        if (c == '&') return Reference();
        if (c == '>' && I >= 2 && S[I - 1] == ']' && S[I - 2] == ']') return false; // "]]>"
        if (QChar::isHighSurrogate(c)) {
            if (I + 1 >= N || !QChar::isLowSurrogate(S[I + 1])) return false;
            I += 2;
            return true;
        }
        if (!IsXmlChar(c)) return false;
        ++I;
        return true;
    }
    bool Reference() {
        const qsizetype end = QStringView(S, N).indexOf(u';', I);
        if (end < 0 || end - I > 12) return false;
        const QStringView body(S + I + 1, end - I - 1);
        I = end + 1;
        for (const char* named : {"amp", "lt", "gt", "quot", "apos"})
            if (body == QLatin1String(named)) return true;
        if (body.size() < 2 || body[0] != u'#') return false;
        const bool hex = body[1] == u'x';
        const QStringView digits = body.mid(hex ? 2 : 1);
        if (digits.isEmpty()) return false;
        uint64_t value = 0;
        for (QChar d : digits) {
            const char16_t u = d.unicode();
            int v = -1;
            if (u >= '0' && u <= '9')
                v = u - '0';
            else if (hex && u >= 'a' && u <= 'f')
                v = u - 'a' + 10;
            else if (hex && u >= 'A' && u <= 'F')
                v = u - 'A' + 10;
            if (v < 0) return false;
            value = value * (hex ? 16 : 10) + uint64_t(v);
        }
        return value <= 0x10FFFF && IsXmlChar(char32_t(value));
    }
    // A start tag at I ("<" and what follows); an empty element is closed at once.
    bool Element() {
        if (!At(u'<')) return false;
        ++I;
        QStringView name;
        if (!Name(name)) return false;
        Attributes.clear();
        for (;;) {
            const qsizetype before = I;
            SkipSpaces();
            if (At(u'/')) {
                ++I;
                if (!At(u'>')) return false;
                ++I;
                return true;
            }
            if (At(u'>')) {
                ++I;
                Open.push_back(name);
                return true;
            }
            QStringView attribute;
            if (I == before || !Name(attribute)) return false;
            for (QStringView seen : Attributes)
                if (seen == attribute) return false;
            Attributes.push_back(attribute);
            SkipSpaces();
            if (!At(u'=')) return false;
            ++I;
            SkipSpaces();
            if (!At(u'"') && !At(u'\'')) return false;
            const char16_t quote = S[I++];
            while (I < N && S[I] != quote)
                if (S[I] == u'<' || !Char()) return false;
            if (I >= N) return false;
            ++I;
        }
    }
    // The text and elements inside the innermost open element, up to its end tag.
    bool Content() {
        while (I < N) {
            if (S[I] == u'<') {
                if (I + 1 < N && S[I + 1] == u'/') return true;
                if (!Element()) return false;
            } else {
                if (!Char()) return false;
            }
        }
        return false;
    }
    bool EndTag() {
        I += 2; // "</"
        QStringView name;
        if (!Name(name) || name != Open.back()) return false;
        SkipSpaces();
        if (!At(u'>')) return false;
        ++I;
        Open.pop_back();
        return true;
    }
};

// The DOM library is lenient (text after the top element, a second top element and unknown
// entities pass); Qt's stream reader decides whether the text is well-formed XML, unless the
// text is in the plain form that the program writes and proves well-formed on a quicker read.
bool IsWellFormed(const QString& text) {
    if (TPlainXmlCheck(text).Run()) return true;
    QXmlStreamReader reader(text);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

// The namespace declarations in scope at the node, as attributes of a probe element.
QString NamespaceDeclarations(pugi::xml_node node) {
    QString decls;
    QStringList seen;
    for (; node; node = node.parent())
        for (pugi::xml_attribute attr : node.attributes()) {
            const QString name = Utf8Text(attr.name());
            if ((name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:"))) &&
                !seen.contains(name)) {
                seen << name;
                decls += QLatin1Char(' ') + name + QStringLiteral("=\"u\"");
            }
        }
    return decls;
}

// Whether the document's reader accepts the name as an element name (or an attribute name)
// at the node: the writer refuses a name that would make a document it cannot read again.
bool ReaderAcceptsName(pugi::xml_node node, const QString& name, bool attribute) {
    if (!IsXmlName(name)) return false;
    const QString inner =
        attribute ? QStringLiteral("<a %1=\"u\"/>").arg(name) : QStringLiteral("<%1/>").arg(name);
    const QString probe = QStringLiteral("<p%1>%2</p>").arg(NamespaceDeclarations(node), inner);
    // Names repeat (one per field of every line): the answers are kept for the thread.
    thread_local QHash<QString, bool> known;
    if (const auto hit = known.constFind(probe); hit != known.constEnd()) return *hit;
    if (known.size() > 4096) known.clear();
    const bool accepted = IsWellFormed(probe);
    known.insert(probe, accepted);
    return accepted;
}

} // namespace

bool TXMLNode::IsElement() const {
    return !FAttr && TAccess::Node(*this).type() == pugi::node_element;
}

QString TXMLNode::NodeName() const {
    if (FAttr) return FromUtf8(TAccess::Attr(*this).name());
    return FromUtf8(TAccess::Node(*this).name());
}

Variant TXMLNode::NodeValue() const {
    if (IsNull()) return Variant();
    if (FAttr) return FromUtf8(TAccess::Attr(*this).value());
    pugi::xml_node node = TAccess::Node(*this);
    if (node.type() == pugi::node_element || node.type() == pugi::node_document) return Variant::Null();
    return FromUtf8(node.value());
}

QString TXMLNode::Text() const {
    if (IsNull()) return {};
    if (FAttr) return FromUtf8(TAccess::Attr(*this).value());
    pugi::xml_node node = TAccess::Node(*this);
    if (IsTextNode(node)) return FromUtf8(node.value());
    std::string text;
    AppendText(node, text);
    return Utf8Text(text).trimmed();
}

TXMLNode TXMLNode::SelectSingleNode(const QString& xpath) const {
    if (IsNull() || FAttr) return {};
    // "@name", as the described objects read each of their values, is looked up without
    // compiling the expression.
    if (xpath.startsWith(u'@') && IsPlainName(QStringView(xpath).mid(1))) {
        const pugi::xml_node node = TAccess::Node(*this);
        for (const pugi::xml_attribute attr : node.attributes())
            if (SamePlainName(attr.name(), QStringView(xpath).mid(1)))
                return TAccess::Make(FDocument, node, attr);
        return {};
    }
    try {
        pugi::xpath_node hit = TAccess::Node(*this).select_node(Utf8(xpath).c_str());
        return TAccess::Make(FDocument, hit.attribute() ? hit.parent() : hit.node(), hit.attribute());
    } catch (const pugi::xpath_exception& e) {
        throw Exception(QStringLiteral("Invalid XPath expression '%1': %2").arg(xpath, FromUtf8(e.what())));
    }
}

QList<TXMLNode> TXMLNode::SelectNodes(const QString& xpath) const {
    QList<TXMLNode> nodes;
    if (IsNull() || FAttr) return nodes;
    try {
        pugi::xpath_node_set hits = TAccess::Node(*this).select_nodes(Utf8(xpath).c_str());
        hits.sort();
        for (const pugi::xpath_node& hit : hits)
            nodes << TAccess::Make(FDocument, hit.attribute() ? hit.parent() : hit.node(), hit.attribute());
    } catch (const pugi::xpath_exception& e) {
        throw Exception(QStringLiteral("Invalid XPath expression '%1': %2").arg(xpath, FromUtf8(e.what())));
    }
    return nodes;
}

TXMLNode TXMLNode::ChildElement(const QString& name) const {
    if (IsNull() || FAttr) return {};
    pugi::xml_node child = TAccess::Node(*this).child(Utf8(name).c_str());
    return TAccess::Make(FDocument, child);
}

// Raises unless the node can take the new child element `name`: an element, or a document
// without a top element.
static void CheckCanAppend(const TXMLNode& parent, pugi::xml_node node, bool isAttr, const QString& name) {
    if (isAttr || (node.type() != pugi::node_element && node.type() != pugi::node_document))
        throw Exception(
            QStringLiteral("Cannot add the XML element '%1' to the node '%2'").arg(name, parent.NodeName()));
    if (!ReaderAcceptsName(node, name, false))
        throw Exception(QStringLiteral("'%1' is not a valid XML element name").arg(name));
    if (node.type() == pugi::node_document)
        for (pugi::xml_node child : node.children())
            if (child.type() == pugi::node_element)
                throw Exception(
                    QStringLiteral("Cannot add the XML element '%1': the document already has the "
                                   "top element '%2'")
                        .arg(name, FromUtf8(child.name())));
}

TXMLNode TXMLNode::AppendElement(const QString& name) const {
    pugi::xml_node node = TAccess::Node(*this);
    CheckCanAppend(*this, node, FAttr != nullptr, name);
    if (!IsXmlName(name)) throw Exception(QStringLiteral("'%1' is not a valid XML element name").arg(name));
    return TAccess::Make(FDocument, node.append_child(Utf8(name).c_str()));
}

QList<TXMLNode> TXMLNode::ChildElements(const QString& name) const {
    QList<TXMLNode> result;
    if (IsNull() || FAttr) return result;
    const std::string key = Utf8(name);
    for (pugi::xml_node child : TAccess::Node(*this).children(key.c_str()))
        if (child.type() == pugi::node_element) result.append(TAccess::Make(FDocument, child));
    return result;
}

TXMLNode TXMLNode::AppendCopy(const TXMLNode& element) const {
    if (!element.IsElement())
        throw Exception(QStringLiteral("Only an XML element can be copied into a document"));
    pugi::xml_node node = TAccess::Node(*this);
    CheckCanAppend(*this, node, FAttr != nullptr, element.NodeName());
    return TAccess::Make(FDocument, node.append_copy(TAccess::Node(element)));
}

QString TXMLNode::Xml() const {
    if (IsNull() || FAttr) return {};
    TStringWriter writer;
    TAccess::Node(*this).print(writer, "", pugi::format_raw | pugi::format_no_declaration,
                               pugi::encoding_utf8);
    return QString::fromStdString(writer.Text);
}

void TXMLNode::SetAttribute(const QString& name, const QString& value) const {
    if (!IsElement())
        throw Exception(QStringLiteral("Cannot set the XML attribute '%1' of a non-element").arg(name));
    pugi::xml_node node = TAccess::Node(*this);
    if (!ReaderAcceptsName(node, name, true))
        throw Exception(QStringLiteral("'%1' is not a valid XML attribute name").arg(name));
    CheckXmlChars(name, value);
    std::string key = Utf8(name);
    pugi::xml_attribute attr = node.attribute(key.c_str());
    if (!attr) attr = node.append_attribute(key.c_str());
    attr.set_value(Utf8(value).c_str());
}

void TXMLNode::SetText(const QString& text) const {
    if (!IsElement())
        throw Exception(QStringLiteral("Cannot set the text of the XML node '%1'").arg(NodeName()));
    CheckXmlChars(NodeName(), text);
    pugi::xml_node node = TAccess::Node(*this);
    while (node.first_child())
        node.remove_child(node.first_child());
    node.append_child(pugi::node_pcdata).set_value(Utf8(text).c_str());
}

TXMLDOMDocument::TXMLDOMDocument() : d(std::make_unique<TData>()) {}

TXMLDOMDocument::~TXMLDOMDocument() = default;

bool TXMLDOMDocument::LoadXml(const QString& text) {
    d->Doc.reset();
    if (!IsWellFormed(text)) return false;
    QByteArray utf8 = text.toUtf8();
    // Parsed as UTF-8 whatever encoding the declaration names: the text is decoded already.
    if (d->Doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_full, pugi::encoding_utf8))
        return true;
    d->Doc.reset();
    return false;
}

QString TXMLDOMDocument::Xml() const {
    TStringWriter writer;
    d->Doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return Utf8Text(writer.Text);
}

TXMLNode TXMLDOMDocument::Node() {
    return TXMLNode::TAccess::Make(Ref<TXMLDOMDocument>(this), d->Doc);
}

QString TXPath::tagNamesToXpath(const TTagPath& tags) {
    return tags.join(u'/');
}

TXMLNode TXMLDocumentReader::SelectNode(const TTagPath& tags) const {
    if (!DOMDocument || tags.isEmpty()) return {};
    return DOMDocument->Node().SelectSingleNode(TXPath::tagNamesToXpath(tags));
}

Variant TXMLDocumentReader::ReadValue(const TTagPath& tags) const {
    return SelectNode(tags).NodeValue();
}

bool TXMLDocumentWriter::ForcePath(const TTagPath& tags, TXMLNode& element) const {
    element = {};
    if (!DOMDocument || tags.isEmpty()) return false;
    element = TXMLDocumentReader{DOMDocument}.SelectNode(tags);
    if (!element.IsNull()) return element.IsElement();
    element = DOMDocument->Node();
    for (const QString& name : tags) {
        TXMLNode child = element.ChildElement(name);
        element = child.IsNull() ? element.AppendElement(name) : child;
    }
    return true;
}

bool TXMLStringWriter::LoadXml(const QString& text) {
    DOMDocument = MakeRef<TXMLDOMDocument>();
    return DOMDocument->LoadXml(text);
}

bool TXMLStringWriter::NewDocument() {
    DOMDocument = MakeRef<TXMLDOMDocument>();
    return true;
}

TXMLNode TXMLStringWriter::SelectNode(const TTagPath& tags) const {
    return TXMLDocumentReader{DOMDocument}.SelectNode(tags);
}

Variant TXMLStringWriter::ReadValue(const TTagPath& tags) const {
    return TXMLDocumentReader{DOMDocument}.ReadValue(tags);
}

bool TXMLStringWriter::ForcePath(const TTagPath& tags, TXMLNode& element) const {
    return TXMLDocumentWriter{DOMDocument}.ForcePath(tags, element);
}

QString TXMLStringWriter::XmlText() const {
    return DOMDocument ? DOMDocument->Xml() : QString();
}

bool FindByIID(const TGUID& IID, IInterfaceList* list, Ref<IUniqueObject>& obj) {
    int i = IndexOfIID(IID, list);
    obj = i < 0 ? nullptr : Supports<IUniqueObject>(list->Get(i));
    return bool(obj);
}

int IndexOfIID(const TGUID& IID, IInterfaceList* list) {
    if (!list) return -1;
    for (int i = 0, n = list->Count(); i < n; ++i) {
        Ref<IUniqueObject> unique = Supports<IUniqueObject>(list->Get(i));
        if (unique && unique->IID() == IID) return i;
    }
    return -1;
}

bool SameUniqueObject(IInterface* a, IInterface* b) {
    if (a == b) return true;
    Ref<IUniqueObject> ua = Supports<IUniqueObject>(a), ub = Supports<IUniqueObject>(b);
    return ua && ub && ua->IID() == ub->IID();
}

void FillStringsWithElements(ICollection* collection, TStringObjects& strings) {
    strings.clear();
    Ref<IInterfaceList> elements = collection ? collection->Get_Elements() : nullptr;
    for (int i = 0, n = elements ? elements->Count() : 0; i < n; ++i) {
        Ref<IInterface> item = elements->Get(i);
        Ref<IElement> element = Supports<IElement>(item);
        strings.append({element ? element->Caption() : QStringLiteral("未知"), item});
    }
}

HRESULT SynchronizeElement(IInterface* obj, IProgressTaskCallback* PtaskCB) {
    Ref<ISynchronizationAble> able = Supports<ISynchronizationAble>(obj);
    if (!able) return S_FALSE;
    switch (able->Get_Synstatus()) {
    case 0:
    case 2:
        return able->Synchronization(0, PtaskCB);
    case 1:
        return S_OK;
    default:
        return S_FALSE;
    }
}

HRESULT SynchronizeAble::Run(ISynchronizationAble* able, IProgressTaskCallback* PtaskCB) {
    if (!able) return S_FALSE;
    if (able->Get_Synstatus() == 1) return able->QueryIsDirty() ? able->Synchronization(0, PtaskCB) : S_OK;
    return SynchronizeElement(able, PtaskCB);
}

HRESULT SynchronizeViewElement(IViewElement* element, IProgressTaskCallback* PtaskCB) {
    Ref<ISynchronizationAble> able = element ? element->GetSynchronizationAble() : nullptr;
    return able ? SynchronizeElement(able.get(), PtaskCB) : S_FALSE;
}

HRESULT SearchVouchers(IInterfaceList* list, const QString& text, bool bPartEqual,
                       IProgressTaskCallback* PtaskCB, Ref<IInterfaceList>& results) {
    results = MakeRef<TInterfaceList>();
    // The task closes also when a search raises, so the progress display never stays up.
    const TTaskScope task(PtaskCB, QStringLiteral("搜索单据"));
    const uint32_t start = GetTickCount();
    uint32_t shown = start;
    for (int i = 0, n = list ? list->Count() : 0; i < n; ++i) {
        Ref<IVSearchAble> able = Supports<IVSearchAble>(list->Get(i));
        if (!able) continue;
        if (PtaskCB) {
            uint32_t now = GetTickCount();
            if (uint32_t(now - shown) > 20) {
                shown = now;
                PtaskCB->ShowPosition(able->Caption(), now - start, RoundPercent(i, n));
            }
            if (PtaskCB->QueryStoped()) break;
        }
        Ref<IInterface> found;
        able->SearchBySN(text, bPartEqual, found, PtaskCB);
        Ref<ICollection> collection = Supports<ICollection>(found);
        if (!collection) continue;
        SynchronizeElement(collection.get(), PtaskCB);
        Ref<IInterfaceList> elements = collection->Get_Elements();
        for (int k = 0, m = elements ? elements->Count() : 0; k < m; ++k)
            results->Add(elements->Get(k));
    }
    return S_OK;
}

} // namespace kv
