// The voucher print options and their XML form.
#include "product/Kv.PrintLayer.h"

#include "core/velm.XMLWriter.h"

#include <QList>

#include <iterator>
#include <optional>

namespace kv {

namespace {

const QString LayerTag = QStringLiteral("TWaresetVoucherPrintLayer");

// One option of a record as an attribute: a Boolean or the layout index.
struct TLayerAttr {
    const char* Name;
    bool* Flag = nullptr;
    int32_t* Index = nullptr;
};

// Font points and line factor of layouts 0..4; an unknown layout prints as "正常".
struct TLayerSize {
    int FontSize;
    double LineFactor;
};
constexpr TLayerSize LayerSizes[] = {{13, 1.25}, {12, 1.25}, {11, 1.25}, {10, 1.2}, {9, 1.1}};

TLayerSize LayerSizeOf(int32_t LayerIndex) {
    return LayerIndex >= 0 && LayerIndex < int(std::size(LayerSizes)) ? LayerSizes[LayerIndex] : LayerSizes[2];
}

QString AttrsToXml(const QList<TLayerAttr>& Attrs) {
    TXMLStringWriter writer;
    writer.NewDocument();
    TXMLNode element = writer.DOMDocument->Node().AppendElement(LayerTag);
    for (const TLayerAttr& attr : Attrs)
        element.SetAttribute(QString::fromLatin1(attr.Name),
                             attr.Flag ? (*attr.Flag ? QStringLiteral("true") : QStringLiteral("false"))
                                       : QString::number(*attr.Index));
    return element.Xml();
}

// A stored Boolean: an integer (0 false, any other true) or true/false in any case; none for
// any other text.
std::optional<bool> LayerBoolean(const QString& Text) {
    const QString text = Text.trimmed();
    bool isNumber = false;
    const qlonglong number = text.toLongLong(&isNumber);
    if (isNumber) return number != 0;
    if (text.compare(u"true", Qt::CaseInsensitive) == 0) return true;
    if (text.compare(u"false", Qt::CaseInsensitive) == 0) return false;
    return std::nullopt;
}

void AttrsFromXml(const QString& Text, const QList<TLayerAttr>& Attrs) {
    TXMLStringWriter reader;
    if (!reader.LoadXml(Text)) return;
    const TXMLNode document = reader.DOMDocument->Node();
    for (const TLayerAttr& attr : Attrs) {
        const TXMLNode node = document.SelectSingleNode(QStringLiteral("//@") + QString::fromLatin1(attr.Name));
        if (node.IsNull()) continue;
        const QString value = node.NodeValue().ToString();
        if (attr.Index) {
            bool isNumber = false;
            const int number = value.trimmed().toInt(&isNumber);
            if (isNumber) *attr.Index = number; // a text that is no number keeps the layout as it was
        } else if (const std::optional<bool> flag = LayerBoolean(value)) {
            *attr.Flag = *flag; // a text that is no Boolean keeps the option as it was
        }
    }
}

} // namespace

int TPrintLayerCardVoucher::FontSize() const {
    return LayerSizeOf(LayerIndex).FontSize;
}

double TPrintLayerCardVoucher::RowHeightFactor() const {
    return LayerSizeOf(LayerIndex).LineFactor;
}

QString TPrintLayerCardVoucher::TitleText(const QString& Title, int Status, const QString& CompanyName) const {
    QString text = bTitle_CompanyName ? CompanyName + Title : Title;
    if (bTitle_VrStatus) {
        if (Status == -5 || Status == -2)
            text += QStringLiteral("废单");
        else if (Status == -1)
            text += QStringLiteral("草稿");
    }
    return text;
}

namespace {

// The attributes in the order they are written.
QList<TLayerAttr> CardAttrs(TPrintLayerCardVoucher& L) {
    return {{"bTitle_CompanyName", &L.bTitle_CompanyName},
            {"bTitle_VrStatus", &L.bTitle_VrStatus},
            {"bPrintLogo", &L.bPrintLogo},
            {"LayerIndex", nullptr, &L.LayerIndex}};
}

QList<TLayerAttr> PageAttrs(TPrintLayerPageVoucher& L) {
    return CardAttrs(L) + QList<TLayerAttr>{{"bPrintComments", &L.bPrintComments},
                                            {"bPrintPageNum", &L.bPrintPageNum},
                                            {"bPrintAddress", &L.bPrintAddress},
                                            {"bCompactPageFoot", &L.bCompactPageFoot},
                                            {"bPrintAD", &L.bPrintAD}};
}

QList<TLayerAttr> OutStoreroomAttrs(TPrintLayerOutStoreroom& L) {
    QList<TLayerAttr> attrs = PageAttrs(L);
    attrs.insert(3, {"bPrintEmployee", &L.bPrintEmployee}); // after the logo
    return attrs;
}

} // namespace

// Writing reads the fields through the same tables that reading fills.
QString TPrintLayerCardVoucher::ToXml() const {
    return AttrsToXml(CardAttrs(const_cast<TPrintLayerCardVoucher&>(*this)));
}

void TPrintLayerCardVoucher::ReadXml(const QString& Text) {
    AttrsFromXml(Text, CardAttrs(*this));
}

QString TPrintLayerPageVoucher::ToXml() const {
    return AttrsToXml(PageAttrs(const_cast<TPrintLayerPageVoucher&>(*this)));
}

void TPrintLayerPageVoucher::ReadXml(const QString& Text) {
    AttrsFromXml(Text, PageAttrs(*this));
}

QString TPrintLayerOutStoreroom::ToXml() const {
    return AttrsToXml(OutStoreroomAttrs(const_cast<TPrintLayerOutStoreroom&>(*this)));
}

void TPrintLayerOutStoreroom::ReadXml(const QString& Text) {
    AttrsFromXml(Text, OutStoreroomAttrs(*this));
}

} // namespace kv
