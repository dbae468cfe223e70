// The providers as lists show them and as the account book finds them: the list row, the
// folder with its convert, the manager, the import row with its convert, and the registration
// of the kind with the product's account book.
#pragma once

#include "basedata/B.Partner.List.h"
#include "basedata/B.Provider.h"

namespace kv {

// Disabled providers are not greyed.
class TAdvProviderElement : public TPartnerListRow<TProviderElement> {
protected:
    const QList<TListColumn<TProviderElement>>& Table() override;
    bool GreyWhenDisabled() override { return false; }
};

// Besides the number and name, the import refuses a name another provider has.
class TImportProviderElement : public TPartnerImportRow<TProviderElement> {
public:
    static QStringList ImportNames();

protected:
    QStringList ImportColumnNames() override { return ImportNames(); }
    QStringList ImportReasons() override;
    QString* TextField(int Index) override;
    Currency* MoneyField(int Index) override { return Index == 8 ? &Detail.InitPayAble : nullptr; }
};

class TProviderFolder : public TPartnerFolder<IProviderFolder, IProviderElement> {
protected:
    Ref<IFolderConvert> Init_FolderConvert() override;
    Ref<IImportConvert> Init_ImportConvert() override;
};

class TProviderFolderConvert : public TFolderConvert<TProviderFolder, TAdvProviderElement> {};

class TProviderImportConvert : public TPartnerImportConvert<TImportProviderElement> {
public:
    explicit TProviderImportConvert(const TGUID& PathIID) : TPartnerImportConvert(u"供货商"_qs, PathIID) {}
};

class TProviderManager : public TPartnerManager<TProviderFolder> {
public:
    TProviderManager() : TPartnerManager(KvProviderTypeIID, u"供货商"_qs, u"供货商"_qs) {}
};

void RegisterProviderKind();

} // namespace kv
