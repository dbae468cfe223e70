// The customers as lists show them and as the account book finds them: the list row, the
// folder with its convert, the manager, the import row with its convert, and the registration
// of the kind with the product's account book.
#pragma once

#include "basedata/B.Cust.h"
#include "basedata/B.Partner.List.h"

namespace kv {

// Invariant: a disabled customer's columns all carry the grey-text bit.
// The customer's statement, which the list's "往来明细" cell leads to; filled by the statements'
// library. While it is empty the cell is plain text.
using TCustStatementMaker = std::function<Ref<IInterface>(ICustElement* Cust)>;
TCustStatementMaker& CustStatementSlot();

class TAdvCustElement : public TPartnerListRow<TCustElement>, public virtual IRichListItem {
public:
    // Every column but "往来明细" answers its caption; that one the customer's statement
    // (CustStatementSlot).
    Variant RichValue(int Index) override;
    uint32_t ColumnStyle(int Index) override;

protected:
    const QList<TListColumn<TCustElement>>& Table() override;
    bool GreyWhenDisabled() override { return true; }
};

class TImportCustElement : public TPartnerImportRow<TCustElement> {
public:
    // "编号", "客户名称", ... "备注": the sheet's columns, in the order of the values.
    static QStringList ImportNames();

protected:
    QStringList ImportColumnNames() override { return ImportNames(); }
    QStringList ImportReasons() override;
    QString* TextField(int Index) override;
    Currency* MoneyField(int Index) override { return Index == 8 ? &Detail.InitReceiveAble : nullptr; }
};

class TCustFolder : public TPartnerFolder<ICustFolder, ICustElement> {
protected:
    Ref<IFolderConvert> Init_FolderConvert() override;
    Ref<IImportConvert> Init_ImportConvert() override;
};

class TCustFolderConvert : public TFolderConvert<TCustFolder, TAdvCustElement> {};

class TCustImportConvert : public TPartnerImportConvert<TImportCustElement> {
public:
    explicit TCustImportConvert(const TGUID& PathIID) : TPartnerImportConvert(u"客户"_qs, PathIID) {}
};

class TCustManager : public TPartnerManager<TCustFolder> {
public:
    TCustManager() : TPartnerManager(KvCustTypeIID, u"客户"_qs) {}
};

// The customer kind of the product's account book: its manager, and a customer or a folder
// read by GUID.
void RegisterCustKind();

} // namespace kv
