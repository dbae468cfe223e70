// Row records shared by every voucher and base-data table: the common header part of a row,
// its column lists and setters, the table descriptions of the database model and the model's
// interface. Plain values and declarations; nothing here runs SQL.
#pragma once

#include "core/DateTime.h"
#include "core/Guid.h"
#include "core/Interface.h"

#include <QString>

namespace kv {

class Variant;

// A voucher or base-data row is read with its header column list, "," and the detail columns
// of its table: column i belongs to the header when i is below the header's column count and
// to the detail at i minus that count otherwise. Column 0 is always IID.
namespace TVelmDataView {

struct VoucherPrem {
    TGUID IID;
    int Status = 0;
    QString Comments;
    QString SN;
    TDateTime VrDate;
    TDateTime EstablishTime;
    TDateTime ModifiedTime;
};

// The header of the flat base tables (store rooms, capital accounts).
struct BaseElementPrem {
    TGUID IID;
    int Status = 0;
    QString Comments;
    TDateTime EstablishTime;
    TDateTime ModifiedTime;
    bool Internal = false;
    int Frequency = 0;
};

// The header of the foldered base tables; PathIID is the folder.
struct PathBaseElementPrem {
    TGUID IID;
    TGUID PathIID;
    int Status = 0;
    QString Comments;
    TDateTime EstablishTime;
    TDateTime ModifiedTime;
    bool Internal = false;
    int Frequency = 0;
};

} // namespace TVelmDataView

inline constexpr char16_t VoucherPremColumnList[] =
    u"IID,Status,Comments,SN,VrDate,EstablishTime,ModifiedTime";
inline constexpr int VoucherPremColumnCount = 7;
inline constexpr char16_t BaseElementPremColumnList[] =
    u"IID,Status,Comments,EstablishTime,ModifiedTime,Internal,Frequency";
inline constexpr int BaseElementPremColumnCount = 7;
inline constexpr char16_t PathBaseElementPremColumnList[] =
    u"IID,PathIID,Status,Comments,EstablishTime,ModifiedTime,Internal,Frequency";
inline constexpr int PathBaseElementPremColumnCount = 8;

// Store column Index of the header's column list through the tolerant row readers (Null gives
// the field's zero value); any other index changes nothing.
void VoucherPremSetValue(TVelmDataView::VoucherPrem& Prem, int Index, const Variant& Value);
void BaseElementPremSetValue(TVelmDataView::BaseElementPrem& Prem, int Index, const Variant& Value);
void PathBaseElementPremSetValue(TVelmDataView::PathBaseElementPrem& Prem, int Index, const Variant& Value);

// A voucher table of the database model: the type, its display name, its table and the
// column list its rows are read with (header list, ",", detail list).
struct TVourcherTable {
    TGUID VtypeIID;
    QString VrCatalog;
    QString VrName;
    QString TbName;
    QString FdList;
};
using PVourcherTable = TVourcherTable*;

// A base-data table of the database model, with the table of its folders.
struct TBTable {
    TGUID BTypeIID;
    QString BCatalog;
    QString BName;
    QString BTbName;
    QString BFdList;
    QString Folder_TbName;
};
using PBTable = TBTable*;

// The account book's registry of tables by element type. Every lookup of a type that is not
// registered raises Exception "Item not found"; the Has forms never raise.
class IDataBaseModel : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{25597B78-8FAA-4AB3-BC1F-AD7C28BBBAF5}");
    virtual QString Get_IIDFdName() = 0;
    virtual QString Get_VrDateFdName() = 0;
    virtual QString Get_SNFdName() = 0;
    virtual QString Get_EstablishTimeFdName() = 0;
    virtual QString Get_ModifiedTimeFdName() = 0;
    virtual QString Get_StatusFdName() = 0;
    virtual QString Get_VrFdList(const TGUID& VtypeIID) = 0;
    virtual QString Get_VrTbName(const TGUID& VtypeIID) = 0;
    virtual QString Get_VrName(const TGUID& VtypeIID) = 0;
    virtual QString Get_VrCatalog(const TGUID& VtypeIID) = 0;
    virtual bool HasVrTable(const TGUID& VtypeIID) = 0;
    virtual QString Get_BFdList(const TGUID& BTypeIID) = 0;
    virtual QString Get_BTbName(const TGUID& BTypeIID) = 0;
    virtual QString Get_FolderTbName(const TGUID& BTypeIID) = 0;
    virtual QString Get_BName(const TGUID& BTypeIID) = 0;
    virtual QString Get_BCatalog(const TGUID& BTypeIID) = 0;
    virtual bool HasBTable(const TGUID& BTypeIID) = 0;
};

} // namespace kv
