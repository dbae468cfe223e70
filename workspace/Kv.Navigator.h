// The navigator's folder tree: the root "我的办公室" and its groups. None of them holds rows of
// its own: each lists the elements that the account book registered under fixed paths, so
// what a user sees follows from the book's registration and from the user's rights.
#pragma once

#include "elements/Sql.DbSimpleFolder.h"
#include "workspace/Kv.Navigator.def.h"

namespace kv {

inline constexpr TGUID KvNavigatorRootIID = TGUID::FromLiteral("{A9591F87-BA0C-4079-8BF7-F3AA60981B84}");
inline constexpr TGUID KvGroupNodeTypeIID = TGUID::FromLiteral("{894FF084-1ADB-4C37-A451-0D005675AE80}");
inline constexpr TGUID KvCommJournalTypeIID = TGUID::FromLiteral("{C95B2E89-5EA4-4991-9D31-9112DD31B182}");
inline constexpr TGUID KvDraftManagerIID = TGUID::FromLiteral("{3514F114-7D24-46D9-A186-A7BEE8AD87D7}");
inline constexpr TGUID KvStockCatalogPathIID = TGUID::FromLiteral("{9DE2F942-884A-4E94-8F48-1894F10FEFBB}");
inline constexpr TGUID KvSettlementLogIID = TGUID::FromLiteral("{458C9069-BF3E-483B-A596-6C7826142D47}");
inline constexpr TGUID KvUserAccountsIID = TGUID::FromLiteral("{FD00657F-ADA2-4C4F-B0F2-7E5BC749AB35}");
inline constexpr TGUID KvLoginLogsIID = TGUID::FromLiteral("{F1514A57-A4A9-4F90-949F-5D050C4092D8}");
inline constexpr TGUID KvOrganManagerIID = TGUID::FromLiteral("{77D4909E-0863-4984-8969-93DECF06028D}");
inline constexpr TGUID KvOrganWithStoreRoomManagerIID = TGUID::FromLiteral("{D0D5D9F7-4B3E-4763-AB2F-9DD41D3BEF50}");

// The element at the path of the braced GUID in the book; null when it does not resolve.
Ref<IInterface> ResolveInBook(ISqlAccountBookElement* Book, const QString& Path);
// Adds the element at the path to List when it resolves.
void AddResolved(IInterfaceList* List, ISqlAccountBookElement* Book, const QString& Path);
// Whether the book's logged-in user holds some operation of the rights item.
bool HoldsRightsOn(ISqlAccountBookElement* Book, const TGUID& Item);

// A node of the tree: a caption, a hint and the type that picks its icon; it lists what its
// ReadList resolves.
class TNavTreeNode : public TDbSimpleFolder {
public:
    TNavTreeNode(QString Caption, QString Hint, const TGUID& TypeIID);
    QString Caption() override { return FCaption; }
    QString Hint() override { return FHint; }
    TGUID Get_TypeIID() override { return FTypeIID; }

protected:
    // The children are the elements at these paths, in order, that resolve.
    HRESULT AddPaths(IInterfaceList* List, std::initializer_list<TGUID> Paths);

private:
    QString FCaption;
    QString FHint;
    TGUID FTypeIID;
};

// "我的办公室": the groups that have children, the drafts, the stock and receivable reports,
// the month settlements, the base information, the link men and the system group.
class TRootTreeNode : public TNavTreeNode {
public:
    TRootTreeNode();

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// "销售管理": quotations, out-store vouchers, receipts. Shown expanded.
class TSaleTreeNode : public TNavTreeNode, public virtual IExpandFolder {
public:
    TSaleTreeNode();

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// "进货管理": orders, in-store vouchers, payments. Shown expanded.
class TOrderTreeNode : public TNavTreeNode, public virtual IExpandFolder {
public:
    TOrderTreeNode();

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// "调拨管理": transfer vouchers.
class TMoveTreeNode : public TNavTreeNode {
public:
    TMoveTreeNode();

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// "资金管理": the general money vouchers, which no book registers, so the group stays empty.
class TMoneyTreeNode : public TNavTreeNode {
public:
    TMoneyTreeNode();

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// "基本信息": wares, store rooms and capital accounts by rights; the organisations always.
class TBaseInfTreeNode : public TNavTreeNode {
public:
    TBaseInfTreeNode();

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// "系统管理": the user accounts and the login logs.
class TSysTreeNode : public TNavTreeNode {
public:
    TSysTreeNode();

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// Registers with the product's account book the navigator root, the drafts and the two
// organisation managers, and the task bars of a login.
void RegisterNavigator();

} // namespace kv
