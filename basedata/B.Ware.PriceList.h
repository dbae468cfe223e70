// The price guide of a ware ("价格参考"): the prices that help to price a voucher line (the
// ware's own prices, the recent, highest, lowest and average purchase and sale prices, the
// moving cost, the cost of the last closed periods, the last price to or from the partner),
// each hidden unless the user may see it. Which rows a guide holds depends on the partner or
// the voucher kind that asks. Amounts are asked of the ware once per row; nothing is written.
#pragma once

#include "basedata/B.Ware.h"
#include "accountbook/Kv.Power.h"
#include "elements/Sql.DbListItemCollection.h"
#include "elements/Velm.Cellset.def.h"

#include <functional>
#include <optional>

namespace kv {

// The voucher interfaces whose lines ask for a guide.
inline constexpr TGUID InStoreRoomElementIID = TGUID::FromLiteral("{1FCBC327-F8A1-4EF4-B562-55C91C64BD4C}");
inline constexpr TGUID MoveWareElementIID = TGUID::FromLiteral("{0DEFB992-67BE-41CE-ABE2-41A1305849EE}");
inline constexpr TGUID OutStoreRoomElementIID = TGUID::FromLiteral("{E1DFC8C2-6006-46F6-B989-A817F56302CE}");
inline constexpr TGUID QuotationElementIID = TGUID::FromLiteral("{5E57AF93-396F-4EA5-A952-32524EA230AB}");

// One price of the guide: its description (column 8), its amount (column 9) and the right that
// reveals it. A queried amount is asked once for the row's lifetime.
class TPriceGuideElement : public TInterfacedElement,
                           public virtual ITextAble,
                           public virtual IPriorityListItem,
                           public virtual IShortCutElement {
public:
    struct TPrice {
        QString Description;
        std::function<Currency(IWareElement*)> Amount;
        std::function<bool(const TKvPower&)> Right;
        bool Queried = true; // false for the prices kept on the ware itself
    };
    TPriceGuideElement(Ref<IWareElement> Ware, Ref<ISqlAccountBookElement> Book, TPrice Price);

    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return FPrice.Description; }
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"价格参考"_qs; }
    int ColumnCount() override { return 10; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
    Ref<IInterface> QueryLinkElement() override { return FWareElement; }
    // "<description>=<amount>", each as its cell shows it.
    HRESULT TextValue(IProgressTaskCallback* Callback, QString& Text) override;

    bool HasRight();
    Currency Amount();

protected:
    virtual uint32_t AmountStyle() { return 0x20000000; }
    Ref<IWareElement> FWareElement;
    Ref<ISqlAccountBookElement> AccountBook;

private:
    TPrice FPrice;
    std::optional<Currency> FAmount;
};

// The cost of one closed period; its amount leads to the ware's cost view of that period.
class TPeriodPrice_PriceGuideElement : public TPriceGuideElement, public virtual IRichListItem {
public:
    TPeriodPrice_PriceGuideElement(Ref<IWareElement> Ware, Ref<ISqlAccountBookElement> Book,
                                   Ref<IPeriodElement> Period);
    Ref<IPeriodElement> FFinancePeriodElement;
    Variant RichValue(int Index) override;

protected:
    uint32_t AmountStyle() override { return 0x20008000; }
};

// The rows of a guide, by their place in the guide.
struct TPriceGuidBuilder {
    Ref<IWareElement> WareElement;
    Ref<ISqlAccountBookElement> AccountBookELement;

    Ref<IInterface> OutStandPrice();
    Ref<IInterface> AgentPrice();
    Ref<IInterface> RecentOutPrice();
    Ref<IInterface> OutPerPrice();
    Ref<IInterface> MaxOutPrice();
    Ref<IInterface> MinOutPrice();
    Ref<IInterface> OrganRecentOutPrice(IOrganElement* Organ);
    Ref<IInterface> MoveInPerPrice();
    Ref<IInterface> PeriodPrice(IPeriodElement* Period);
    Ref<IInterface> InStandPrice();
    Ref<IInterface> RecentInPrice();
    Ref<IInterface> MaxInPrice();
    Ref<IInterface> MinInPrice();
    Ref<IInterface> OrganRecentInPrice(IOrganElement* Organ);

private:
    Ref<IInterface> Row(TPriceGuideElement::TPrice Price);
};

// "<ware>价格参考": the full guide, or the sale or purchase guide by the partner's type, else by
// the asking voucher's interface GUID.
class TPriceguideCollection : public TWareTextPage {
public:
    Ref<IWareElement> FWareElement;
    Ref<IOrganElement> FOrganElement; // may be null
    TGUID FClsID;                     // may be GUID_NULL

    QString Caption() override;
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"价格参考"_qs; }
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // The rows' texts, one line each.
    HRESULT TextValue(IProgressTaskCallback* Callback, QString& Text) override;

    enum class TGuide { Full, Sale, Purchase };
    virtual TGuide Guide();

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;

private:
    // The latest closed period and those before it, at most 12.
    void AddPeriods(TPriceGuidBuilder& Builder, IInterfaceList* List);
};

// The ware's own guide page: always the full guide.
class TCommPriceGuidCollection : public TPriceguideCollection {
public:
    TGuide Guide() override { return TGuide::Full; }
};

} // namespace kv
