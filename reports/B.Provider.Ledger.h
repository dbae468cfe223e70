// A partner's general ledger: four rows that sum up its account, the total (which leads to the
// partner's statement) and under it the opening balance, the vouchers' amount and the money
// that moved. The ledger base and its row serve the customer's twin too (B.Cust.Ledger); this
// unit holds the provider's ledger ("%s 供货总账").
#pragma once

#include "basedata/B.Partner.def.h"
#include "elements/Sql.DbListItemCollection.h"
#include "elements/Velm.Element.def.h"

#include <QList>
#include <QString>

#include <functional>

namespace kv {

// One row of a ledger: a caption in column 0 and an amount in "金额(借)" (column 2) or
// "金额(贷)" (column 3); every other cell is empty. Columns: empty caption, "说明", "金额(借)",
// "金额(贷)", "备注". The total row is bold and its amount links the partner's statement.
// Invariant: a memoised amount is asked of the partner once per row object; the others at
// every display.
class TLedgerRowItem : public TInterfacedElement, public virtual IRichListItem {
public:
    struct TRowDef {
        QString Caption;
        int Column = 3;
        bool Total = false;
        bool Memoised = true;
        std::function<Currency()> Amount;
        std::function<Ref<IInterface>()> Link; // the total's target, made when followed
    };
    explicit TLedgerRowItem(TRowDef Def) : FDef(std::move(Def)) {}

    TGUID IID() override { return GUID_NULL; }
    int ColumnCount() override { return 5; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return Index >= 0 && Index < 5 ? 0 : -1; }
    uint32_t ColumnStyle(int Index) override;
    Variant RichValue(int Index) override;

private:
    Currency QueryAmount() { return FDef.Amount(); }

    TRowDef FDef;
};

// Invariant: every read makes four new rows, so a refresh asks the partner again.
class TPartnerLedgerColection : public TDBListItemGridView, public virtual IViewElement2 {
protected:
    // The four rows: the total, the opening balance, the vouchers, the money.
    virtual QList<TLedgerRowItem::TRowDef> RowDefs() = 0;
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

class TProviderLedgerColection : public TPartnerLedgerColection {
public:
    Ref<IProviderElement2> FProviderElement;

    QString Caption() override;
    // The provider, "总账", "往来", then "配件" and "入库" (with a right on in-store vouchers); 1.
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    QList<TLedgerRowItem::TRowDef> RowDefs() override;
};

} // namespace kv
