// The small dialogs that change a saved stock voucher: the cash settlement ("现结", in full or
// for a part), the adjustment of its settled amount ("价格调整单") and the change of its catalog
// kind ("调整入库类型" / "调整出库类型"). They read no database and keep nothing beyond their
// controls; the caller fills them, runs them modally and reads them after OK.
#pragma once

#include "core/Currency.h"
#include "core/Guid.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kv {

class TMoneyEdit;

// "现结     <business date>": the voucher's amount, "全款结清" or "部分结算" with the part.
class TFmCashSettle : public QDialog {
public:
    // Caption "现结     %s" with the business date's text; the voucher's amount shown.
    TFmCashSettle(const QString& DateText, Currency VoucherAmount, QWidget* Parent = nullptr);

    // The whole amount for "全款结清", else the typed part.
    Currency SettleAmount() const;
    // "全款结清", or "部分结算 %s" with the part as an amount text.
    QString SettleType() const;
    // A part settlement of exactly 0 is refused with the balloon "请输入结算金额".
    bool ValidInput();

    TMoneyEdit* ESettlePrice;  // "单据价格:", read only
    QRadioButton* RSettleAll;  // "全款结清"
    QRadioButton* RSettlesome; // "部分结算"
    QLabel* LSettleAmount;     // "结算金额:", shown only for a part
    TMoneyEdit* ESettleAmount;
    QPushButton* BtOK;
    QPushButton* BtCancel;

private:
    void AcSettleChangeExecute();
};

// "价格调整单": the old amount, the new one once "调整结算价格>>" is pressed, and the reason.
class TFmAbjustVrPrice : public QDialog {
public:
    explicit TFmAbjustVrPrice(Currency OldPrice, QWidget* Parent = nullptr);

    Currency NewPrice() const;
    QString Reason() const;
    // An empty reason is refused with the balloon "请输入调价原因".
    bool ValidInput();

    TMoneyEdit* EOldPrice;
    QToolButton* AcAbjustPrice; // checkable: "调整结算价格>>" / "调整结算价格为<<"
    QLabel* LNewPrice;          // "结算价格:"
    TMoneyEdit* ENewPrice;
    QPlainTextEdit* EPriceReason; // "调价说明"
    QPushButton* BtOK;
    QPushButton* BtCancel;

private:
    void AbjustPriceToggled(bool Checked);
};

// The catalog kinds a catalog dialog offers: caption, group caption, items with their kinds in
// order, the columns of the group, and the kind of "no item chosen".
struct TCatalogChoice {
    QString Title;        // "调整入库类型"
    QString GroupCaption; // "入库类型"
    QStringList Items;
    QList<TGUID> CatalogIIDs;
    int Columns;
};

// The in-store (five kinds) and out-store (seven kinds) choices.
const TCatalogChoice& InCatalogChoice();
const TCatalogChoice& OutCatalogChoice();

// "调整入库类型" / "调整出库类型": one item of the kinds and the reason.
class TFmAbjustVrCatalog : public QDialog {
public:
    explicit TFmAbjustVrCatalog(const TCatalogChoice& Choice, QWidget* Parent = nullptr);

    // The item of the kind, by its place in the list; an unknown kind selects the first.
    void SetCatalogIID(const TGUID& Value);
    // The kind of the chosen item; the first item's kind when none is chosen.
    TGUID CatalogIID() const;
    QString Reason() const;

    QButtonGroup* ECatalog;
    QPlainTextEdit* EPriceReason; // "调整说明"
    QPushButton* BtOK;
    QPushButton* BtCancel;

private:
    TCatalogChoice FChoice;
};

} // namespace kv
