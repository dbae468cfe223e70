// Small XML documents kept in database columns and files (rights, flows, company data,
// layouts, upgrade replies): a reference-counted DOM document with XPath selection, records
// that read by tag path and write by forcing a path, and routines over element lists.
// The only unit that knows the XML library; texts never depend on the machine's locale.
#pragma once

#include "core/Variant.h"
#include "core/uBaseClass.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace kv {

class TXMLDOMDocument;

// A node of a document (the document itself, an element, an attribute, a text node) or
// no node. Holds its document, so a node never outlives the tree it points into.
class TXMLNode {
public:
    TXMLNode() = default;

    bool IsNull() const { return !FNode && !FAttr; }
    bool IsElement() const;
    QString NodeName() const;
    // The value of an attribute, text or CDATA node; Null for an element or the document.
    Variant NodeValue() const;
    // The text of the node and everything below it, without leading and trailing blanks.
    QString Text() const;
    // The markup of this element (or document) and everything below it, unindented; empty
    // for an attribute or no node.
    QString Xml() const;

    // The first node that the XPath expression selects from here, or no node. Raises
    // Exception naming the expression when it is not valid XPath.
    TXMLNode SelectSingleNode(const QString& xpath) const;
    // Every node that the XPath expression selects from here, in document order; raises as
    // SelectSingleNode.
    QList<TXMLNode> SelectNodes(const QString& xpath) const;
    // The first child element of that name, or no node.
    TXMLNode ChildElement(const QString& name) const;
    // Appends a new child element. Raises Exception when the name is no XML name or when
    // the document would get a second top element.
    TXMLNode AppendElement(const QString& name) const;
    // The child elements of that name, in document order.
    QList<TXMLNode> ChildElements(const QString& name) const;
    // Appends a deep copy of the element, which may belong to another document; answers the
    // copy. Raises Exception as AppendElement does.
    TXMLNode AppendCopy(const TXMLNode& element) const;
    // Sets an attribute of this element, adding it when missing. Raises Exception for a name
    // that is no XML name and for a value with a character XML cannot hold (controls, NUL).
    void SetAttribute(const QString& name, const QString& value) const;
    // Replaces the children of this element by one text node; refuses values as SetAttribute.
    void SetText(const QString& text) const;

private:
    friend class TXMLDOMDocument;
    struct TAccess;
    Ref<TXMLDOMDocument> FDocument;
    void* FNode = nullptr; // the library's node handle; with FAttr, the attribute's element
    void* FAttr = nullptr;
};

class TXMLDOMDocument : public TLifeObject {
public:
    TXMLDOMDocument();
    ~TXMLDOMDocument() override;

    // Replaces the content with the parsed text; answers false (and leaves the document
    // empty) when the text is not well-formed XML, an empty text included.
    bool LoadXml(const QString& text);
    // The document as text, without indentation and without an added declaration.
    QString Xml() const;
    TXMLNode Node(); // the document node, parent of the top element

private:
    friend class TXMLNode;
    struct TData;
    std::unique_ptr<TData> d;
};

// A tag path: element names (the last may be "@name" for reading an attribute).
using TTagPath = QStringList;

struct TXPath {
    // The names joined with "/", relative to the document.
    static QString tagNamesToXpath(const TTagPath& tags);
};

struct TXMLDocumentReader {
    Ref<TXMLDOMDocument> DOMDocument;

    // The document's first node at the path, or no node.
    TXMLNode SelectNode(const TTagPath& tags) const;
    // The node's value (NodeValue), or Unassigned when there is no node.
    Variant ReadValue(const TTagPath& tags) const;
};

struct TXMLDocumentWriter {
    Ref<TXMLDOMDocument> DOMDocument;

    // The node at the path, creating the missing elements along it (each step takes the
    // first child element of the name). Answers whether `element` is an element; false with
    // no node for an empty path.
    bool ForcePath(const TTagPath& tags, TXMLNode& element) const;
};

// Owns a document made from a text or from nothing.
struct TXMLStringWriter {
    Ref<TXMLDOMDocument> DOMDocument;

    // A new document loaded with the text; false when the text is not well-formed.
    bool LoadXml(const QString& text);
    // A new empty document; always true.
    bool NewDocument();
    TXMLNode SelectNode(const TTagPath& tags) const;
    Variant ReadValue(const TTagPath& tags) const;
    bool ForcePath(const TTagPath& tags, TXMLNode& element) const;
    QString XmlText() const;
    void Close() { DOMDocument.reset(); }
};

// Element-list routines. A null list counts as an empty one.

// The first item that answers IUniqueObject with that IID; false (and `obj` null) when none.
bool FindByIID(const TGUID& IID, IInterfaceList* list, Ref<IUniqueObject>& obj);
// The index of that item, or -1.
int IndexOfIID(const TGUID& IID, IInterfaceList* list);
// The same reference, or both answer IUniqueObject with equal IIDs.
bool SameUniqueObject(IInterface* a, IInterface* b);

// A caption with the object it stands for, as lists and combo boxes show them.
struct TStringObject {
    QString Text;
    Ref<IInterface> Object;
};
using TStringObjects = QList<TStringObject>;

// Replaces `strings` with the captions of the collection's elements ("未知" for an element
// without IElement), each with its element.
void FillStringsWithElements(ICollection* collection, TStringObjects& strings);

// Reads an ISynchronizationAble object of status 0 or 2 and answers its result; 0 for one of
// status 1; 1 for other statuses and for objects without the interface.
HRESULT SynchronizeElement(IInterface* obj, IProgressTaskCallback* PtaskCB);

struct SynchronizeAble {
    // As SynchronizeElement, but status 1 reads again when the object is dirty; null gives 1.
    static HRESULT Run(ISynchronizationAble* able, IProgressTaskCallback* PtaskCB);
};

// SynchronizeElement on the element's synchronisation object; 1 when it has none.
HRESULT SynchronizeViewElement(IViewElement* element, IProgressTaskCallback* PtaskCB);

// Searches every IVSearchAble of the list for vouchers by number and answers 0 with the found
// vouchers in `results` (a new list). With a callback it shows progress at most every 20 ms
// and stops early when the user asks to.
HRESULT SearchVouchers(IInterfaceList* list, const QString& text, bool bPartEqual,
                       IProgressTaskCallback* PtaskCB, Ref<IInterfaceList>& results);

} // namespace kv
