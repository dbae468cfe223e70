// Reading a version description from an upgrade reply.
#include "core/Velm.Types.h"

#include "core/Exception.h"
#include "core/Variant.h"
#include "core/velm.XMLWriter.h"

namespace kv {

bool TVersionInformation::LoadFromXml(const TXMLNode& node) {
    auto read = [&node](const char* xpath, auto&& assign) {
        TXMLNode hit = node.SelectSingleNode(QString::fromLatin1(xpath));
        if (hit.IsNull()) return false;
        assign(hit);
        return true;
    };
    auto value = [](const TXMLNode& hit) { return Variant(hit.Text()); };
    // An empty attribute stands for the empty GUID, false and 0.
    auto guid = [](const TXMLNode& hit) { return hit.Text().isEmpty() ? GUID_NULL : TGUID::Parse(hit.Text()); };

    bool found = read("//Version/@ProgramIID", [&](const TXMLNode& n) { ProgramIID = guid(n); });
    read("//Version/@Mustupgrade",
         [&](const TXMLNode& n) { Mustupgrade = !n.Text().isEmpty() && value(n).ToBool(); });
    read("//Version/@VersionNum",
         [&](const TXMLNode& n) { VersionNum = n.Text().isEmpty() ? Currency() : value(n).ToCurrency(); });
    read("//Version/@VersionTxt", [&](const TXMLNode& n) { VersionTxt = n.Text(); });
    if (!read("//Version/@AcBookVersionIID", [&](const TXMLNode& n) { AcBookVersionIID = guid(n); }))
        AcBookVersionIID = GUID_NULL;
    read("//Version/@Sha256", [&](const TXMLNode& n) { Sha256 = n.Text(); });
    read("//Description", [&](const TXMLNode& n) { Description = n.Text(); });
    read("//DescHtmlUrl", [&](const TXMLNode& n) { DescHtmlUrl = n.Text(); });
    read("//DownloadUrl", [&](const TXMLNode& n) { DownloadUrl = n.Text(); });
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
