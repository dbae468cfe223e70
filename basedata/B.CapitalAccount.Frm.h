// The editing frame of a capital account and its edit and append contexts.
#pragma once

#include "basedata/B.EditFrame.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace kv {

class TFrmCapitalAccount : public QWidget {
public:
    explicit TFrmCapitalAccount(QWidget* Parent = nullptr);

    QLineEdit* ESN;                 // "账户简称"
    QLineEdit* ECapitalAccountName; // "账户名称"
    QLineEdit* EBankofdeposit;      // "开户行", at most 50
    QLineEdit* EAccount;            // "账号", at most 50
    QPlainTextEdit* EComments;      // "备注"
};

class TCapitalAccountEditContext : public TFrameEditContext<TFrmCapitalAccount> {
public:
    QString Get_Caption() override { return u"资金账户"_qs; }
    // An empty name keeps the dialog open with the balloon "必录项" / "不能为空" at it; the
    // short name may stay empty.
    bool DoOK() override;
    // 0 for a capital account, 1 for anything else.
    HRESULT ReadObj(IInterface* Object) override;
    // 0 for a capital account, E_FAIL for anything else.
    HRESULT WriteObj(IInterface* Object) override;
};

class TCapitalAccountAppendContext : public TCapitalAccountEditContext, public virtual IObjAppendContext {
public:
    // "自动编号", checked; it changes nothing here.
    void Init_HoldValues(QStringList& Captions, int32_t& Mask) override { AutoSNHoldValues(Captions, Mask); }
};

} // namespace kv
