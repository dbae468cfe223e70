// The product's own interfaces over the shared ones: the logged-in user of the product, who
// stands for a link man of the base data; the ware line and the ware-line set of a voucher.
// Declarations only; the elements above implement them.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "elements/Velm.Element.def.h"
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
