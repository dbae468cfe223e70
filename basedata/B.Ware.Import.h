// The import of wares from a worksheet: the import row, a ware with its opening stock and
// position per store room, and the convert that names the sheet's columns and makes the rows.
// Saving a row writes the ware and its opening-stock rows in one batch.
#pragma once

#include "basedata/B.Partner.List.h"
#include "basedata/B.Ware.h"
#include "core/velm.XmlAttrOp.h"
#include "views/Velm.ExcelImport.h"

#include <QSet>

#include <memory>

namespace kv {

// Columns: "编号" ... "备注" (12), then per store room "<room>库存" and "<room>仓位" while
// the rooms take opening stock.
// Invariants:
//  1. A row is refused for an empty name, an empty number, or a number that a stored ware
//     or an earlier row of the same sheet already has.
//  2. Saving writes the ware first, then one stock-in row per room with opening stock not 0,
//     dated the business date, in the catalog "期初库存"; all in one batch.
class TImportWareElement : public TPartnerImportRow<TWareElement>,
                           public virtual IXmlAttrObject,
                           public virtual IXmlNodeAble {
public:
    // The twelve fixed columns.
    static QStringList ImportNames();
    // Whether the row takes opening stock and positions per room (only before a period closed).
    void SetWithRooms(bool WithRooms);
    void SetDuplicateInSheet() { FDuplicateInSheet = true; }
    Currency InitStock(int Room) const { return FInitStock.value(Room); }

    // The list of rows read: the import columns, the rooms' stock named "期初库存", the picture
    // path not shown; prices as money, stock as numbers.
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    uint32_t ColumnStyle(int Index) override;

    // The attribute form <Ware IID="{...}" SerialCode=... />: the ware's fields, the prices read
    // as money (0 when they do not read); an IID with or without braces.
    QString Get_TagName() override { return u"Ware"_qs; }
    QString Get_AttrName(int Index) override;
    Variant Get_AttrValue(int Index) override;
    void Set_AttrValue(int Index, const Variant& Value) override;
    int Get_AttrCount() override { return ColumnCount(); }
    int Set_XmlNode(const TXMLNode& Node) override { return AttrXmlOp().Set_XmlNode(Node); }
    TXMLNode CreateNode() override { return AttrXmlOp().CreateNode(); }

protected:
    QStringList ImportColumnNames() override;
    QStringList ImportReasons() override;
    QString* TextField(int Index) override;
    Currency* MoneyField(int Index) override;
    QString InsertSql() override;

private:
    bool FWithRooms = false;
    bool FDuplicateInSheet = false;
    QList<TStoreRoom> FRooms;
    QList<Currency> FInitStock; // per room
    QList<QString> FPositions;  // per room
    QString FPicturePath;       // "图释路径": read and kept out of the book
    std::unique_ptr<TAttrXmlOp> FAttrXmlOp;
    TAttrXmlOp& AttrXmlOp();
};

// The convert of a ware folder. The columns are asked at every import: with the rooms while
// the book has no closed period, the twelve fixed ones afterwards.
class TWareImportConvert : public TPartnerImportConvert<TImportWareElement>, public virtual IImportBatchConvert {
public:
    explicit TWareImportConvert(const TGUID& PathIID) : TPartnerImportConvert(u"配件"_qs, PathIID) {}
    QStringList GetColumnNames() override;
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Flag) override;
    void BeginRows() override { FSeen.clear(); }

protected:
    void Prepare(TImportWareElement& Row) override { Row.SetWithRooms(WithRooms()); }

private:
    bool WithRooms();
    QSet<QString> FSeen; // numbers of this run's rows
};

} // namespace kv
