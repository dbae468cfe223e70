// Voucher log items: the row of one log table for one voucher (who created, reviewed, voided or
// red-reversed it, and when), read from the book and rendered as a short HTML link for the
// voucher's page. The items only read; the log rows are written with the voucher's changes.
#pragma once

#include "accountbook/DataConn.h"
#include "accountbook/Velm.AccountBook.Datastruct.h"
#include "accountbook/Velm.AccountBook.def.h"
#include "core/uBaseClass.h"

#include <QString>

namespace kv {

// The log kinds that a voucher asks the account book for.
inline constexpr TGUID NewLogKindIID = TGUID::FromLiteral("{F0B6C407-226B-410C-B700-33889BE1A432}");
inline constexpr TGUID RecheckLogKindIID = TGUID::FromLiteral("{D7B74FAB-9C79-42F0-9822-D7DE2F88DC69}");
inline constexpr TGUID InvalidLogKindIID = TGUID::FromLiteral("{D60B31DF-F967-4D89-88D4-9AE1EB907EDA}");
inline constexpr TGUID RedLogKindIID = TGUID::FromLiteral("{DC9E84BB-D0AA-4B1C-B047-FF434EBAC1B4}");
inline constexpr TGUID RedNewLogKindIID = TGUID::FromLiteral("{51588329-8D8A-43FE-893D-A7F40833FE18}");

// The log tables.
inline constexpr char16_t NewLogTbName[] = u"LNewLog";
inline constexpr char16_t RecheckLogTbName[] = u"LRecheckLog";
inline constexpr char16_t InvalidLogTbName[] = u"LInvalidLog";

// The identity (IID) is the voucher's GUID; detail is empty until Read finds a row. A table
// with several rows for one voucher gives whichever the database reads first. Each kind names
// its table, its snippet ("%0:s" the time text, "%1:s" the user's name) and its time text.
class TVoucherLog : public TUniqueElement, public virtual ILogItem {
public:
    // Reads the first row of the voucher into detail: 0 when there was one, 1 when none.
    // Raises what the connection raises, and Exception for a user GUID that does not parse.
    HRESULT Read(ISqlDataConn* Conn);

    // Column 0 UserName, 1 UserIID (a text that is no GUID raises), 2 EstablishTime; a Null
    // value and any other index change nothing.
    virtual void Set_Value(int Index, const Variant& Value);

    // ILogItem
    TGUID IID() override { return TUniqueElement::IID(); }
    TGUID Get_UserIID() override { return detail.UserIID; }
    QString Get_UserName() override { return detail.UserName; }
    TDateTime Get_EstablishTime() override { return detail.EstablishTime; }
    // The kind's snippet with the user's name escaped as HTML text.
    QString InnerHtml() override;

    TVelmDataView::VoucherLog detail;

protected:
    TVoucherLog(const char16_t* TbName, const char16_t* Snippet, bool DateOnly)
        : FTbName(TbName), FSnippet(Snippet), FDateOnly(DateOnly) {}
    // The one-row read of the voucher's row in the kind's table.
    virtual QString ReadSql(ISqlDataConn* Conn);

private:
    const char16_t* FTbName;
    const char16_t* FSnippet;
    bool FDateOnly; // the time text is the date alone
};

// Made by the voucher's creation: black "制单", date and time.
class TNewLog : public TVoucherLog {
public:
    TNewLog() : TVoucherLog(NewLogTbName, u"<A style=\"COLOR: Black\" title=\"%0:s\">制单:%1:s</A>", false) {}
};

// The creation of a red voucher: red "红票", the date alone.
class TRedNewLog : public TVoucherLog {
public:
    TRedNewLog() : TVoucherLog(NewLogTbName, u"<A style=\"COLOR: Red\" title=\"%0:s\">红票:%1:s</A>", true) {}
};

// The red reversal of the source voucher: red "冲红", date and time; read from the voiding log.
class TRedLog : public TVoucherLog {
public:
    TRedLog()
        : TVoucherLog(InvalidLogTbName, u"<A style=\"COLOR: red\" title=\"%0:s\">冲红:%1:s</A>", false) {}
};

// The review: green "复核", date and time.
class TRecheckLog : public TVoucherLog {
public:
    TRecheckLog()
        : TVoucherLog(RecheckLogTbName, u"<A style=\"COLOR: Green\" title=\"%0:s\">复核:%1:s</A>", false) {}
};

// The voiding: red "作废", date and time.
class TInvalidLog : public TVoucherLog {
public:
    TInvalidLog()
        : TVoucherLog(InvalidLogTbName, u"<A style=\"COLOR: red\" title=\"%0:s\">作废:%1:s</A>", false) {}
};

} // namespace kv
