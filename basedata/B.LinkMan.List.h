// The link men as lists show them and as the account book finds them: the list row, the
// folder with its convert, the manager (the address book), the import row with its convert,
// and the registration of the kind with the product's account book.
#pragma once

#include "basedata/B.LinkMan.h"
#include "basedata/B.Partner.List.h"

namespace kv {

inline constexpr TGUID LinkManManagerTypeIID = TGUID::FromLiteral("{63EA2D89-2A83-4EE2-8D9F-A9722543845E}");

class TAdvLinkManElement : public TPartnerListRow<TLinkManElement> {
protected:
    const QList<TListColumn<TLinkManElement>>& Table() override;
    bool GreyWhenDisabled() override { return true; }
};

// A link man without a mobile number comes in through the import.
class TImportLinkManElement : public TPartnerImportRow<TLinkManElement> {
public:
    static QStringList ImportNames();
    // The preview: the import columns with the department keyword before the comments.
    int ColumnCount() override { return 11; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;

protected:
    QStringList ImportColumnNames() override { return ImportNames(); }
    QStringList ImportReasons() override;
    QString* TextField(int Index) override;
};

class TLinkManFolder : public TPartnerFolder<ILinkManFolder, ILinkManElement> {
protected:
    Ref<IFolderConvert> Init_FolderConvert() override;
    Ref<IImportConvert> Init_ImportConvert() override;
};

class TLinkManFolderConvert : public TFolderConvert<TLinkManFolder, TAdvLinkManElement> {};

class TLinkmanImportConvert : public TPartnerImportConvert<TImportLinkManElement> {
public:
    explicit TLinkmanImportConvert(const TGUID& PathIID) : TPartnerImportConvert(u"通讯录"_qs, PathIID) {}
};

class TLinkManManager : public TPartnerManager<TLinkManFolder> {
public:
    TLinkManManager() : TPartnerManager(KvLinkManTypeIID, u"通讯录"_qs) {}
    TGUID Get_TypeIID() override { return LinkManManagerTypeIID; }
    int Get_TypeKind() override { return 0; }
};

void RegisterLinkManKind();

} // namespace kv
