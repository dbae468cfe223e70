// How vouchers print and export: the paper and the per-user print options of one voucher
// (kept in the book's variable field "<user IID>\<kind>"), the page routine every page voucher
// prints through with its kind's header lines and closing line, the card page of the money
// vouchers, and the SpreadsheetML export of a voucher's lines with its kind's head rows. The
// kinds give texts only; drawing and writing happen here once.
#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/uUIdef.h"
#include "product/Kv.PrintLayer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QAction;

namespace kv {

class TDbAtomVrElement;

// A voucher whose lines and head can be saved as a SpreadsheetML workbook.
class IExportToExcelXMLAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{5B8C1D5E-2F7A-4C61-9E0B-3A6D47C2E915}");
    // The export dialog, then the file: 0 written, 1 cancelled (nothing written).
    virtual HRESULT ExportToExcelXML() = 0;
};

// A voucher whose print options of kind TLayer are edited beside its preview.
template <class TLayer> class ILayerVoucher : public virtual IInterface {
public:
    virtual TLayer GetPrintLayer() = 0;
    // Takes the options, draws the voucher's previews again and, with Status 1, keeps them as
    // the user's default for the kind.
    virtual void SetPrintLayer(const TLayer& Layer, int Status) = 0;
};

class IPageLayerVoucher : public virtual ILayerVoucher<TPrintLayerPageVoucher> {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{8E3F0C52-6A1D-4B7E-A2C9-51D7E0B4F36A}");
};
class ICardLayerVoucher : public virtual ILayerVoucher<TPrintLayerCardVoucher> {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{EDD46FEC-8716-451C-A72F-B0394606ADBF}");
};
using IOutStoreLayerVoucher = ILayerVoucher<TPrintLayerOutStoreroom>;

// The option pages beside the preview (Kv.PrintLayerContext).
Ref<ISynContext> NewLayerContext(IPageLayerVoucher* Voucher);
Ref<ISynContext> NewLayerContext(IOutStoreLayerVoucher* Voucher);
Ref<ISynContext> NewLayerContext(ICardLayerVoucher* Voucher);

// ---- What a kind prints

// One header line: label and value texts with their column flags.
struct TPageHeadLine {
    QStringList Texts;
    QList<uint32_t> Flags;
};

// A page voucher's pages apart from its lines.
struct TPageVoucherText {
    QString Title;
    QList<TPageHeadLine> Head;
    std::optional<QString> Closing; // the totals line below the lines; none for moves
    QString Comments;
};

// The closing line: the discount text when the amount was adjusted (Ratio not 1), else the
// amount in capital figures and in figures.
QString PageTotalsText(float Ratio, const QString& DisCountText, Currency Amount);

// A head row of an export: a label, three values, a label and a value.
using TExportHeadRow = std::array<QString, 6>;
struct TPageVoucherExport {
    QString Title;
    QList<TExportHeadRow> Head;
    bool WithFoot = true;
};

// The card of a money voucher.
struct TCardVoucherText {
    QString Title;
    TDateTime Date;
    QString SN;
    QString PartyLabel, PartyName;
    QString AccountName;
    Currency Amount;
    QString SourceLabel, SourceSN;
    QString PayStyle, EmployeeName, BankdraftSN;
    QString Comments;
    QString RecheckerName; // empty without a recheck log
    QString InputerName;
};

// ---- The paper of a voucher

// The paper, the stored options field, the page set-up and the option context of a printed
// voucher. The kinds name their field's suffix and hand their element.
// Invariants:
//  1. The paper is the program's default paper, read once per voucher object; only the page
//     set-up changes it.
//  2. The option context is made on first request and kept.
class TVoucherPaper : public virtual IPaperWMF2 {
public:
    TPrintPaperInfo& PrintPagedetail();
    // "<user IID>\<suffix>"; empty when nobody is logged in.
    QString Get_CurrUserPrintLayerFdName();
    // The caption of the voucher.
    QString Get_PrintTitle() override;
    // The program's dialog on the paper; a confirmed set-up draws the previews again.
    int PageSetup() override;
    Ref<ISynContext> Get_LayerContext() override;

protected:
    virtual TDbAtomVrElement& PaperVoucher() = 0;
    virtual QString LayerFdSuffix() = 0;
    virtual Ref<ISynContext> NewLayerContext() = 0;
    // The user's stored options text; empty when the field does not exist (it is not made).
    QString StoredLayerXml();
    // 0 stored (the field made when missing), 1 when no field can be had.
    int StoreLayerXml(const QString& Xml);
    // The company element and the logged-in user's nickname, for logo and footer.
    Ref<IInterface> MyCompany();
    QString PrinterName();
    // The options' title of the voucher's type name, status and the own company's caption.
    QString LayerTitle(const TPrintLayerCardVoucher& Layer);

private:
    TPrintPaperInfo FPaper;
    bool FPaperReady = false;
    Ref<ISynContext> FLayerContext;
};

// The options of kind TLayer, loaded once from the defaults and the user's stored text.
template <class TLayer, class ILayer> class TLayerVoucherPaper : public TVoucherPaper, public virtual ILayer {
public:
    TLayer& PrintLayerdetail() {
        if (!FLayerReady) Init_PrintLayerdetail();
        return FLayer;
    }
    void Init_PrintLayerdetail() {
        FLayerReady = true;
        FLayer.Init();
        FLayer.ReadXml(StoredLayerXml());
    }
    int SaveCurrLayerAsDefault() { return StoreLayerXml(PrintLayerdetail().ToXml()); }
    TLayer GetPrintLayer() override { return PrintLayerdetail(); }
    void SetPrintLayer(const TLayer& Layer, int Status) override {
        PrintLayerdetail() = Layer;
        RenderPreviews();
        if (Status == 1) SaveCurrLayerAsDefault();
    }

protected:
    Ref<ISynContext> NewLayerContext() override { return kv::NewLayerContext(static_cast<ILayer*>(this)); }
    void RenderPreviews();

private:
    TLayer FLayer;
    bool FLayerReady = false;
};

// The pages of a voucher of ware lines; the kind gives its texts and lines.
template <class TLayer, class ILayer>
class TPageVoucherPaper : public TLayerVoucherPaper<TLayer, ILayer>, public virtual IExportToExcelXMLAble {
public:
    bool ToWMF(TWmfPages& Pages, IProgressTaskCallback* Callback) override;
    HRESULT ExportToExcelXML() override;

protected:
    virtual TPageVoucherText PageText() = 0;
    virtual TPageVoucherExport ExportText() = 0;
    virtual Ref<IInterface> PageLines() = 0;
};

// A money voucher's single card.
class TCardVoucherPaper : public TLayerVoucherPaper<TPrintLayerCardVoucher, ICardLayerVoucher> {
public:
    bool ToWMF(TWmfPages& Pages, IProgressTaskCallback* Callback) override;

protected:
    virtual TCardVoucherText CardText() = 0;
};

// The phone of a partner; empty for none.
QString PhoneOf(IInterface* Partner);

// ---- The routines behind the templates

void RenderVoucherPreviews(TDbAtomVrElement& Voucher);
// Pages from the first line on; none without lines. True.
bool PageVoucherToWMF(const TPrintLayerPageVoucher& Layer, const TPrintPaperInfo& Paper, const TPageVoucherText& Text,
                      IInterface* Lines, IInterface* Company, const QString& PrinterName, TWmfPages& Pages);
// Exactly one page. True.
bool CardVoucherToWMF(const TPrintLayerCardVoucher& Layer, const TPrintPaperInfo& Paper, const TCardVoucherText& Text,
                      IInterface* Company, TWmfPages& Pages);
// The export dialog with "导出<type name>-<caption>.XML", then the workbook: the title, the head
// rows, the lines, an empty row and "制单:" with the voucher's creator. 0 written, 1 cancelled.
HRESULT ExportVoucherLines(TDbAtomVrElement& Voucher, const TPageVoucherExport& Text, IInterface* Lines);

// The print preview's menu of a voucher of lines: what was collected is dropped; "配件清单" and
// "保存为Excel Xml电子表格(&S)".
void PaperViewMenu(QList<QAction*>& Items, IInterface* Voucher, const Ref<IInterface>& Lines);
// "保存为Excel Xml电子表格(&S)" of the voucher.
void AppendExportMenu(QList<QAction*>& Items, IInterface* Voucher);

template <class TLayer, class ILayer> void TLayerVoucherPaper<TLayer, ILayer>::RenderPreviews() {
    RenderVoucherPreviews(this->PaperVoucher());
}

template <class TLayer, class ILayer>
bool TPageVoucherPaper<TLayer, ILayer>::ToWMF(TWmfPages& Pages, IProgressTaskCallback* /*Callback*/) {
    const TPrintPaperInfo& paper = this->PrintPagedetail();
    const TLayer& layer = this->PrintLayerdetail();
    return PageVoucherToWMF(layer, paper, PageText(), PageLines().get(), this->MyCompany().get(), this->PrinterName(),
                            Pages);
}

template <class TLayer, class ILayer> HRESULT TPageVoucherPaper<TLayer, ILayer>::ExportToExcelXML() {
    return ExportVoucherLines(this->PaperVoucher(), ExportText(), PageLines().get());
}

} // namespace kv
