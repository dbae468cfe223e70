// The login log read back: one row of table LLoginLog as an element and as a list row, the
// convert that tells the date-range lists where the rows are, the manager "登陆日志" with its
// seven lists, and the login log of one user. Nothing here writes the log.
#pragma once

#include "elements/Kv.Voucher.h"
#include "elements/Sql.Collections.Marshal.h"
#include "elements/Sql.DBElement.h"
#include "elements/Sql.DbConvert.h"
#include "elements/Sql.DbFillAbleEment.h"
#include "product/Kv.AccountBook.DataStruct.h"

#include <QString>

namespace kv {

// The login-log kind: the manager's IID and the rights item's GUID.
inline constexpr TGUID LoginLogKindIID = TGUID::FromLiteral("{F1514A57-A4A9-4F90-949F-5D050C4092D8}");
inline constexpr TGUID LoginManagerTypeIID = TGUID::FromLiteral("{8A403864-F514-4D6F-B478-1C657F62AEB7}");
inline constexpr TGUID LoginElementTypeIID = TGUID::FromLiteral("{48B807E9-F468-4248-8695-CB0E620BCA8D}");

class TKvLoginElement : public TSimpleDbELement, public virtual IVArryPersistence, public virtual ITypedElement {
public:
    TKvDataView::LoginLog detail;

    TGUID IID() override { return detail.IID; }
    void Set_Value(int Index, const Variant& Value) { detail.SetValue(Index, Value); }
    // Column i of LoginLogFdList from value i; 0.
    HRESULT LoadVArry(const QList<Variant>& VArry) override;
    bool Query_isOnlined() const { return detail.Online; }
    TGUID Get_TypeIID() override { return LoginElementTypeIID; }
    int Get_TypeKind() override { return 0; }
};

// A login as a list row: 10 columns; the durations count whole minutes and seconds between
// the login and the last time it was seen online, whichever comes first.
class TAdvKvLoginElement : public TKvLoginElement, public virtual IPriorityListItem {
public:
    int ColumnCount() override { return 10; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
};

class TKvLoginConvert : public TVArryPersistenceConvert<TAdvKvLoginElement>, public virtual IDateMarshalConvert {
public:
    QString ElementType() override { return u"登陆日志"_qs; }
    QString Get_FdList() override;
    QString Get_TbName() override { return u"LLoginLog"_qs; }
    TGUID Get_TypeIID() override { return LoginLogKindIID; }
    QString Get_DateField() override { return u"EstablishTime"_qs; }
};

// "登陆日志": the logins of today, this week, this month, last month, this year, a chosen
// range, and all of them.
class TKvLoginManager : public TKvElementMananger {
public:
    TKvLoginManager() { SetUniqueIID(LoginLogKindIID); }
    TGUID Get_TypeIID() override { return LoginManagerTypeIID; }

protected:
    Ref<IDateMarshalConvert> CreateElementConvert() override;
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// The logins of one user, newest first, under "%s 登录日志".
class TAccountLoginLog : public TMarshalCollection, public virtual IViewElement2 {
public:
    Ref<IElement> AccountElement;

    QString Caption() override;
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    QString ReadSql() override;
    QString CntSql() override;
    Ref<IMarshalConvert> CreateMarshalConvert() override;

private:
    QString UserWhere();
};

// The login log of the user on its book.
Ref<TAccountLoginLog> NewAccountLoginLog(ISqlAccountBookElement* Book, const Ref<IElement>& Account);

} // namespace kv
