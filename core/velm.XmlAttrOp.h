// XML forms of objects that describe themselves as a tag name with a list of named values
// (IXmlAttrObject): TAttrXmlOp writes one element with an attribute per value, TTagXmlOp one
// element with a child element per value; both also as plain text, and both read values back.
// They live inside the described object, which creates them on first use and frees them.
// Values travel in their locale-independent text form; reading never invents a value.
#pragma once

#include "core/Variant.h"
#include "core/uBaseClass.h"
#include "core/velm.XMLWriter.h"

#include <QString>

namespace kv {

// An object as a tag name and named values, numbered 0 .. Get_AttrCount() - 1 and always
// handled in that order.
class IXmlAttrObject : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{FBCE16B0-BD14-4AA2-A659-44953125B56C}");
    virtual QString Get_TagName() = 0;
    virtual QString Get_AttrName(int Index) = 0;
    virtual Variant Get_AttrValue(int Index) = 0;
    virtual void Set_AttrValue(int Index, const Variant& Value) = 0;
    virtual int Get_AttrCount() = 0;
};

// An object read from and written to a DOM element.
class IXmlNodeAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{70231795-BBF4-426E-9F12-3C1A390D85B8}");
    // Reads what the element holds; 0 when read, 1 when there was nothing to read.
    virtual int Set_XmlNode(const TXMLNode& Node) = 0;
    // A new element in a document of its own.
    virtual TXMLNode CreateNode() = 0;
};

// An object read from and written to a text.
class IXmlAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{3670C7E6-BE44-409A-BFE3-0D08F8CECD83}");
    virtual QString Get_XMLValue() = 0;
    virtual void Set_XMLValue(const QString& Value) = 0;
    virtual QString Get_DocumentXml() = 0;
    virtual void Set_DocumentXml(const QString& Value) = 0;
};

// The attribute form: <Tag name="value" .../> as a node, <row name='value' .../> as text.
// An unnamed value has no attribute and is skipped both ways.
class TAttrXmlOp : public TContainedObject, public virtual IXmlNodeAble, public virtual IXmlAble {
public:
    explicit TAttrXmlOp(IXmlAttrObject* Owner) : TContainedObject(Owner), FOwner(Owner) {}

    // Hands each attribute found to Set_AttrValue; 0.
    int Set_XmlNode(const TXMLNode& Node) override;
    TXMLNode CreateNode() override;
    // "<row %s/>" with the pairs name='value' joined by one blank; an apostrophe inside a value
    // is doubled.
    QString Get_XMLValue() override;
    // Reads the pairs that Get_XMLValue writes, each value as it was written (blanks,
    // apostrophes and the last pair included). A name matches only as a whole word; an
    // unquoted value runs to the next blank. Values not in the text are left alone.
    void Set_XMLValue(const QString& Value) override;
    QString Get_DocumentXml() override { return {}; }
    void Set_DocumentXml(const QString&) override {}

private:
    IXmlAttrObject* FOwner;
};

// The tag form: <Tag><name>value</name>...</Tag> as a node; "<name>value</name>" lines joined
// by CR LF, unescaped and without an enclosing element, as text.
class TTagXmlOp : public TContainedObject, public virtual IXmlNodeAble, public virtual IXmlAble {
public:
    explicit TTagXmlOp(IXmlAttrObject* Owner) : TContainedObject(Owner), FOwner(Owner) {}

    // Hands the text of each child element found to Set_AttrValue; 0.
    int Set_XmlNode(const TXMLNode& Node) override;
    TXMLNode CreateNode() override;
    QString Get_XMLValue() override;
    // Every value is handed over: the text between its tags, Unassigned when they are missing;
    // the described object decides what that means.
    void Set_XMLValue(const QString& Value) override;
    QString Get_DocumentXml() override { return Get_XMLValue(); }
    void Set_DocumentXml(const QString& Value) override { Set_XMLValue(Value); }

private:
    IXmlAttrObject* FOwner;
};

} // namespace kv
