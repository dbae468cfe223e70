// The editing frame of the money vouchers: number with its ">>" button, date, the partner with
// what it owes or is owed, the capital account, the amount, the means of payment on three pages
// (cash-like, acceptance draft with its two dates, deduction voucher), employee, notice number,
// bank draft number and comments; a receipt also the payer's name as printed. Its edit and
// append contexts fill it from a voucher, check it and write it back.
#pragma once

#include "accountbook/Velm.AccountBook.Datastruct.h"
#include "basedata/B.EditFrame.h"
#include "core/Guid.h"

#include <QString>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace kv {

class ISqlDataConn;
class TElementEdit;
class TMoneyEdit;
class TMoneyVoucherElement;

// The texts and choices that make the money frame one kind's.
struct TMoneyFrameFace {
    TGUID VTypeIID;       // the vouchers the contexts take
    QString ObjectName;   // "FrmWarePayMoney"
    QString Title;        // "配件付款单"
    QString OrganButton;  // "收款单位..."
    QString OrganTitle;   // the partner as the input check names it, "供货商"
    TGUID OrganCatalog;   // the catalog the partner is chosen from
    QString BalanceLabel; // "应付余额"
    bool HasOrganName;    // the payer's name as printed is typed ("单位名称")
    bool ListsEmployees;  // the employee list offers the names used before
    QString TbName;       // the voucher table, for the number and its uniqueness
};

class TFrmMoneyVoucher : public QWidget {
public:
    explicit TFrmMoneyVoucher(const TMoneyFrameFace& Face, QWidget* Parent = nullptr);

    const TMoneyFrameFace& Face() const { return FFace; }
    // Proposes the next free number of the voucher's month.
    void SetSN();
    // The page's means of payment: the chosen cash-like item, "承兑汇票" or "抵扣凭证".
    QString PayStyle() const;
    // Shows page Index; on the cash-like page the item Text (the first when none matches).
    void SetPayStyle(int Index, const QString& Text);

    QLabel* Label3;   // the title
    QToolButton* lSn; // "单据编号>>"
    QLineEdit* ESN;
    QDateEdit* EVrDate;        // "收款日期"
    QToolButton* bSelectOrgan; // "收款单位..." / "付款单位..."
    TElementEdit* EOrganElement;
    QLineEdit* EOrganName;     // "单位名称": a receipt's only, else null
    QLineEdit* EBalance;       // "应付余额" / "应收金额"
    QToolButton* SpeedButton4; // "资金账户..."
    TElementEdit* ECapitalAccountElement;
    TMoneyEdit* EAmount;        // "金额"
    QTabWidget* EPayStyle;      // "现金", "承兑汇票", "抵扣凭证"
    QButtonGroup* ECashStyle;   // "现金", "支票", "电子汇兑"
    QDateEdit* EAcceptDateFrom; // "出票日"
    QDateEdit* EAcceptDateToo;  // "承兑日"
    QComboBox* EEmployeeName;   // "经办人"
    QLineEdit* EAgreement_SN;   // "通知单号"
    QLineEdit* EBankdraftSN;    // "票号"
    QPlainTextEdit* EComments;

    Ref<ISqlAccountBookElement> AccountBook;
    // The voucher as it was read: its connection and header, for the number and its uniqueness.
    Ref<ISqlDataConn> BackConn;
    TVelmDataView::VoucherPrem BackHeader;

private:
    TMoneyFrameFace FFace;
};

// The edit context of a money frame over the vouchers of its face's kind. The frame is made by
// CreateUI, owned by the context and taken out of the dialog by DetachUI.
class TMoneyVoucherEditContext : public TLifeObject, public virtual IObjEditContext {
public:
    explicit TMoneyVoucherEditContext(TMoneyFrameFace Face) : FFace(std::move(Face)) {}

    bool CreateUI() override;
    bool AttachUI(QWidget* Parent) override;
    void DetachUI() override;
    QString Get_Caption() override { return FFace.Title; }
    // Number given, number not held by another voucher of the kind, partner, capital account,
    // an amount other than 0; the first failure is shown as a balloon and answers false.
    bool DoOK() override;
    // 0 for a voucher of the kind, 1 for anything else.
    HRESULT ReadObj(IInterface* Object) override;
    // 0 for a voucher of the kind, E_FAIL for anything else. The status stays.
    HRESULT WriteObj(IInterface* Object) override;

    std::unique_ptr<TFrmMoneyVoucher> Frm;

private:
    TMoneyVoucherElement* OfKind(IInterface* Object) const;
    void Readfrom(TMoneyVoucherElement* Element);
    void WriteTo(TMoneyVoucherElement* Element);

    TMoneyFrameFace FFace;
};

// The append context: "自动编号", "保持单据日期" and "保持资金帐户", all on.
class TMoneyVoucherAppendContext : public TMoneyVoucherEditContext, public virtual IObjAppendContext {
public:
    using TMoneyVoucherEditContext::TMoneyVoucherEditContext;
    void Init_HoldValues(QStringList& Captions, int32_t& Mask) override;
};

} // namespace kv
