// The commands that change a saved stock voucher without its editing dialog: the cash
// settlement with the money voucher it writes, its cancelling, the price and the catalog
// adjustments, the list row's figures box, and the menus and page action that reach them.
#include "vouchers/Vr.StockVoucher.h"

#include "Core.UI/Velm.ActionEvent.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/Kv.Power.h"
#include "accountbook/velm.SqlMaker.h"
#include "basedata/B.CapitalAccount.h"
#include "basedata/B.Partner.def.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.HtmlMaker.h"
#include "core/uCommFunc.h"
#include "core/velm.HoldMenu.h"
#include "elements/Sql.ElementCommand.h"
#include "elements/Sql.Voucher.Func.h"
#include "elements/Velm.Cellset.def.h"
#include "elements/Velm.ColumnsAble.h"
#include "product/Kv.AccountBook.Buff.h"
#include "product/Kv.Func.h"
#include "vouchers/Vr.VoucherPrint.h"
#include "vouchers/uFmCashSettle.h"

#include <QAction>
#include <QDialog>

namespace kv {

namespace {

// What differs between the in-store and the out-store commands.
struct TSettleTexts {
    const char16_t* MoneyName;      // the money voucher in the log: "付款单"
    const char16_t* NoMoney;        // (caption, operation)
    const char16_t* MoneyClosed;    // (the money voucher's number, operation)
    const char16_t* MoneyRechecked; // (the money voucher's number, operation)
    bool VoidMoneyFirst;            // the cancel batch voids the money voucher before the voucher
    // A pointer to a TKvPower member, so that a command can ask the right of its kind on a
    // TKvPower made on the spot, as in (power.*texts.CancelRight)().
    bool (TKvPower::*CancelRight)() const;
    bool (TKvPower::*PriceRight)() const;
    // Kept as a function, so that building the two constants below does not ask for the choices;
    // AbjustCatalog() calls it shortly before its dialog opens.
    const TCatalogChoice& (*Catalogs)();
    const char16_t* CatalogOp;    // "调整入库类型操作"
    const char16_t* CatalogAbort; // "调整入库类型中断"
    const char16_t* CatalogItem;  // the page's item
    const char16_t* FiguresItem;  // the list row's item
};

// Filled by position, so the values must follow the order of the fields in TSettleTexts. Several
// neighbours are of type const char16_t*: two swapped texts would still compile and show up just
// as a wrong message or menu item.
const TSettleTexts InTexts{u"付款单",
                           u"没有发现%s现结付款单，无法进行%s",
                           u"现结付款单已经月结帐，无法进行%1:s",
                           u"现结付款单已经复核，无法进行%1:s",
                           false,
                           &TKvPower::CanAbandonInSettle,
                           &TKvPower::CanAdjustInSettlePrice,
                           InCatalogChoice,
                           u"调整入库类型操作",
                           u"调整入库类型中断",
                           u"调整入库类型(&T)...",
                           u"配件成本变动(&R)..."};
const TSettleTexts OutTexts{u"收款单",
                            u"没有发现%s现结收款单，无法进行%s",
                            u"现结收款单%0:s已经月结帐，无法进行%1:s",
                            u"现结收款单%0:s已经复核，无法进行%1:s",
                            true,
                            &TKvPower::CanAbandonOutSettle,
                            &TKvPower::CanAdjustOutSettlePrice,
                            OutCatalogChoice,
                            u"调整出库类型操作",
                            u"调整出库类型中断",
                            u"调整出库类型(&T)...",
                            u"利润核算(&R)"};

const TSettleTexts& TextsOf(const TStockVoucherKind& Kind) {
    return Kind.StockIn ? InTexts : OutTexts;
}

// Leaves a command by exception. Thrown inside Prepare, it goes to RunCaught() in
// RunSettleCommand() before the batch is sent, so a refused command has written none of its SQL.
[[noreturn]] void Refuse(QStringView Text, std::initializer_list<Variant> Args) {
    throw Exception(Format(Text, Args));
}

// The common money-voucher fields of a cash settlement.
template <class TDetail>
void FillSettleMoney(TDetail& D, Currency Amount, const QString& EmployeeName, const QString& SourceSN,
                     const TGUID& SourceIID, const TGUID& SourceTypeIID) {
    // A template because the pay and the receive voucher have different detail types with the same
    // field names. The partner's fields differ between them and are set by CashSettleMoneySql().
    D.CapitalAccountIID = CashSettlementAccountIID;
    D.PayStyle = u"现金"_qs;
    D.PayStyleEx = 0;
    D.Amount = Amount;
    D.EmployeeName = EmployeeName;
    // The link back to the stock voucher. Query_CashSettleVoucher() searches the money table for
    // this VSourceIID; without it CancelSettle() would find no money voucher and refuse.
    D.VSourceSN = SourceSN;
    D.VSourceIID = SourceIID;
    D.VSourceTypeIID = SourceTypeIID;
}

// The guards every command shares, in their places of the order.
struct TSettleGuards {
    TStockVoucherElement& V;
    QString Op;

    // A voucher with an IID, and the user's right.
    void Start(bool Right) const {
        // Tested first, since the updates and the reply log address the voucher by its IID; with
        // GUID_NULL there is no stored row to change.
        if (V.IID() == GUID_NULL) Refuse(u"索引ID为空,无法进行%s", {Op});
        if (!Right) Refuse(u"无权限对%s进行%s", {V.TypeName(), Op});
    }
    void Connected() const {
        if (!V.Get_SqlDataConn()->ConnectOK()) Refuse(u"账套连接失败,无法对%s进行%s!", {V.Caption(), Op});
    }
    // The commands work out their SQL from the fields in memory, and RunSettleCommand() reads the
    // voucher again afterwards. Unsaved edits would slip into the figures and then be lost, so a
    // changed voucher is turned away.
    void NotChanged() const { V.CheckNotDirty(VrDirtyRefusal, V.Caption(), Op); }
};

QAction* MenuItem(const QString& Caption, std::function<void()> Run, bool Enabled = true) {
    return TMenuMaker{Caption, [Run = std::move(Run)](QObject*) { Run(); }, Enabled}.Build();
}

} // namespace

// The frame of the four writing commands. Prepare checks, asks the user and returns the SQL. It
// refuses by throwing and gives nullopt when the user declines, which ends here with 1 and no
// write; S_OK means that the batch was stored.
HRESULT TStockVoucherElement::RunSettleCommand(const QString& AbortCaption, const QString& OpName,
                                               const std::function<std::optional<QStringList>()>& Prepare) {
    // Holds the voucher for the whole run: a dialog may stay open for long inside Prepare, and the
    // code still uses this object when it refreshes the views at the end.
    const Ref<IInterface> alive(static_cast<IVoucherElement*>(this));
    return RunCaught(AbortCaption, false, [&]() -> HRESULT {
        const std::optional<QStringList> sqls = Prepare();
        if (!sqls) return 1;
        // The batch is one transaction: refused, it left the book as it was.
        const Ref<ISqlDataConn> conn = Get_SqlDataConn();
        if (conn->ExecuteBatchSql(JoinSqls(*sqls)) != S_OK)
            throw Exception(WithFailureCause(Format(u"账套写入失败,%s未完成,单据%s未改变", {OpName, Caption()}), conn.get()));
        // Read again, so that the page shows what is stored and the next command is not taken
        // for one on a changed voucher.
        Refresh();
        RefreshTeamsAndHtmlViews(Silk());
        return S_OK;
    });
}

// Builds the log entry and leaves its execution to the caller, so that it goes into the same batch
// as the change it describes and neither is stored without the other. Without an active user the
// name is empty and the user's IID is GUID_NULL.
QString TStockVoucherElement::ReplyLogSql(const QString& Title, const QString& InfoTxt,
                                          const QString& InfoHtml) {
    const Ref<IAuthorityAccountBook> book = Supports<IAuthorityAccountBook>(Get_AccountBook());
    const Ref<IAccountElement> user = book ? book->Get_ActiveAccountElement() : Ref<IAccountElement>();
    TVLogBuff log{Get_SqlDataConn(),
                  CreateRandomGUID(),
                  IID(),
                  Class_VtypeIID(),
                  user ? user->Get_UserName() : QString(),
                  user ? user->IID() : GUID_NULL,
                  2,
                  Title,
                  InfoTxt,
                  InfoHtml,
                  QString()};
    return log.InsertSql();
}

// The kind decides the voucher: goods in are paid for to the provider, goods out bring money in
// from the customer. The IID and number come from CashSettle(), which needs the same ones for the
// creation log and for the link in the reply.
QString TStockVoucherElement::CashSettleMoneySql(const TGUID& MoneyIID, const QString& MoneySN,
                                                 Currency Amount) {
    const Ref<IKvAccountBookElement> book = KvBook();
    const Ref<IAuthorityAccountBook> rights = Supports<IAuthorityAccountBook>(Get_AccountBook());
    const Ref<IAccountElement> user = rights ? rights->Get_ActiveAccountElement() : Ref<IAccountElement>();
    const QString nickName = user ? user->Get_NikeName() : QString();
    TVelmDataView::VoucherPrem head;
    head.IID = MoneyIID;
    head.SN = MoneySN;
    // Neither unposted (-1) nor rechecked (1), so CancelSettle() can still void it later.
    head.Status = 0;
    head.Comments = u"该单据由现结生成"_qs;
    // The book's operating date without its time, the same date the dialog is given; the stock
    // voucher's own date plays no part.
    head.VrDate = DateOf(Get_AccountBook()->Get_OpDate());
    const TGUID organ = Fields().OrganIID;
    if (Kind().StockIn) {
        TWarePayMoneyBuff buff{Get_SqlDataConn(), head, {}};
        buff.Detail.Provider_IID = organ;
        // Without a partner or a book the lookup is skipped. The name then stays empty, as it does
        // for a partner that isn't found, and the settlement goes on.
        const Ref<IProviderElement2> provider = Supports<IProviderElement2>(
            book && organ != GUID_NULL ? book->GetProviderElement(organ) : nullptr);
        buff.Detail.ProviderName = provider ? provider->Get_ProviderName() : QString();
        FillSettleMoney(buff.Detail, Amount, nickName, GetSN(), IID(), Class_VtypeIID());
        return buff.InsertSqlWithSource();
    }
    TWareReceiveMoneyBuff buff{Get_SqlDataConn(), head, {}};
    buff.Detail.Cust_IID = organ;
    const Ref<ICustElement2> cust =
        Supports<ICustElement2>(book && organ != GUID_NULL ? book->GetCustElement(organ) : nullptr);
    buff.Detail.CustName = cust ? cust->Get_CustName() : QString();
    FillSettleMoney(buff.Detail, Amount, nickName, GetSN(), IID(), Class_VtypeIID());
    return buff.InsertSqlWithSource();
}

// Settles the voucher in cash. After the guards and the dialog, one batch marks the settled amount
// on the stock voucher, inserts the money voucher that points back to it, and logs both.
HRESULT TStockVoucherElement::CashSettle() {
    const QString op = u"现结操作"_qs;
    return RunSettleCommand(u"现结中断"_qs, op, [&]() -> std::optional<QStringList> {
        const TSettleGuards guards{*this, op};
        guards.Start(TKvPower{Supports<IAuthorityAccountBook>(Get_AccountBook())}.CanCashSettleOut());
        const int status = GetVrStatus();
        if (status == -1) Refuse(u"%s尚未过账,不能进行%s!", {GetSN(), op});
        if (status != 0 && status != 1) Refuse(u"单据%s状态无法进行%s", {GetSN(), op});
        guards.Connected();
        const Currency amount = Fields().WareAmount;
        // A settlement of zero could not be told from none: CancelSettle(), the menu and the page
        // read a zero Settled as not settled.
        if (amount.IsZero()) Refuse(u"单据%s金额为零，无法进行%s", {Caption(), op});
        guards.NotChanged();
        const Ref<ISqlDataConn> conn = Get_SqlDataConn();

        TFmCashSettle dialog(FormatDateTime(u"ddddd", Get_AccountBook()->Get_OpDate()), amount);
        if (UIService().ExecDialog(dialog) != QDialog::Accepted) return std::nullopt;
        const Currency settled = dialog.SettleAmount();
        const QString settleType = dialog.SettleType();
        const TGUID money = CreateRandomGUID();
        // Asked for after the dialog was accepted, so a settlement the user gives up requests no
        // number.
        const QString moneySN = TDBVoucherFunc{QString::fromUtf16(Kind().MoneyTbName), conn}.CreateNewAutSN();
        const QString link = VoucherLinkHtml({money, Kind().MoneyVTypeIID}, moneySN);
        return QStringList{
            SettledSql(settled), CashSettleMoneySql(money, moneySN, settled),
            Get_AccountBook()->NewLogInsertSql(money),
            ReplyLogSql(
                u"现结"_qs, settleType,
                Format(u"%s,生成%s %s", {settleType, QString::fromUtf16(TextsOf(Kind()).MoneyName), link}))};
    });
}

// Undoes CashSettle(): sets Settled back to zero and voids the money voucher. Both vouchers are
// checked, because a money voucher that has a period or was rechecked must not be voided from
// here.
HRESULT TStockVoucherElement::CancelSettle() {
    const QString op = u"弃结操作"_qs;
    const TSettleTexts& texts = TextsOf(Kind());
    return RunSettleCommand(u"弃结中断"_qs, op, [&]() -> std::optional<QStringList> {
        const TSettleGuards guards{*this, op};
        guards.Start((TKvPower{Supports<IAuthorityAccountBook>(Get_AccountBook())}.*texts.CancelRight)());
        const int status = GetVrStatus();
        if (status != 0 && status != 1) Refuse(u"单据%s状态无法进行%s", {Caption(), op});
        guards.Connected();
        if (Fields().Settled.IsZero()) Refuse(u"单据%s未现结，无法进行%s", {Caption(), op});
        guards.NotChanged();
        const Ref<ISqlDataConn> conn = Get_SqlDataConn();

        // Looked up in the money table by its source. If none is found the command stops, so that
        // Settled is not cleared while the money voucher is unaccounted for.
        const Ref<IVoucherElement> money = Supports<IVoucherElement>(Query_CashSettleVoucher());
        if (!money) Refuse(texts.NoMoney, {Caption(), op});
        const QString moneySN = money->GetSN();
        const Ref<IPeriodVoucherElement> period = Supports<IPeriodVoucherElement>(money);
        if (period && period->Get_PeriodIID() != GUID_NULL) Refuse(texts.MoneyClosed, {moneySN, op});
        if (money->GetVrStatus() == 1) Refuse(texts.MoneyRechecked, {moneySN, op});
        // The last step before the SQL is built, so the user isn't asked about something that
        // would be refused anyway.
        if (!AskYesNo({u"确认弃结"_qs, Format(u"确实要弃结%s吗!", {Caption()})})) return std::nullopt;

        const TGUID moneyIID = money->IID();
        // Voiding is an update of the status to -5: the row stays, and the reply below can still
        // link to it. The values are passed as SQL text, hence the quoted number.
        const QString voidMoney = TVelmSqlMaker::Build_updateSql(
            QString::fromUtf16(Kind().MoneyTbName), {u"Status"_qs, u"ModifiedTime"_qs},
            {u"-5"_qs, conn->Get_SqlMaker()->NowFunc()},
            Format(u"IID=%s", {conn->Get_SqlMaker()->GUIDToSql(moneyIID)}));
        const QString voidLog = Get_AccountBook()->InvalidLogInsertSql(moneyIID);
        const QString reply = ReplyLogSql(
            u"弃结"_qs, u"弃结"_qs,
            Format(u"弃结操作,作废%s %s", {QString::fromUtf16(texts.MoneyName),
                                           VoucherLinkHtml({moneyIID, Kind().MoneyVTypeIID}, moneySN)}));
        // The same four statements in both cases; just their order follows the kind. SettledSql()
        // with an empty Currency writes zero, which makes the voucher count as unsettled again.
        if (texts.VoidMoneyFirst) return QStringList{voidMoney, voidLog, SettledSql(Currency()), reply};
        return QStringList{SettledSql(Currency()), voidMoney, voidLog, reply};
    });
}

// Gives a stored voucher a new price. The amount before discount stays as it is, so the change
// also means a new discount ratio, which the voucher's stock rows carry.
HRESULT TStockVoucherElement::AbjustPrice() {
    const QString op = u"调整结算价操作"_qs;
    const TSettleTexts& texts = TextsOf(Kind());
    return RunSettleCommand(u"调价中断"_qs, op, [&]() -> std::optional<QStringList> {
        const TSettleGuards guards{*this, op};
        guards.Start((TKvPower{Supports<IAuthorityAccountBook>(Get_AccountBook())}.*texts.PriceRight)());
        if (GetVrStatus() == 1) Refuse(u"%s已经复核了,不能进行%s!", {Caption(), op});
        const TStockVoucherFields f = Fields();
        if (f.PeriodIID != GUID_NULL) Refuse(u"%s已经结账了,不能进行%s!", {Caption(), op});
        guards.Connected();
        guards.NotChanged();
        const Ref<ISqlDataConn> conn = Get_SqlDataConn();

        TFmAbjustVrPrice dialog(f.WareAmount);
        if (UIService().ExecDialog(dialog) != QDialog::Accepted) return std::nullopt;
        const Currency price = dialog.NewPrice();
        ISqlMaker* maker = conn->Get_SqlMaker().get();
        const QString iid = maker->GUIDToSql(IID());
        // With 1000 before discount and a new price of 850 the ratio is 0.85, stored as the
        // Currency 0.8500; an amount of zero before discount gives 1. StockRowsSql() reaches
        // VDiscount by the same two functions, so a change of the formula must serve both places.
        const Currency ratio = DisCountAsCurrency(VoucherDisCount(price, f.WareAmountbeforeDiscount));
        const QString text = Format(u"因 %s 调整结算价格 %s->%s",
                                    {dialog.Reason(), CurrToTextWan(f.WareAmount), CurrToTextWan(price)});
        // Two tables must agree: the voucher's row, found by IID, gets the amount, and its stock
        // rows, found by VIID, get the ratio. Without the second update they would keep the old
        // discount.
        return QStringList{TVelmSqlMaker::Build_updateSql(
                               QString::fromUtf16(Kind().TbName), {u"ModifiedTime"_qs, u"WareAmount"_qs},
                               {maker->NowFunc(), maker->CurrToSql(price)}, Format(u"IID=%s", {iid})),
                           TVelmSqlMaker::Build_updateSql(QString::fromUtf16(Kind().StockTbName),
                                                          {u"VDiscount"_qs}, {maker->CurrToSql(ratio)},
                                                          TVelmSqlMaker::WhereSql(u"VIID"_qs, iid)),
                           ReplyLogSql(u"调整结算价格"_qs, text, text)};
    });
}

// Runs like AbjustPrice(), but what changes is the catalog, written as chosen to both tables. The
// captions and the choices depend on the kind.
HRESULT TStockVoucherElement::AbjustCatalog() {
    const TSettleTexts& texts = TextsOf(Kind());
    const QString op = QString::fromUtf16(texts.CatalogOp);
    return RunSettleCommand(QString::fromUtf16(texts.CatalogAbort), op, [&]() -> std::optional<QStringList> {
        const TSettleGuards guards{*this, op};
        guards.Start(TKvPower{Supports<IAuthorityAccountBook>(Get_AccountBook())}.CanAdjustOutSettlePrice());
        if (GetVrStatus() == 1) Refuse(u"%s已经复核了,不能进行%s!", {Caption(), op});
        const TStockVoucherFields f = Fields();
        if (f.PeriodIID != GUID_NULL) Refuse(u"单据%s已结账,不能进行%s!", {Caption(), op});
        guards.Connected();
        guards.NotChanged();
        const Ref<ISqlDataConn> conn = Get_SqlDataConn();

        const TCatalogChoice& choice = texts.Catalogs();
        TFmAbjustVrCatalog dialog(choice);
        dialog.SetCatalogIID(f.CatalogIID);
        if (UIService().ExecDialog(dialog) != QDialog::Accepted) return std::nullopt;
        const TGUID catalog = dialog.CatalogIID();
        ISqlMaker* maker = conn->Get_SqlMaker().get();
        const QString iid = maker->GUIDToSql(IID());
        const QString text =
            Format(u"因 %s %s %s->%s", {dialog.Reason(), choice.Title, InOutCatalogName(f.CatalogIID),
                                        InOutCatalogName(catalog)});
        // StockRowsSql() copies the voucher's catalog into its stock rows, so they are updated
        // along with it; otherwise they would stay under the old catalog.
        return QStringList{TVelmSqlMaker::Build_updateSql(
                               QString::fromUtf16(Kind().TbName), {u"ModifiedTime"_qs, u"CatalogIID"_qs},
                               {maker->NowFunc(), maker->GUIDToSql(catalog)}, Format(u"IID=%s", {iid})),
                           TVelmSqlMaker::Build_updateSql(QString::fromUtf16(Kind().StockTbName),
                                                          {u"CatalogIID"_qs}, {maker->GUIDToSql(catalog)},
                                                          TVelmSqlMaker::WhereSql(u"VIID"_qs, iid)),
                           ReplyLogSql(choice.Title, text, text)};
    });
}

// Shows figures and writes nothing, so it doesn't go through RunSettleCommand(). The goods are
// valued at the costs of the voucher's period, and goods in also at those of the period before, if
// there is one.
HRESULT TStockVoucherElement::ShowRowFigures() {
    const TStockVoucherFields f = Fields();
    const Ref<IKvAccountBookElement> book = KvBook();
    auto costAt = [&](const TGUID& Period) {
        return book ? book->Get_WareSetTotal(f.WareSetXML, Period) : Currency();
    };
    const Currency cost = costAt(f.PeriodIID);
    QString caption, text;
    if (Kind().StockIn) {
        caption = Format(u"%s成本核算", {GetSN()});
        TGUID prior;
        TKvFunc{Get_AccountBook()}.Query_PriorPeriodIID(f.PeriodIID, prior);
        text = prior == GUID_NULL
                   ? Format(u"本期进货价   %0:f\r\n本期成本价   %1:f",
                            {f.WareAmount.ToDouble(), cost.ToDouble()})
                   : Format(u"本期进货价   %0:f\r\n本期成本价   %1:f\r\n上期成本价   %2:f",
                            {f.WareAmount.ToDouble(), cost.ToDouble(), costAt(prior).ToDouble()});
    } else {
        caption = Format(u"%s利润核算", {GetSN()});
        // The rate is taken on the cost: a sale of 120 at a cost of 100 gives 120 / 100 - 1 = 0.2,
        // beside a profit of 20. For a cost of zero or less a fixed text stands in, which avoids
        // the division.
        const QString margin = cost > Currency()
                                   ? FloatToPercentText(f.WareAmount.ToDouble() / cost.ToDouble() - 1.0)
                                   : u"*0%"_qs;
        text = Format(u"成本%0:f 毛利%1:f 毛利率%2:s",
                      {cost.ToDouble(), (f.WareAmount - cost).ToDouble(), margin});
    }
    UIService().MessageBox(TUIKind::Info, caption, text);
    return S_OK;
}

// Adds to the base menu according to the view: the list row gets its figures box, the print view
// the paper menu, the page the commands. Another view keeps the base items.
HRESULT TStockVoucherElement::InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) {
    const HRESULT result = TKvPeriodVoucher::InitContextMenu(Items, UIGUID);
    // Captured by the actions below, so the voucher stays alive as long as one of them can still
    // be chosen.
    const Ref<TStockVoucherElement> self(this);
    const TSettleTexts& texts = TextsOf(Kind());
    if (UIGUID == IPriorityListItem::InterfaceIID) {
        Items << NewSeparatorItem()
              << MenuItem(QString::fromUtf16(texts.FiguresItem), [self] { self->ShowRowFigures(); });
        return result;
    }
    if (UIGUID == IPaperWMF::InterfaceIID) {
        PaperViewMenu(Items, this, GetWareCellset());
        return result;
    }
    if (UIGUID != IHtmlAble::InterfaceIID) return result;
    const TStockVoucherFields f = Fields();
    const int status = GetVrStatus();
    Items << NewSeparatorItem();
    // Settled decides whether cancelling or settling is offered. Settling is disabled for the
    // status and amount that CashSettle() would refuse; the command tests them again when it runs,
    // as the voucher may have changed since the menu was built.
    if (!f.Settled.IsZero())
        Items << MenuItem(u"弃结(&L)..."_qs, [self] { self->CancelSettle(); });
    else
        Items << MenuItem(
            u"现结(&S)..."_qs, [self] { self->CashSettle(); },
            (status == 0 || status == 1) && !f.WareAmount.IsZero());
    Items << NewSeparatorItem() << MenuItem(u"调整结算价格(&A)..."_qs, [self] { self->AbjustPrice(); })
          << MenuItem(QString::fromUtf16(texts.CatalogItem), [self] { self->AbjustCatalog(); });
    const Ref<IInterface> set = GetWareCellset();
    QList<QAction*> columns;
    if (const Ref<IColumnsAble> able = Supports<IColumnsAble>(set)) InitColumnMenu(able.get(), columns, {});
    Items << NewSeparatorItem();
    if (!columns.isEmpty()) Items << NewSubMenuItem(u"配件清单"_qs, columns);
    if (const Ref<ICopyToClipboardAAble> copy = Supports<ICopyToClipboardAAble>(set))
        Items << MenuItem(u"清单复制(&C)"_qs, [copy] {
            if (copy->PrepairData(nullptr) == S_OK) copy->CopyToClipboard();
        });
    AppendExportMenu(Items, this);
    return result;
}

// The settle button that Content() puts on the page is named cashsettle; this answers that name,
// in upper or lower case, with an action running CashSettle(). Another name gives null.
Ref<IInterface> TStockVoucherElement::GetAttrbute(const QString& Synax) {
    if (Synax.compare(u"cashsettle"_qs, Qt::CaseInsensitive) != 0) return {};
    const Ref<TStockVoucherElement> self(this);
    return TActBuilder::Build_ActionEvent([self] { return self->CashSettle(); });
}

} // namespace kv
