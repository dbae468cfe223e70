// The row kinds of the ware lines, one per voucher kind: the grid columns of a line with their
// captions, values, typed input, style words, colours and hints, the per-line check that the
// set's integrity test uses, the line's comment menu, and the attribute list of its XML. The
// lines of the five voucher kinds are also list items with a longer column list for views,
// whose price columns the user's price-viewing rights guard.
// Checks only mark and explain cells; nothing here raises on ordinary input.
#pragma once

#include "elements/Velm.Element.def.h"
#include "product/Kv.WareSet.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;

namespace kv {

// The ware pages that a line's cells offer, made above and filled at start-up; an empty one
// offers nothing.
struct TWareLinePages {
    // The ware's stock per store room.
    std::function<Ref<IInterface>(ISqlAccountBookElement* Book, IWareElement* Ware)> Distribution;
    // The account book's price guide of the ware for the partner (null for none) and the asking
    // voucher's interface GUID, read once; null when the read fails.
    std::function<Ref<IInterface>(ISqlAccountBookElement* Book, IWareElement* Ware, IInterface* Organ,
                                  const TGUID& Kind)>
        GetPriceGuide;
};
TWareLinePages& WareLinePages();

// What a grid column of a line shows.
enum class TWareColumn { WareSN, WareName, Car, Unit, Number, PerPrice, Amount, Comments, None };

struct TWareListColumn;

// The kind of a line: the common line and the line with a car model, and the lines of the move,
// in-store, out-store, quotation and order vouchers.
enum class TWareRowKind { Common, Move, Car, In, Out, Quotation, Order };

// The grid face shared by every row kind; the kind decides columns, styles, hints and input.
// Invariants:
//  1. A cell of a line without a bound ware is never marked as wrong except its ware number.
//  2. Columns beyond the count have an empty caption and value and take no input.
//  3. List columns: a price column guarded by a right the logged-in user lacks (asked afresh
//     for every cell) has the masked style, no sum bit and an empty value and rich value; a
//     line whose amount is so guarded answers no ISumAble, so no total of it is offered.
//  4. Only the lines of the five voucher kinds answer IPriorityListItem and IRichListItem.
class TAdvWareRow : public TWareRow,
                    public virtual IXmlAttrObject,
                    public virtual IHintRow,
                    public virtual IRichListItem {
public:
    TWareRowKind Kind() const { return FKind; }
    TWareColumn ColumnOf(int Col) const;
    // The column that a line with no quantity points at.
    int NumberColumn() const;

    void Clear() override { TWareRow::Clear(); }

    // IRow
    QString Caption() override; // the bound ware's caption
    int Get_ColumnCount() override { return int(FColumns.size()); }
    QString Get_ColumnCaption(int Index) override;
    uint32_t Get_ColumnStyle(int Index) override;
    // The pick-list source: empty texts for the common kinds, the caption for the others; with
    // a ware, the out-store line's quantity and the order line's give the stock per store
    // room and the out-store line's price the price guide.
    Variant Get_ColumnRichValue(int Index) override;
    Variant Get_ColumnValue(int Index) override;
    // A typed text by the column's entry rule; the ware-number column also takes a ware.
    void Set_ColumnValue(int Index, const Variant& Value) override;
    bool QueryIsAssigned() override { return IsAssigned(); }
    // Valid with a ware GUID and a quantity other than 0; otherwise the quantity column and
    // "数量不能为零".
    bool QueryIsIntegrity(int& Col, QString& Info) override;

    // IHintRow; -1 asks for the hint of the line as a whole.
    QString GetHint(int Column) override;

    // IPriorityListItem, IRichListItem: the list columns of the kind, counted from 0; beyond
    // the count an empty caption and value, priority -1 and the text style.
    int ColumnCount() override;
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
    // Column 0 the ware's link; the others the value or the caption, as the kind says.
    Variant RichValue(int Index) override;

    HRESULT QueryInterface(const TGUID& iid, Ref<IInterface>& out) override;

    // IXmlAttrObject: the ware-line XML attributes of the kind.
    QString Get_TagName() override { return u"WareRow"_qs; }
    QString Get_AttrName(int Index) override { return FAttrNames.value(Index); }
    Variant Get_AttrValue(int Index) override { return AttrValueOf(Get_AttrName(Index)); }
    void Set_AttrValue(int Index, const Variant& Value) override {
        SetAttrValueOf(Get_AttrName(Index), Value);
    }
    int Get_AttrCount() override { return int(FAttrNames.size()); }

protected:
    TAdvWareRow(TWareRowKind Kind, QList<TWareColumn> Columns, QStringList AttrNames);

    // The colour of a cell for the kinds that colour them ($00BBGGRR; 0 the default).
    uint32_t ColorOf(int Column);
    // The line's comment, asked in the one-line input box.
    void EditComments();

private:
    bool IsVoucherKind() const { return FKind != TWareRowKind::Common && FKind != TWareRowKind::Car; }
    const TWareListColumn* ListColumn(int Index) const;
    // Whether the logged-in user may see the column.
    bool MaySee(const TWareListColumn& Column);
    Variant ListValue(const TWareListColumn& Column);
    uint32_t PriceStyle(IWareElement* Ware);
    // The stock distribution (quantity) or the out-store price guide (price) of the line's
    // ware; nothing without a ware or a maker.
    Variant LinePage(TWareColumn Column);
    QString VoucherHint(TWareColumn Column, IWareElement* Ware);

    TWareRowKind FKind;
    QList<TWareColumn> FColumns;
    QStringList FAttrNames;
};

// The common line: ware number, name, unit, quantity, price, amount.
class TAdvCommWareRow : public TAdvWareRow, public virtual IColorRow {
public:
    TAdvCommWareRow() : TAdvCommWareRow(TWareRowKind::Common) {}
    uint32_t GetColor(int Column) override { return ColorOf(Column); }

protected:
    explicit TAdvCommWareRow(TWareRowKind Kind);
};

// A line of a move voucher.
class TMoveAdvWareRow : public TAdvCommWareRow {
public:
    TMoveAdvWareRow() : TAdvCommWareRow(TWareRowKind::Move) {}
};

// A line with a car model between name and unit, and a comment menu.
class TAdvCarWareRow : public TAdvWareRow,
                       public virtual IColorRow,
                       public virtual ICarWareRow,
                       public virtual IContextMenuAble {
public:
    TAdvCarWareRow() : TAdvCarWareRow(TWareRowKind::Car) {}
    uint32_t GetColor(int Column) override { return ColorOf(Column); }
    QString Get_ApplyFor() override { return Detail.Applycar; }
    // One item, "设置行备注", whatever the context; 0.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;

protected:
    explicit TAdvCarWareRow(TWareRowKind Kind);
};

class TInAdvWareRow : public TAdvCarWareRow {
public:
    TInAdvWareRow() : TAdvCarWareRow(TWareRowKind::In) {}
};

class TOutAdvWareRow : public TAdvCarWareRow {
public:
    TOutAdvWareRow() : TAdvCarWareRow(TWareRowKind::Out) {}
};

class TQuotationAdvWareRow : public TAdvCarWareRow {
public:
    TQuotationAdvWareRow() : TAdvCarWareRow(TWareRowKind::Quotation) {}
};

// A line of a purchase order: the car columns with the comment in place of the amount, and the
// ware's name and number remembered on the line when its ware is set.
class TOrderAdvWareRow : public TAdvWareRow, public virtual IOrderWareRow {
public:
    struct TWareDetail {
        QString WareName;
        QString SerialCode;
    };

    TOrderAdvWareRow();

    TWareDetail WareDetail;

    void WareChanged(IWareElement* Ware) override;

protected:
    Variant AttrValueOf(const QString& Name) override;
    void SetAttrValueOf(const QString& Name, const Variant& Value) override;
};

} // namespace kv
