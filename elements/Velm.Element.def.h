// The interfaces that elements of the model answer and that lists, views and pages call: the
// document text, the list row, the views an element tells after a change, the voucher and its
// finance period, the ware as ware lines read it, and the product's account book as far as
// elements reach it.
// Declarations only; the elements implement them and the views call them.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/uinterface.h"

#include <QString>

#include <cstdint>

namespace kv {

// A list row with rich cell values (the element a link cell opens, the values of a filter).
class IRichListItem : public virtual IPriorityListItem {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{8C1E5A37-2D94-4F60-B7A3-51E0C9D86F2B}");
    virtual Variant RichValue(int Index) = 0;
};

// A list that a chart shows as one series: its points are the elements.
class IChartSeriesElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{392C24BF-EAC0-4EF4-A9C1-67CB0DC33B98}");
    virtual QString Caption() = 0;
    virtual Ref<IInterfaceList> Get_Elements() = 0;
};

// A voucher as lists, links and pages see it.
class IVoucherElement : public virtual IHrefElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{19BEADA7-6086-44C9-ACF1-DD3BEBA78626}");
    virtual QString GetSN() = 0;
    virtual TDateTime GetVrDate() = 0;
    virtual int GetVrStatus() = 0;
    virtual QString GetComments() = 0;
    // The creator from the creation log: empty, the voucher's own EstablishTime and GUID_NULL
    // when there is no log.
    virtual QString Get_InputerName() = 0;
    virtual TDateTime Get_InputTime() = 0;
    virtual TGUID Get_InputerIID() = 0;
    virtual TGUID GetVTypeIID() = 0;
};

// A voucher that can be rechecked now (answered only while its status allows it).
class IRecheckAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{407009EE-6618-4F33-BD47-DCF3B2DCE8F2}");
    // False with the reason when the voucher's own check refuses.
    virtual bool Check_Recheck(QString& Reason) = 0;
    virtual HRESULT Recheck(bool IsSlience) = 0;
};

// The voucher's own recheck, to which its IRecheckAble hands both operations.
class IRecheckAbleAgent : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{4E58613E-0A76-4558-985D-F27512709ABF}");
    virtual bool Check_Recheck(QString& Reason) = 0;
    virtual HRESULT Recheck(bool IsSlience) = 0;
};

// A closed finance period: the month settlement that closed vouchers and stock rows.
class IPeriodElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{8F0073EF-5DCF-4093-BBA1-9B2C0CAA37C2}");
    // Null at either end of the chain of periods.
    virtual Ref<IPeriodElement> Get_PriorPeriod() = 0;
    virtual Ref<IPeriodElement> Get_NextPeriod() = 0;
    virtual QString Get_UserName() = 0;
    // The period's HTML link, shown in front of the foot of a voucher it closed.
    virtual QString Get_LinkHtml() = 0;
    virtual QString Get_ShortCaption() = 0;
    virtual QString Get_YMCaption() = 0;
    virtual Ref<IMonth> Get_Month() = 0;
    virtual TDateTime Get_EstablishTime() = 0;
    virtual TDateTime Get_CloseTime() = 0;
    virtual Currency Get_DepotAmount() = 0;
};

// A voucher of the kinds that a month settlement closes.
class IPeriodVoucherElement : public virtual IVoucherElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{4EF6BF01-C57F-4F79-9F78-093BE9C52BB7}");
    // GUID_NULL and null while the voucher's month is open.
    virtual TGUID Get_PeriodIID() = 0;
    virtual Ref<IPeriodElement> Get_PeriodElement() = 0;
};

// A ware (spare part), with the figures the ware lines show and check. Amounts and quantities
// are exact fixed-point values.
class IWareElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{E3B97FDF-6BC8-4905-8098-19BB7C11CE13}");
    virtual QString Get_SerialCode() = 0; // the ware number
    virtual QString Get_WareName() = 0;
    virtual QString Get_ApplyFor() = 0; // the car models it fits
    virtual QString Get_unitName() = 0;
    virtual Currency Query_StoreNumber() = 0;                       // the stock over all store rooms
    virtual Currency Get_InStandPrice() = 0;                        // the standard purchase price
    virtual Currency Query_MoveInperPrice() = 0;                    // the moving average purchase cost
    virtual Currency Query_PeriodPrice(const TGUID& PeriodIID) = 0; // the cost of a finance period
    virtual Currency Get_OutStandPrice() = 0;                       // the reference sale price
};

// The product's open account book. Elements use the operations declared here; the product
// declares its further operations with the book itself.
class IKvAccountBookElement : public virtual IOVAccountBookElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{795405C2-437A-4CFA-A628-263B813657F5}");
    // The finance period with that GUID; null for GUID_NULL and when there is none.
    virtual Ref<IPeriodElement> GetPeriodElement(const TGUID& PeriodIID) = 0;
    // The latest closed finance period; null when the book has none.
    virtual Ref<IPeriodElement> Get_CurrentPeriodElement() = 0;
    // The wares by GUID, number and bar code; each answers null when no ware matches.
    virtual Ref<IWareElement> GetWareElement(const TGUID& IID) = 0;
    virtual Ref<IWareElement> GetWareBySN(const QString& Text) = 0;
    virtual Ref<IWareElement> GetWareByBarCode(const QString& Text) = 0;
};

} // namespace kv
