// A variable field: one named value of the book's table DbValue (a GUID, a number, a text and
// an XML text), looked up by GUID or name, read once, and written back column by column. The
// object keeps the values it read; it never re-reads after a write.
#pragma once

#include "accountbook/DataConn.h"
#include "accountbook/Velm.AccountBook.Datastruct.h"
#include "accountbook/Velm.AccountBook.def.h"
#include "core/uBaseClass.h"

#include <QString>

namespace kv {

// Invariants:
//  1. The getters answer detail as the last lookup and read left it; a setter writes the row
//     of detail.IID (and its ModifiedTime) and leaves detail as it is.
//  2. A number reaches the table rounded half to even to four decimals.
// The lookups raise when the connection fails; the writes answer or ignore result codes.
class TVarFiled : public TLifeObject, public virtual IVarField {
public:
    explicit TVarFiled(const Ref<ISqlDataConn>& SqlDataConn);

    // Whether a row with the GUID, or with the name (FdName), exists; when it does, its GUID
    // goes into detail.IID (and the name into detail.Name).
    bool QueryExist(const TGUID& IID);
    bool QueryExist(const QString& Name);
    // Reads the row of detail.IID into detail (its name included); false when there is none.
    bool ReadALL();
    // Inserts a row with a new GUID, or with the GUID given, and the name; the value columns
    // stay as the table gives them. True when a row was inserted.
    bool CreateOne(const QString& Name);
    bool CreateOne(const TGUID& IID, const QString& Name);

    // IUniqueObject
    TGUID IID() override { return detail.IID; }
    // IVarField
    QString Get_Name() override { return detail.Name; }
    void Set_IIDValue(const TGUID& Value) override;
    TGUID Get_IIDValue() override { return detail.IIDValue; }
    QString Get_StrValue() override { return detail.StrValue; }
    void Set_StrValue(const QString& Value) override;
    QString Get_XmlValue() override { return detail.XmlValue; }
    void Set_XmlValue(const QString& Value) override;
    double Get_NumValue() override { return detail.NumValue; }
    // Raises Exception for a number beyond the fixed-point range (or not finite).
    void Set_NumValue(double Value) override;

    TVelmDataView::VarFiled detail;
    const Ref<ISqlDataConn> SqlDataConn;

private:
    bool QueryExistWhere(const QString& Where);
    // Writes one column and ModifiedTime=now() of the row; a failure is not reported.
    void UpdateColumn(const char* FdName, const QString& Literal);
};

} // namespace kv
