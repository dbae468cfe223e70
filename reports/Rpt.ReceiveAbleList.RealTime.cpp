// Balance rows and the real-time receivable list.
#include "reports/Rpt.ReceiveAbleList.RealTime.h"

#include "basedata/B.Partner.def.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "core/SysUtils.h"
#include "reports/Kv.FinancePeriod.h"
#include "elements/Sql.DbAtomBeElement.h"

namespace kv {

// Values are taken by position and those past the fourth are ignored. A Null leaves the field as
// it was, which in a new row is its initial value.
void TBalanceRow::LoadBalance(const QList<Variant>& Values) {
    for (int i = 0; i < Values.size(); ++i) {
        if (Values[i].IsNull()) continue;
        switch (i) {
        case 0: Balance.PartnerIID = Values[i].ToGUID(); break;
        case 1: Balance.Init = Values[i].ToCurrency(); break;
        case 2: Balance.Amount = Values[i].ToCurrency(); break;
        case 3: Balance.Paid = Values[i].ToCurrency(); break;
        default: break;
        }
    }
}

Ref<IInterface> TBalanceRow::Partner() {
    // There are three ways through: a found partner is reused while its IID matches, a failed
    // search is remembered, and anything else is looked up. For an unknown GUID the first call
    // searches and later calls return empty at once, until LoadBalance brings a different GUID.
    if (FPartner) {
        const Ref<IUniqueObject> unique = Supports<IUniqueObject>(FPartner);
        if (unique && unique->IID() == Balance.PartnerIID) return FPartner;
    } else if (FPartnerLookedUp && FLookedUpIID == Balance.PartnerIID) {
        return {};
    }
    FPartnerLookedUp = true;
    FLookedUpIID = Balance.PartnerIID;
    // Without a book that offers IKvAccountBookElement the partner stays empty, and the name,
    // phone and links that depend on it stay empty too.
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
    FPartner = book ? LookupPartner(book.get(), Balance.PartnerIID) : Ref<IInterface>();
    return FPartner;
}

// Which must be 0 to 2; the callers pass the column less 7 after checking that it is 7 to 9.
Ref<IPeriodElement> TBalanceRow::Period(int Which) {
    if (!FPeriodsRead) {
        // Set before the search so that finding no period also counts as an answer and is not
        // asked for again.
        FPeriodsRead = true;
        if (const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook()))
            FPeriods[0] = book->Get_CurrentPeriodElement();
        // Each period is reached from the one after it, so the chain stops at the first gap. With
        // only one closing, entry 0 is filled and entries 1 and 2 stay empty.
        for (int i = 1; i < 3; ++i)
            if (FPeriods[i - 1]) FPeriods[i] = FPeriods[i - 1]->Get_PriorPeriod();
    }
    return FPeriods[Which];
}

QString TBalanceRow::Columns(int Index) {
    if (Index >= 0 && Index < 7) return QString::fromUtf16(Texts().Captions[Index]);
    // Columns 7 to 9 are named after their period. Where there is none, the number shown is the
    // column less 6, so column 8 ends in 2.
    if (Index < 7 || Index > 9) return {};
    const Ref<IPeriodElement> period = Period(Index - 7);
    return period ? period->Get_YMCaption() + QString::fromUtf16(Texts().PeriodSuffix)
                  : QString::fromUtf16(Texts().MissingPeriod) + QString::number(Index - 6);
}

Variant TBalanceRow::Values(int Index) {
    switch (Index) {
    case 0: {
        const Ref<IInterface> partner = Partner();
        return partner ? PartnerName(partner.get()) : QString();
    }
    case 1: {
        const Ref<IInterface> partner = Partner();
        return partner ? PartnerPhone(partner.get()) : QString();
    }
    case 2: {
        const Ref<IInFolderElement> folder = Supports<IInFolderElement>(Partner());
        return folder ? folder->Get_FullPath() : QString();
    }
    case 3: return Balance.Init;
    case 4: return Balance.Amount;
    case 5: return Balance.Paid;
    // The opening balance counts here: 100 + 50 - 30 gives 120.
    case 6: return Balance.Init + Balance.Amount - Balance.Paid;
    case 7: case 8: case 9: {
        // The optional tells "not asked yet" from a balance of zero, so a stored 0 does not cause
        // another query.
        std::optional<Currency>& value = FPeriodValues[Index - 7];
        if (!value) {
            const Ref<IPeriodElement> period = Period(Index - 7);
            // The partner is looked up only if the period exists. When either is missing, zero is
            // stored as the value and shown from then on.
            const Ref<IInterface> partner = period ? Partner() : Ref<IInterface>();
            value = partner ? PeriodBalance(partner.get(), period->IID()) : Currency();
        }
        return *value;
    }
    default: return QString();
    }
}

uint32_t TBalanceRow::ColumnStyle(int Index) {
    switch (Index) {
    case 0: return 0x10008000;
    case 3: return 0x20000000;
    // OffersVoucherLink decides the style without looking up the partner, so a cell may look like
    // a link while RichValue finds no partner and returns nothing.
    case 4: case 5: case 6: return LinkStyleIf(0x24008000, OffersVoucherLink(Index));
    case 7: case 8: case 9: return Texts().PeriodStyle;
    default: return 0x10000000;
    }
}

Variant TBalanceRow::RichValue(int Index) {
    // Only the columns that can link ask for the partner; for the others the empty reference ends
    // the method on the next line.
    const Ref<IInterface> partner = Index == 0 || (Index >= 4 && Index <= 6) ? Partner() : Ref<IInterface>();
    if (!partner) return {};
    return Index == 0 ? Variant(partner) : VoucherLink(Index, partner.get());
}

const TBalanceTexts& TReceiveAbleCustElement::Texts() {
    // The order is captions, period suffix, text for a missing period, style. Column 7 thus shows
    // the period's caption followed by the suffix, or the missing text followed by 1.
    static const TBalanceTexts texts{
        {u"客户名称", u"客户电话", u"客户路径", u"期初应收", u"销售出库金额", u"收款金额", u"应收金额"},
        u"应收",
        u"期初应收",
        0x20000000};
    return texts;
}

Ref<IInterface> TReceiveAbleCustElement::LookupPartner(IKvAccountBookElement* Book, const TGUID& IID) {
    return Book->GetCustElement(IID);
}

QString TReceiveAbleCustElement::PartnerName(IInterface* Partner) {
    const Ref<ICustElement2> cust = Supports<ICustElement2>(Partner);
    return cust ? cust->Get_CustName() : QString();
}

QString TReceiveAbleCustElement::PartnerPhone(IInterface* Partner) {
    const Ref<ICustElement2> cust = Supports<ICustElement2>(Partner);
    return cust ? cust->Get_Phone() : QString();
}

Currency TReceiveAbleCustElement::PeriodBalance(IInterface* Partner, const TGUID& PeriodIID) {
    const Ref<ICustElement2> cust = Supports<ICustElement2>(Partner);
    // A partner that is not an ICustElement2 counts as a balance of zero, which the row then keeps
    // like a queried one.
    return cust ? cust->Query_ReceiveAble(PeriodIID) : Currency();
}

// The columns and slots here must match those in OffersVoucherLink. A column added to only one of
// them would be styled without a target or have a target without the style.
Variant TReceiveAbleCustElement::VoucherLink(int Column, IInterface* Partner) {
    const Ref<ICustElement> cust = Supports<ICustElement>(Partner);
    if (!cust) return {};
    const TRptBuilderSlots& builders = RptBuilderSlots();
    ISqlAccountBookElement* book = Get_AccountBook().get();
    switch (Column) {
    case 4: return BuildRptTarget(builders.Build_CustSaleOutStoreRoom, book, cust.get());
    case 5: return BuildRptTarget(builders.Build_CustWareReceiveMoney, book, cust.get());
    case 6: return BuildRptTarget(builders.Build_CustCA, book, cust.get());
    default: return {};
    }
}

bool TReceiveAbleCustElement::OffersVoucherLink(int Column) {
    const TRptBuilderSlots& builders = RptBuilderSlots();
    switch (Column) {
    case 4: return bool(builders.Build_CustSaleOutStoreRoom);
    case 5: return bool(builders.Build_CustWareReceiveMoney);
    case 6: return bool(builders.Build_CustCA);
    default: return false;
    }
}

int BalanceNavBars(ISqlAccountBookElement* Book, IInterfaceList* Navlinks, const QString& Text,
                   const std::function<Ref<IInterface>(ISqlAccountBookElement*, IPeriodElement*)>& Build) {
    TNavbarMaker m;
    // The link's function captures this reference and a copy of Build, because both parameters
    // belong to the caller and the link is followed later.
    const Ref<ISqlAccountBookElement> book(Book);
    // "<" leads to the latest closing's list once its maker exists; before the first closing it
    // is a step that leads nowhere.
    if (Build) {
        const Ref<IKvAccountBookElement> kv = Supports<IKvAccountBookElement>(book);
        // A book that does not offer IKvAccountBookElement is treated like one without a closing:
        // the step is added with no period.
        AddPeriodStep(m, u"<"_qs, kv ? kv->Get_CurrentPeriodElement() : Ref<IPeriodElement>(),
                      [book, Build](IPeriodElement* Period) { return Build(book.get(), Period); });
    }
    m.AddText(Text);
    return m.BuildTo(Navlinks);
}

QString TRealTimeReceiveAble::Href() {
    // The address uses the fixed ClassIID that the constructor also sets, so it is the same for
    // every instance of this list.
    return Format(u"%s.folders[%s]", {KvReceivePayAbleManagerIID.ToString(), ClassIID.ToString()});
}

int TRealTimeReceiveAble::Init_NavBars(IInterfaceList* Navlinks) {
    // The slot is read each time the bar is made, so a maker registered later appears in the next
    // bar.
    return BalanceNavBars(Get_AccountBook().get(), Navlinks, u"实时应收"_qs, RptBuilderSlots().Build_PeriodReceiveAble);
}

} // namespace kv
