// The sales quotation "销售报价单": wares offered at prices to a customer, without stock and
// without finance period. Its row of V_Quotation, saved as posted and editable; its sales
// progress ("报价", "成交", "撤销"); its page, menu, list and search rows; and the out-store
// voucher it generates.
#pragma once

#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Kv.Voucher.h"
#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.StockVoucher.h"
#include "vouchers/Vr.VoucherPrint.h"

#include <QStringList>

namespace kv {

inline constexpr TGUID QuotationVTypeIID = KvQuotationTypeIID;

class IQuotationElement : public virtual IVoucherElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{5E57AF93-396F-4EA5-A952-32524EA230AB}");
    virtual Currency Get_PriceAmount() = 0;
    virtual Ref<ICustElement> Get_CustElement() = 0;
    // The ware lines as a list (answers IWareSet and the cellset interfaces).
    virtual Ref<IInterface> Get_WareCellset() = 0;
};

// The ratio of a quotation's amount to its lines' sum; 0 when the lines sum to 0.
float QuotationRatio(Currency Amount, Currency LineSum);

// Invariants:
//  1. Every save writes the quotation's row alone, whatever its status; a save never changes
//     the progress, which starts as "报价" and changes only by AdjustProgress.
//  2. The customer and line list kept are those of the IID and the line text now held.
class TQuotationElement : public TVoucherWithDetail<TKVVoucher, TKvDataView::Quotation, TQuotationBuff>,
                          public virtual IQuotationElement,
                          public virtual ISumAble,
                          public TPageVoucherPaper<TPrintLayerPageVoucher, IPageLayerVoucher> {
public:
    TGUID Class_VtypeIID() override { return QuotationVTypeIID; }
    Ref<IObjEditContext> Class_EditContext() override;
    Ref<IObjAppendContext> Class_AppendContext() override;
    QString InsertSql() override { return AssignTo().InsertSql(); }
    QString UpdateSql() override { return AssignTo().UpdateSql(); }
    // The template "Quotation" with its nine arguments, then the reply logs.
    QString Content() override;
    // The voucher menu, a separator; for the page "生成配件出库单(&A)...", "调整报价单状态(&S)..."
    // and the ware-list items.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;

    int VrInfColumnCount() override { return 12; }
    QString VrInfColumns(int Index) override;
    Variant VrInfValues(int Index) override;
    int VrInfColumnsPriority(int Index) override { return Index == 7 ? -1 : 0; }
    uint32_t VrInfColumnsStyle(int Index) override;
    Variant SearchValues(int Index) override;

    // ISumAble, IQuotationElement
    Currency GetSum() override { return Detail.WareAmount; }
    Currency Get_PriceAmount() override { return Detail.WareAmount; }
    Ref<ICustElement> Get_CustElement() override;
    Ref<IInterface> Get_WareCellset() override;

    // The progress text.
    QString Get_WorkFlowHtml() { return Detail.Progress; }
    // The editable lines of the frame.
    Ref<IInterface> WareToRowset();
    // The people who quoted so far, posted or draft.
    QStringList Init_EmployeeNames();
    // An out-store voucher (status 0) of the customer with the quoted lines and prices, dated the
    // business day, in the user's nickname and naming the quotation as its source, opened in the
    // out-store dialog; saved, the quotation logs "生成出库单 <number>" and the window shows the
    // new voucher. The progress stays. 0 when saved; anything else writes nothing.
    HRESULT GenerateOutStore();
    // Asks the new progress ("调整销售进度") and writes it with the log "<old>-><new> " in one
    // batch, then reads the quotation again. 1 when cancelled; else the batch's result.
    HRESULT AdjustProgress();

protected:
    // Printing: the options of "<user IID>\Quotation"; the customer line; the export's
    // head rows.
    TDbAtomVrElement& PaperVoucher() override { return *this; }
    QString LayerFdSuffix() override { return u"Quotation"_qs; }
    TPageVoucherText PageText() override;
    TPageVoucherExport ExportText() override;
    Ref<IInterface> PageLines() override { return Get_WareCellset(); }

private:
    Ref<IKvAccountBookElement> KvBook() { return Supports<IKvAccountBookElement>(Get_AccountBook()); }

    Ref<ICustElement> FCust;
    TWareCellsetKeeper FWareCellset;
};

// A quotation as a row of the quotation lists.
class TAdVQuotationElement : public TQuotationElement {};
// A quotation as a row of search results.
class TSrchQuotationElement : public TQuotationElement {};

} // namespace kv
