// The attribute and tag forms of described objects.
#include "core/velm.XmlAttrOp.h"

#include "core/SysUtils.h"
#include "core/uCommFunc.h"

#include <QStringList>

namespace kv {

namespace {

// A new document with one element named by the object's tag.
TXMLNode NewTopElement(IXmlAttrObject* owner) {
    Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    return doc->Node().AppendElement(owner->Get_TagName());
}

QString Quoted(const QString& text) {
    return u'\'' + QString(text).replace(u'\'', u"''"_qs) + u'\'';
}

// The value of the pair `name=` in an attribute text: a quoted value up to its closing
// apostrophe (a doubled one stands for one), an unquoted one up to the next blank or the end
// of the element. False when the text has no such pair.
bool FindPairValue(const QString& text, const QString& name, QString& value) {
    const QString key = name + u'=';
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        if (at > 0 && !text[at - 1].isSpace()) continue; // inside another name
        qsizetype i = at + key.size();
        value.clear();
        if (i < text.size() && text[i] == u'\'') {
            for (++i; i < text.size(); ++i) {
                if (text[i] != u'\'') {
                    value += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == u'\'') {
                    value += u'\'';
                    ++i;
                } else {
                    return true;
                }
            }
            return false; // no closing apostrophe
        }
        for (; i < text.size() && !text[i].isSpace(); ++i) {
            if (text.mid(i, 2) == u"/>") break;
            value += text[i];
        }
        return true;
    }
    return false;
}

} // namespace

int TAttrXmlOp::Set_XmlNode(const TXMLNode& Node) {
    QString path = u"@"_qs; // "@name", one buffer for all: every line of a list passes here
    for (int i = 0, n = FOwner->Get_AttrCount(); i < n; ++i) {
        const QString name = FOwner->Get_AttrName(i);
        if (name.isEmpty()) continue;
        path.resize(1);
        path += name;
        TXMLNode attr = Node.SelectSingleNode(path);
        if (!attr.IsNull()) FOwner->Set_AttrValue(i, attr.NodeValue());
    }
    return 0;
}

TXMLNode TAttrXmlOp::CreateNode() {
    TXMLNode element = NewTopElement(FOwner);
    for (int i = 0, n = FOwner->Get_AttrCount(); i < n; ++i) {
        const QString name = FOwner->Get_AttrName(i);
        if (!name.isEmpty()) element.SetAttribute(name, FOwner->Get_AttrValue(i).ToString());
    }
    return element;
}

QString TAttrXmlOp::Get_XMLValue() {
    QStringList pairs;
    for (int i = 0, n = FOwner->Get_AttrCount(); i < n; ++i) {
        const QString name = FOwner->Get_AttrName(i);
        if (!name.isEmpty())
            pairs << Format(u"%0:s=%1:s", {name, Quoted(FOwner->Get_AttrValue(i).ToString())});
    }
    return Format(u"<row %s/>", {pairs.join(u' ')});
}

void TAttrXmlOp::Set_XMLValue(const QString& Value) {
    for (int i = 0, n = FOwner->Get_AttrCount(); i < n; ++i) {
        const QString name = FOwner->Get_AttrName(i);
        QString value;
        if (!name.isEmpty() && FindPairValue(Value, name, value)) FOwner->Set_AttrValue(i, value);
    }
}

int TTagXmlOp::Set_XmlNode(const TXMLNode& Node) {
    for (int i = 0, n = FOwner->Get_AttrCount(); i < n; ++i) {
        const QString name = FOwner->Get_AttrName(i);
        if (name.isEmpty()) continue;
        TXMLNode child = Node.ChildElement(name);
        if (!child.IsNull()) FOwner->Set_AttrValue(i, child.Text());
    }
    return 0;
}

TXMLNode TTagXmlOp::CreateNode() {
    TXMLNode element = NewTopElement(FOwner);
    for (int i = 0, n = FOwner->Get_AttrCount(); i < n; ++i) {
        const QString name = FOwner->Get_AttrName(i);
        if (!name.isEmpty()) element.AppendElement(name).SetText(FOwner->Get_AttrValue(i).ToString());
    }
    return element;
}

QString TTagXmlOp::Get_XMLValue() {
    QStringList pieces;
    for (int i = 0, n = FOwner->Get_AttrCount(); i < n; ++i)
        pieces << Format(u"<%0:s>%1:s</%0:s>",
                         {FOwner->Get_AttrName(i), FOwner->Get_AttrValue(i).ToString()});
    return pieces.join(u"\r\n"_qs);
}

void TTagXmlOp::Set_XMLValue(const QString& Value) {
    for (int i = 0, n = FOwner->Get_AttrCount(); i < n; ++i)
        FOwner->Set_AttrValue(i, GetTagValue(FOwner->Get_AttrName(i), Value));
}

} // namespace kv
