// The ware lines of a voucher: TWareRow, one line with its stored values, its bound ware and
// its amounts; TWareSet, the ordered lines of one row kind with their totals, checks, paste and
// drop, and the ware-line XML kept in the voucher's WareSetXML column. Money and quantities are
// exact fixed-point values; no text here depends on the machine's locale.
#pragma once

#include "core/Currency.h"
#include "core/uUIdef.h"
#include "core/velm.XmlAttrOp.h"
#include "elements/Sql.DBElement.h"
#include "product/Kv.AccountBook.DataStruct.h"
#include "product/Kv.def.h"

#include <QPoint>
#include <QString>

#include <memory>
#include <typeinfo>

class QMimeData;

namespace kv {

class TCellsetOP;
class TDesignAbleCellsetOP;
class TRowCollectionOP;
class TUiSilk;

// One ware line. The row kinds derive from it and add the grid faces and the attribute list.
// Invariants:
//  1. The line is assigned exactly when Detail.WareIID is not GUID_NULL; only assigned lines
//     count, are summed, checked and stored.
//  2. The cached ware is advisory: it is used only while its IID equals Detail.WareIID.
//  3. The stock and moving-cost figures are memoised per line and forgotten whenever the line
//     gets another ware (WareChanged, and Assign, which binds without WareChanged).
class TWareRow : public TDBElement,
                 public virtual IWareRow,
                 public virtual ISumAble,
                 public virtual IXmlNodeAble {
public:
    struct TIBuff {
        Ref<IWareElement> WareElement;
    };

    // Empty, with a new random GUID of its own.
    TWareRow();
    ~TWareRow() override;

    TOnGetPerPriceEvent FOnGetPerPriceEvent;
    TKvDataView::WareRow Detail;
    TGUID PeriodIID; // the finance period whose cost the line uses
    TIBuff IBuff;

    // Fills unit, quantity (1 for 0), car model and, through the handler, the unit price from
    // a newly set ware.
    virtual void WareChanged(IWareElement* Ware);
    // No ware, no values, no cached ware; the line's own GUID stays.
    virtual void Clear();

    bool IsAssigned() const { return Detail.WareIID != GUID_NULL; }

    // IWareRow
    TGUID Get_WareIID() override { return Detail.WareIID; }
    // The cached ware while it matches, else the account book's; null for no ware and for a
    // ware the book lacks. A read that failed raises.
    Ref<IWareElement> Get_WareElement() override;
    // For drawing the line only: Get_WareElement, or null when its read failed. The line is
    // then drawn from its own texts; nothing is stored from it, and a write reads the ware again.
    Ref<IWareElement> WareElementToDraw();
    // A ware of the line's GUID only fills an empty cache; another ware is bound and
    // WareChanged runs; null unbinds and zeroes the price, keeping the other values.
    void Set_WareElement(IWareElement* Ware) override;
    QString Get_UnitName() override { return Detail.unitName; }
    Currency Get_Number() override { return Detail.Number; }
    void Set_Number(Currency Value) override { Detail.Number = Value; }
    QString Get_Comments() override { return Detail.Comments; }
    Currency Get_PerPrice() override { return Detail.PerPrice; }
    void Set_PerPrice(Currency Value) override { Detail.PerPrice = Value; }
    Currency Get_Amount() override { return Detail.Number * Detail.PerPrice; }
    Currency Get_PeriodPriceAmount() override;
    int NegateNumber() override;
    void Assign(IWareRow* Source) override;
    void Assign(IWareElement* Ware) override { Set_WareElement(Ware); }

    // ISumAble: the line amount.
    Currency GetSum() override { return Get_Amount(); }

    // IXmlNodeAble, through the attribute form of the row kind's IXmlAttrObject.
    int Set_XmlNode(const TXMLNode& Node) override;
    TXMLNode CreateNode() override;

    // The account book's ware of that number or bar code; null when none.
    Ref<IWareElement> GetWareBySN(const QString& Text);
    Ref<IWareElement> GetWareByBarCode(const QString& Text);
    // The bound ware's total stock and moving average cost; 0 without a ware. Memoised.
    Currency Query_WareStoreNumber();
    Currency Query_WareMoveInPerPrice();

    // Typed input of the grid columns. A ware number: a 13-character text is tried as a bar
    // code first; a number that matches no ware unbinds the line and stays in WareSN.
    void EnterWareSN(const QString& Text);
    // A quantity read loosely, else through the calculator; 1 when neither reads it.
    void EnterNumberByCalc(const QString& Text);
    // A quantity read as a plain decimal; 1 when it is none.
    void EnterNumberPlain(const QString& Text);
    using TCalcFunc = bool (*)(const QString& Text, QString& Result);
    // A unit price: read loosely, else through the calculator, else without the first two or
    // four characters (a label before the number); an empty text gives 0; otherwise the price
    // stays.
    void EnterPerPrice(const QString& Text, TCalcFunc Calc);

protected:
    // The values of the ware-line XML attributes: "IID", "WareIID", "Number", "PerPrice",
    // "unitName", "ApplyCar", "Comments". Empty for another name.
    virtual Variant AttrValueOf(const QString& Name);
    // Raises EConvertError for an "IID" or "WareIID" that is no GUID; a number that does not
    // read leaves the value; another name is ignored.
    virtual void SetAttrValueOf(const QString& Name, const Variant& Value);
    // The ware's figures without the memo.
    Currency ReadWareStoreNumber();
    Currency ReadWareMoveInPerPrice();

    void ForgetWareFigures();

private:
    Ref<IKvAccountBookElement> KvAccountBook();
    TAttrXmlOp& AttrXmlOp();

    std::unique_ptr<TAttrXmlOp> FAttrXmlOp;
};

// The class of a set's rows: its type and its constructor.
struct TAdvWareRowClass {
    const std::type_info* Type = nullptr;
    Ref<TWareRow> (*New)() = nullptr;

    template <class T> static TAdvWareRowClass Of() {
        return {&typeid(T), [] { return Ref<TWareRow>(MakeRef<T>()); }};
    }
    QString ClassName() const;
};

// The lines of one ware voucher, of one row class. Its IRowSet is the shared row-collection
// operations over its own IRowCollection (made on first request and kept); the methods stay
// virtual here so that a set can change single cells. Its cellset face (ICellSet, ICellsetFunc,
// IColumnsAble) is the designable cellset over the IDesignAbleCellset its form supplies; its
// outputs (IHtmlAble, ICopyToClipboardAAble and the texts) are the cellset operations over that
// face; both are made on first request and kept.
// Invariants:
//  1. Get_Elements is the set's own list: a change through it changes the set.
//  2. Rows the set makes get its account book and its unit-price handler.
//  3. The XML holds the assigned lines in line order; reading appends to the rows there are.
class TWareSet : public TDBElement,
                 public virtual IWareSet,
                 public virtual IRowSet,
                 public virtual IRowCollection,
                 public virtual IXmlNodeAble,
                 public virtual IHashObject,
                 public virtual IColumnUniqueElement,
                 public virtual IDropTargetContainer,
                 public virtual IContextMenuAble {
public:
    explicit TWareSet(const TAdvWareRowClass& RowClass);
    ~TWareSet() override;

    uint32_t FHashValue = 0;
    TGUID FPeriodIID;

    TAdvWareRowClass RowClass() const { return FAdvWareRowClass; }
    // A new row of the row class with the set's account book and handler, read from the
    // element; the set's period is copied in.
    virtual Ref<TWareRow> NewRow(const TXMLNode& Node);
    // A new empty row of the row class with the set's account book and handler; not added.
    Ref<TWareRow> NewEmptyRow();
    // A new row bound to the ware (unit, quantity 1, car model, handler price); not added.
    Ref<IInterface> CreateNewRow(IWareElement* Ware);

    QString Get_ColumnUniqueString() override; // the row class's name
    HRESULT QueryInterface(const TGUID& iid, Ref<IInterface>& out) override;

    // IElement
    QString Caption() override;
    // The captions of the first four lines joined by ","; "..." after them when there are more
    // than three lines.
    QString Hint() override;
    QString TypeName() override;
    // ICollection
    Ref<IInterfaceList> Get_Elements() override { return FElements; }

    // IWareSet
    Currency GetSum() override;
    Currency GetWareNumber() override;
    int GetWareLineCnt() override;
    bool IsIntegrity(QPoint& ErrPt, QString& Info) override;
    int Red() override;
    Ref<IInterface> CreateNewRow(IWareRow* Source) override;
    void SetOnGetPerPriceEvent(const TOnGetPerPriceEvent& Handler) override { FOnGetPerPriceEvent = Handler; }
    Ref<IWareSet> CreateI() override;

    // IRowCollection
    Ref<IRow> CreateNewRow() override;
    // Writes lines and wares over the rows from Ps on (from the last row when Ps is beyond it),
    // appending where the rows end; other items are skipped but use up their place. 0.
    HRESULT OverwriteAfter(int Ps, IInterfaceList* List) override;

    // IRowSet: columns come from a row of the row class, so an empty set has them too.
    Ref<IInterfaceList> SelectNewElements(IInterface* Source, const QString& SearchText) override;
    Ref<IProgressTaskCallback> NewProgressCallback() override;
    int Get_ColumnCount() override;
    QString Get_ColumnCaption(int Index) override;
    Variant Get_ColumnSum(int Index) override;
    uint32_t Get_ColumnStyle(int Index) override;
    Variant Get_CellValue(int Column, int Row) override;
    Variant Get_CellRichValue(int Column, int Row) override;
    void Set_CellValue(int Column, int Row, const Variant& Value) override;
    uint32_t Get_CellStyle(int Column, int Row) override;
    QString Get_CellHint(int Column, int Row) override;
    Ref<IRow> Get_Row(int Index) override;
    Ref<IRow> NewRow() override;
    Ref<IRow> InsertRow(int Index) override;

    // IXmlNodeAble: the "Wareset" element; reading a null node adds nothing and answers 1.
    int Set_XmlNode(const TXMLNode& Node) override;
    TXMLNode CreateNode() override;
    // The set's XML text as the voucher stores it.
    QString XmlText();

    // IHashObject
    int32_t Get_HashValue() override { return int32_t(FHashValue); }

    // IDropTargetContainer: a list of lines dropped overwrites the set from its first line.
    Qt::DropAction DragOver(const QMimeData* data) override;
    HRESULT Drop(const QMimeData* data, Qt::DropAction& effect) override;

    // IContextMenuAble: "复制(&C)" (the lines to the clipboard) for the page and the grid; 0.
    // Nothing for another asker; 1.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;

protected:
    // An empty set of the same class; the concrete forms make their own.
    virtual Ref<TWareSet> NewSameSet();
    // Whether the set answers IRowSet (the list form does not).
    virtual bool IsRowSet() { return true; }
    // Gives a new row the set's account book and handler.
    void PrepareRow(TWareRow* Row);

    TOnGetPerPriceEvent FOnGetPerPriceEvent;
    TAdvWareRowClass FAdvWareRowClass;

private:
    TRowCollectionOP& RowOp();

    Ref<IInterfaceList> FElements;
    std::unique_ptr<TUiSilk> FUiSilk;
    std::unique_ptr<TRowCollectionOP> FRowCollectionOP;
    std::unique_ptr<TDesignAbleCellsetOP> FDesignAbleCellsetOP;
    std::unique_ptr<TCellsetOP> FCellsetOp;
};

} // namespace kv
