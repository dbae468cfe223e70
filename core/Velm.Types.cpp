// Reading a version description from an upgrade reply.
#include "core/Velm.Types.h"

#include "core/Exception.h"
#include "core/Variant.h"
#include "core/velm.XMLWriter.h"

namespace kv {

// Turns the XML of an upgrade reply or of the kept upgrade file into the fields of a version
// record. Text is loaded into a document first, then one version element is picked, and its
// attributes and three texts are copied through small lambdas that leave a field at its default
// when the node is missing. A value that does not parse raises out of LoadFromXml and becomes
// false only in LoadFromXmlText, so a direct caller of LoadFromXml has to handle the exception.
TXMLNode TVersionInformation::VersionNode(const TXMLNode& node) {
    const TXMLNode withProgram = node.SelectSingleNode(QStringLiteral("//Version[@ProgramIID]"));
    return withProgram.IsNull() ? node.SelectSingleNode(QStringLiteral("//Version")) : withProgram;
}

bool TVersionInformation::LoadFromXml(const TXMLNode& node) {
    *this = TVersionInformation(); // nothing of an earlier reply survives a new one
    const TXMLNode version = VersionNode(node);
    auto read = [](const TXMLNode& from, const QString& xpath, auto&& assign) {
        if (from.IsNull()) return false;
        TXMLNode hit = from.SelectSingleNode(xpath);
        if (hit.IsNull()) return false;
        assign(hit);
        return true;
    };
    // The version element may be null here; read tests for that, so a reply without one simply
    // leaves all attribute fields at their defaults.
    auto attribute = [&](const char* name, auto&& assign) {
        return read(version, QStringLiteral("@") + QString::fromLatin1(name), assign);
    };
    auto value = [](const TXMLNode& hit) { return Variant(hit.Text()); };
    // An empty attribute stands for the empty GUID, false and 0.
    auto guid = [](const TXMLNode& hit) { return hit.Text().isEmpty() ? GUID_NULL : TGUID::Parse(hit.Text()); };

    // Only this attribute decides the answer. A version element without it still fills the other
    // fields, yet the method returns false.
    const bool found = attribute("ProgramIID", [&](const TXMLNode& n) { ProgramIID = guid(n); });
    attribute("Mustupgrade", [&](const TXMLNode& n) { Mustupgrade = !n.Text().isEmpty() && value(n).ToBool(); });
    attribute("VersionNum",
              [&](const TXMLNode& n) { VersionNum = n.Text().isEmpty() ? Currency() : value(n).ToCurrency(); });
    attribute("VersionTxt", [&](const TXMLNode& n) { VersionTxt = n.Text(); });
    attribute("AcBookVersionIID", [&](const TXMLNode& n) { AcBookVersionIID = guid(n); });
    attribute("Sha256", [&](const TXMLNode& n) { Sha256 = n.Text(); });
    // These paths start at the document root, so the three texts may stand outside the version
    // element.
    read(node, QStringLiteral("//Description"), [&](const TXMLNode& n) { Description = n.Text(); });
    read(node, QStringLiteral("//DescHtmlUrl"), [&](const TXMLNode& n) { DescHtmlUrl = n.Text(); });
    read(node, QStringLiteral("//DownloadUrl"), [&](const TXMLNode& n) { DownloadUrl = n.Text(); });
    return found;
}

bool TVersionInformation::LoadFromXmlText(const QString& text) {
    Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    if (!doc->LoadXml(text)) return false;
    try {
        return LoadFromXml(doc->Node());
    } catch (const Exception&) {
        return false; // a damaged record is no version
    }
}

} // namespace kv
