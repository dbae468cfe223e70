// The login rows, their convert, the manager's lists and the login log of one user.
#include "product/Kv.LoginLog.h"

#include "accountbook/DataConn.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/velm.ECS.h"
#include "elements/Sql.EmCollections.Builder.h"

#include <QDateTime>

#include <cstdlib>

namespace kv {

namespace {

struct TLoginColumn {
    const char16_t* Caption;
    int Priority;
    uint32_t Style;
};

// The position in this table is the column index, and Values switches on the same numbers. A new
// column needs a row here, a case there, and the 10 raised in IsColumn and ColumnCount.
constexpr TLoginColumn LoginColumns[10] = {
    {u"用户名", 0, ecsText},        {u"登录帐套", -1, ecsText},   {u"登录时间", 0, ecsDate},
    {u"在线时长(分)", 0, ecsNumber}, {u"在线时长(秒)", -1, ecsNumber}, {u"是否在线", -1, ecsBoolean},
    {u"登录日期", 0, ecsDate},       {u"计算机", 0, ecsText},       {u"客户端信息", 0, ecsText},
    {u"备注", 0, ecsText},
};

// Guards each read of LoginColumns; the callers answer an index outside it with an empty caption,
// priority -1 or text style.
bool IsColumn(int Index) { return Index >= 0 && Index < 10; }

} // namespace

// Values are matched by position alone, so the select must deliver its columns in the order of
// LoginLogFdList, as TKvLoginConvert and TAccountLoginLog::ReadSql do.
HRESULT TKvLoginElement::LoadVArry(const QList<Variant>& VArry) {
    for (int i = 0; i < VArry.size(); ++i)
        Set_Value(i, VArry[i]);
    return S_OK;
}

QString TAdvKvLoginElement::Columns(int Index) {
    return IsColumn(Index) ? QString::fromUtf16(LoginColumns[Index].Caption) : QString();
}

int TAdvKvLoginElement::ColumnsPriority(int Index) {
    return IsColumn(Index) ? LoginColumns[Index].Priority : -1;
}

uint32_t TAdvKvLoginElement::ColumnStyle(int Index) {
    return IsColumn(Index) ? LoginColumns[Index].Style : ecsText;
}

Variant TAdvKvLoginElement::Values(int Index) {
    // Whole milliseconds between the two times, whichever is earlier.
    const auto elapsedMs = [this] {
        // msecsTo is negative when the last online time lies before the login, hence the absolute
        // value.
        return std::llabs(ToQDateTime(detail.EstablishTime).msecsTo(ToQDateTime(detail.LastOnlineTime)));
    };
    switch (Index) {
    case 0:
        return Variant(detail.UserName);
    case 1: {
        const Ref<IElement> book = Supports<IElement>(Get_AccountBook());
        return Variant(book ? book->Caption() : QString());
    }
    case 2:
        return Variant(detail.EstablishTime);
    case 3:
        // Integer division drops the remainder: 90000 ms shows as 1 minute here and as 90 in the
        // seconds column. Both columns give the whole duration, not parts to be added.
        return Variant(int64_t(elapsedMs() / 60000));
    case 4:
        return Variant(int64_t(elapsedMs() / 1000));
    case 5:
        return Variant(detail.Online);
    case 6:
        // The same field as column 2 with the time of day cut off.
        return Variant(DateOf(detail.EstablishTime));
    case 7:
        return Variant(detail.ComputerCode);
    case 8:
        return Variant(detail.Client);
    case 9:
        return Variant(detail.Action);
    default:
        return Variant(QString());
    }
}

QString TKvLoginConvert::Get_FdList() {
    return QString::fromUtf16(LoginLogFdList);
}

// The convert gets the manager's own book, so the lists built on it read from that book.
Ref<IDateMarshalConvert> TKvLoginManager::CreateElementConvert() {
    const Ref<TKvLoginConvert> convert = MakeRef<TKvLoginConvert>();
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

HRESULT TKvLoginManager::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    // Without a convert the manager stays empty and still reports success.
    if (!Get_ElementConvert()) return S_OK;
    // Each list under its own identity, so that "<kind>.folders[<IID>]" names it; the range
    // chooser keeps the one its builder gives it.
    const auto add = [&](Ref<IInterface> (TElementCollectionBuilder::*Make)() const, const TGUID& IID) {
        // Make is a pointer to one of the builder's Create functions, called on a builder made for
        // this list alone. A function that returns nothing just leaves its list out.
        const Ref<IInterface> list = (ElementCollectionBuilder(IID).*Make)();
        if (!list) return;
        if (IID != GUID_NULL)
            if (auto* unique = dynamic_cast<TUniqueElement*>(list.get())) unique->SetUniqueIID(IID);
        List->Add(list);
    };
    // These GUIDs are part of the names by which the folders are found, so they must stay
    // unchanged and differ from each other. The calls also set the order in which the lists are
    // added.
    add(&TElementCollectionBuilder::CreateToday, TGUID::FromLiteral("{4BDFADBE-BBDC-4BDE-91B8-6B2052A5A523}"));
    add(&TElementCollectionBuilder::CreateThisWeek, TGUID::FromLiteral("{2D395868-8F37-4319-A835-BF966861CDAB}"));
    add(&TElementCollectionBuilder::CreateThisMonth, TGUID::FromLiteral("{5B325BE6-358B-4EB9-8137-5A1644716AEA}"));
    add(&TElementCollectionBuilder::CreatePriorMonth, TGUID::FromLiteral("{E5DE0255-6D55-48C0-9822-5C63E558987F}"));
    add(&TElementCollectionBuilder::CreateThisYear, TGUID::FromLiteral("{E9E827CE-A248-48C9-A3B2-C274AD895AD9}"));
    add(&TElementCollectionBuilder::CreateQueryDateRangeView, GUID_NULL);
    add(&TElementCollectionBuilder::CreateAllRow, TGUID::FromLiteral("{6F251A4C-3AE9-4B83-B7F1-997FFEB19E28}"));
    return S_OK;
}

// ---- One user's logins

QString TAccountLoginLog::Caption() {
    // Without an account the caption is only the fixed words after a space.
    return Format(u"%s 登录日志", {AccountElement ? AccountElement->Caption() : QString()});
}

// Shared by ReadSql and CntSql so that the count and the rows cover the same logins. With no user,
// or one without an identity, the condition compares with GUID_NULL.
QString TAccountLoginLog::UserWhere() {
    const Ref<IUniqueObject> user = Supports<IUniqueObject>(AccountElement);
    const QString iid = Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(user ? user->IID() : GUID_NULL);
    return Format(u"UserIID=%0:s", {iid});
}

QString TAccountLoginLog::ReadSql() {
    // Selects the column list that the convert's elements load by position; another list here
    // would fill the wrong fields.
    return TVelmSqlMaker::SelectRowSql(QString::fromUtf16(LoginLogFdList), u"LLoginLog"_qs,
                                       u"EstablishTime desc"_qs, UserWhere());
}

QString TAccountLoginLog::CntSql() {
    return TVelmSqlMaker::SelectCntSql(u"LLoginLog"_qs, UserWhere());
}

// Uses the manager's kind of convert, so a login shows the same ten columns in both places.
Ref<IMarshalConvert> TAccountLoginLog::CreateMarshalConvert() {
    const Ref<TKvLoginConvert> convert = MakeRef<TKvLoginConvert>();
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

int TAccountLoginLog::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker bar;
    const Ref<IElement> user = AccountElement;
    // The lambda holds its own reference to the user, so the link still works after the log is
    // gone or AccountElement is changed.
    bar.AddLink(MakeLink(user ? user->Caption() : QString(), [user] { return Ref<IInterface>(user); }));
    bar.AddText(u"登录日志"_qs);
    return bar.BuildTo(Navlinks);
}

// The book and account must be set before the log is read, since its convert and its condition are
// made from them. The random identity keeps two logs of one user apart.
Ref<TAccountLoginLog> NewAccountLoginLog(ISqlAccountBookElement* Book, const Ref<IElement>& Account) {
    const Ref<TAccountLoginLog> log = MakeRef<TAccountLoginLog>();
    log->Set_AccountBook(Book);
    log->AccountElement = Account;
    log->SetRandomUniqueIID();
    return log;
}

} // namespace kv
