// The print options of vouchers: the page vouchers (purchases, orders, quotations, moves), the
// out-store voucher (the page options and the employee) and the card vouchers (payments and
// receipts); their defaults, the font size and row factor of their layout, the title line and
// their XML form "TWaresetVoucherPrintLayer", kept per user in the book. No drawing here.
#pragma once

#include <QString>

#include <cstdint>

namespace kv {

// Invariants:
//  1. ReadXml never raises: a text that is not XML, an absent attribute and an attribute
//     whose text does not convert all leave their fields as they were.
//  2. ToXml then ReadXml restores every field the record has.
struct TPrintLayerCardVoucher {
    bool bTitle_CompanyName = true; // "含公司名称"
    bool bTitle_VrStatus = true;    // "含单据状态"
    bool bPrintLogo = true;         // "打印公司图标LOGO"
    int32_t LayerIndex = 2;         // 0 "最大字体" .. 4 "最大行数"

    void Init() { *this = TPrintLayerCardVoucher(); }
    // 13, 12, 11, 10, 9 points and 1.25, 1.25, 1.25, 1.2, 1.1 for layouts 0..4; 11 and 1.25
    // for any other.
    int FontSize() const;
    double RowHeightFactor() const;
    bool IsLayerIndexValid() const { return LayerIndex >= 0 && LayerIndex <= 4; }
    // The company name (with bTitle_CompanyName), the title, and (with bTitle_VrStatus) "废单"
    // for status -5 or -2, "草稿" for -1; joined without separators.
    QString TitleText(const QString& Title, int Status, const QString& CompanyName) const;
    // A single empty element with the options as attributes; Booleans "true" or "false".
    QString ToXml() const;
    // Booleans read from integers (0 false, else true) and "true"/"false" in any case.
    void ReadXml(const QString& Text);
};

struct TPrintLayerPageVoucher : TPrintLayerCardVoucher {
    bool bPrintComments = true;   // "打印单据备注"
    bool bPrintPageNum = true;    // "多页打印页码"
    bool bCompactPageFoot = true; // "单页页脚紧跟正文"
    bool bPrintAddress = true;    // "地址、电话、打印人"
    bool bPrintAD = true;         // "公司宣传语"

    void Init() { *this = TPrintLayerPageVoucher(); }
    // One for the address line, one for the advertisement line.
    int FootLineCount() const { return int(bPrintAddress) + int(bPrintAD); }
    bool HasFoot() const { return FootLineCount() > 0; }
    QString ToXml() const;
    void ReadXml(const QString& Text);
};

struct TPrintLayerOutStoreroom : TPrintLayerPageVoucher {
    bool bPrintEmployee = true; // "打印经办人"

    void Init() { *this = TPrintLayerOutStoreroom(); }
    QString ToXml() const;
    void ReadXml(const QString& Text);
};

} // namespace kv
