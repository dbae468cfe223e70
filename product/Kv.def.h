// The product's own interfaces over the shared ones: the logged-in user of the product, who
// stands for a link man of the base data; the ware as the ware lines read it and the product's
// account book as far as they look wares up; the ware line and the ware-line set of a voucher.
// Declarations only; the elements above implement them.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/Currency.h"
#include "core/uinterface.h"

#include <QPoint>
#include <QString>

#include <functional>

namespace kv {

class IKvvAccountElement : public virtual IAccountElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{A8C5D6E8-66ED-4DB6-92B6-C9F5A647967B}");
    // The link-man element the user stands for; null when no link man has that GUID.
    virtual Ref<IInterface> Get_LinkManElement() = 0;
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

// The product's open account book: the look-ups of wares.
class IKvAccountBookElement : public virtual IOVAccountBookElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{795405C2-437A-4CFA-A628-263B813657F5}");
    // Each answers null when no ware matches.
    virtual Ref<IWareElement> GetWareElement(const TGUID& IID) = 0;
    virtual Ref<IWareElement> GetWareBySN(const QString& Text) = 0;
    virtual Ref<IWareElement> GetWareByBarCode(const QString& Text) = 0;
};

// A handler that may overwrite the unit price of a line when a ware is set on it; its answer
// is not used.
using TOnGetPerPriceEvent = std::function<bool(IWareElement* Ware, Currency& PerPrice)>;

// One line of a ware voucher: a ware, a quantity and a unit price.
class IWareRow : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{A888318B-1D9D-4601-837C-DFB4B8A7264A}");
    virtual TGUID Get_WareIID() = 0;
    // The bound ware, looked up on demand; null when there is none.
    virtual Ref<IWareElement> Get_WareElement() = 0;
    virtual void Set_WareElement(IWareElement* Ware) = 0;
    virtual QString Get_UnitName() = 0;
    virtual Currency Get_Number() = 0;
    virtual void Set_Number(Currency Value) = 0;
    virtual QString Get_Comments() = 0;
    virtual Currency Get_PerPrice() = 0;
    virtual void Set_PerPrice(Currency Value) = 0;
    virtual Currency Get_Amount() = 0; // Number x PerPrice, rounded half to even
    // The ware's cost in the line's finance period x Number; 0 without a ware.
    virtual Currency Get_PeriodPriceAmount() = 0;
    virtual int NegateNumber() = 0;
    // Copies another line over this one (a paste); keeps this line's comments and identity.
    virtual void Assign(IWareRow* Source) = 0;
    virtual void Assign(IWareElement* Ware) = 0; // as Set_WareElement
};

// A line with a car model.
class ICarWareRow : public virtual IWareRow {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{876754FE-A813-44EF-A630-2DA8BE24FA09}");
    virtual QString Get_ApplyFor() = 0;
};

// A line of a purchase order.
class IOrderWareRow : public virtual IWareRow {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{06B1603C-751D-45AA-AF9A-8A1A044B4E05}");
};

// The lines of a ware voucher. Only lines that refer to a ware by GUID count: they alone are
// summed, counted, checked and stored.
class IWareSet : public virtual ICollection {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{EDCAE323-6A39-4DF0-A8B0-831A98DE8629}");
    virtual Currency GetSum() = 0;
    // The total quantity, exact.
    virtual Currency GetWareNumber() = 0;
    virtual int GetWareLineCnt() = 0;
    // False at the first invalid line, with ErrPt (column, line index) and Info; false with
    // "数据为空" when no line counts.
    virtual bool IsIntegrity(QPoint& ErrPt, QString& Info) = 0;
    // Negates every line's quantity (the lines of a reversing voucher); 0.
    virtual int Red() = 0;
    // A new line copied from Source, not added to the set.
    virtual Ref<IInterface> CreateNewRow(IWareRow* Source) = 0;
    // The handler given to every line created afterwards.
    virtual void SetOnGetPerPriceEvent(const TOnGetPerPriceEvent& Handler) = 0;
    // A new empty set of the same kind.
    virtual Ref<IWareSet> CreateI() = 0;
};

} // namespace kv
