// Ware rows: the ware lookup, the memoised prices, the stock row's caption and menu.
#include "reports/Kv.Row.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/velm.HoldMenu.h"
#include "elements/Sql.DbAtomBeElement.h"

namespace kv {

// Holds the drill-down slots and the behaviour shared by rows that stand for one ware. LoadRead
// stores the row's values and the state of its ware as the SQL of WareStateReadSql returned it.
// Captions, prices, menu and folder path then go through WareElement, which asks the book on first
// use, keeps the answer and reads the ware again when its stored time differs. The state must
// therefore be loaded before the first cell asks for the ware.
TRptBuilderSlots& RptBuilderSlots() {
    static TRptBuilderSlots Slots;
    return Slots;
}

Ref<IKvAccountBookElement> KvRow::TWareRow::KvBook() {
    return Supports<IKvAccountBookElement>(Get_AccountBook());
}

QString WareStateReadSql(const QString& Columns, const QString& Source, const QString& Tail) {
    QStringList own;
    // The list is cut at each comma, so an entry must be a plain column name. "WareIID, Number"
    // becomes "s.WareIID, s.Number", followed by the two EWare columns.
    for (const QString& column : Columns.split(u','))
        own << u"s."_qs + column.trimmed();
    // The left join keeps rows whose ware is no longer stored; their EWare.IID is Null, which
    // ReadWareState takes as gone.
    QString sql = Format(u"SELECT %s, EWare.IID, EWare.ModifiedTime FROM %s AS s LEFT JOIN EWare ON s.WareIID = EWare.IID",
                         {own.join(u", "_qs), Source});
    if (!Tail.isEmpty()) sql += u' ' + Tail;
    return sql + u';';
}

Ref<IWareElement> KvRow::TWareRow::WareElement() {
    if (FWareGone) return {};
    const TGUID iid = Get_RowWareIID();
    if (FWareElement && FWareElement->IID() == iid) return FWareElement;
    // A missing ware is asked again only when the row's ware changes.
    if (!FWareElement && FWareLookedUp && FLookedUpIID == iid) return {};
    // Noted before the book answers, so that a null answer counts as looked up too.
    FWareLookedUp = true;
    FLookedUpIID = iid;
    const Ref<IKvAccountBookElement> book = KvBook();
    FWareElement = book ? book->GetWareElement(iid) : Ref<IWareElement>();
    // Runs only after a fresh lookup; the kept element returned above is not compared again.
    RenewWare();
    return FWareElement;
}

void KvRow::TWareRow::ReadWareState(const QList<Variant>& Values, int First) {
    // Both state columns or neither: with First = 2 a row needs at least four values, otherwise
    // the state stays as it was.
    if (First < 0 || Values.size() < First + 2) return;
    FWareGone = Values[First].IsNull();
    FWareModified = FWareGone ? QString() : StoredTimeText(Values[First + 1]);
}

void KvRow::TWareRow::RenewWare() {
    auto* ware = dynamic_cast<TDbAtomBeElement*>(FWareElement.get());
    // Both times pass through StoredTimeText, so they are compared in the same text form. An empty
    // text means the row's read gave no time, and nothing is refreshed.
    if (!ware || FWareModified.isEmpty() || StoredTimeText(Variant(ware->GetModifiedTime())) == FWareModified) return;
    try {
        ware->Refresh();
    } catch (const Exception&) {
        // A read that fails tells nothing of the row: the ware stays as the book holds it in
        // memory, and the report's next read asks again.
    }
}

QString KvRow::TWareRow::ApplyFor() {
    const Ref<IWareElement> ware = WareElement();
    return ware ? ware->Get_ApplyFor() : QString();
}

QString KvRow::TWareRow::Wareunit() {
    const Ref<IWareElement> ware = WareElement();
    return ware ? ware->Get_unitName() : QString();
}

Currency KvRow::TWareRow::Query_WareElemetInLastPrice() {
    if (!FLastPriceRead) {
        // Set before the ware is asked, so a row without a ware keeps the initial price and does
        // not try again.
        FLastPriceRead = true;
        if (const Ref<IWareElement> ware = WareElement()) FLastPrice = ware->Query_InLastPrice();
    }
    return FLastPrice;
}

Currency KvRow::TWareRow::Query_WareElemetInPerPrice() {
    if (!FPerPriceRead) {
        FPerPriceRead = true;
        if (const Ref<IWareElement> ware = WareElement()) FPerPrice = ware->Query_MoveInperPrice();
    }
    return FPerPrice;
}

uint32_t KvRow::TWareRow::Greyed(uint32_t Style) {
    const Ref<IWareElement> ware = WareElement();
    return ware && ware->Get_Hided() ? Style | rptstyle::Grey : Style;
}

void TStoreWareRow::Set_Value(int Index, const Variant& Value) {
    if (Value.IsNull()) return;
    switch (Index) {
    case 0: Detail.WareIID = Value.ToGUID(); break;
    case 1: Detail.Number = Value.ToCurrency(); break;
    default: break;
    }
}

void TStoreWareRow::LoadRead(const QList<Variant>& Values) {
    // Passes on the state columns as well; Set_Value ignores indexes 2 and 3, and ReadWareState
    // picks them up afterwards.
    for (int i = 0; i < Values.size(); ++i)
        Set_Value(i, Values[i]);
    ReadWareState(Values, 2);
}

QString TStoreWareRow::Caption() {
    const Ref<IWareElement> ware = WareElement();
    return ware ? Format(u"%s %s", {ware->Get_WareName(), ware->Get_SerialCode()}) : QString();
}

HRESULT TStoreWareRow::InitContextMenu(QList<QAction*>& Items, const TGUID&) {
    const Ref<IStockWareElement> ware = Supports<IStockWareElement>(WareElement());
    if (!ware) return 1;
    // Each action captures its own reference to the ware, so it still works when the row is gone
    // before the menu is used.
    Items.append(TMenuMaker{u"设置仓位(&L)"_qs, [ware](QObject*) { ware->AbjusetStockPostion(); }}.Build());
    Items.append(TMenuMaker{u"调整库存数量(&A)"_qs, [ware](QObject*) { ware->Inventory(); }}.Build());
    return 0;
}

double TStoreWareRow::AnalysisValue(int Index) {
    const Ref<IWareElement> ware = WareElement();
    switch (Index) {
    case 0: return Detail.Number.ToDouble();
    // Multiplied as Currency and converted to double last: a quantity of 3 at a cost of 12.50
    // gives 37.5.
    case 1: return ware ? (Query_WareElemetInPerPrice() * Detail.Number).ToDouble() : 0;
    case 2: return ware ? (ware->Get_OutStandPrice() * Detail.Number).ToDouble() : 0;
    default: return 0;
    }
}

QString TStoreWareRow::FolderPathKey() {
    const Ref<IInFolderElement> folder = Supports<IInFolderElement>(WareElement());
    return folder ? folder->Get_FolderPath() : QString();
}

} // namespace kv
