// Row records shared by every voucher and base-data table and the rows of the system tables
// (folders, variable fields, login log, company, voucher logs, replies, relation-diagram rows,
// attachments, approval processes): their column lists and setters, the voucher status names,
// the company's XML form, the table descriptions of the database model and the model's
// interface. Plain values and declarations; nothing here runs SQL.
#pragma once

#include "core/DateTime.h"
#include "core/Guid.h"
#include "core/Interface.h"

#include <QString>

#include <cstdint>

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

// A new row's header: status 0, no comments (and no number), both times now and, for a voucher,
// today as its date; the other fields as they were.
void VoucherPremInit(TVelmDataView::VoucherPrem& Prem);
void BaseElementPremInit(TVelmDataView::BaseElementPrem& Prem);
void PathBaseElementPremInit(TVelmDataView::PathBaseElementPrem& Prem);

// "过账" 0, "复核" 1, "草稿" -1, "作废" -2, -5 and -6, "红票(Src)" -3, "红票(Des)" -4; empty for
// any other status.
QString VoucherStatusName(int Status);

// ---- Rows of the system tables ----

namespace TVelmDataView {

// A folder of a folder table; PathIID is the parent folder.
struct PathFolder {
    TGUID IID;
    TGUID PathIID;
    QString FolderName;
    QString Comments;
    TDateTime EstablishTime;
    TDateTime ModifiedTime;
    bool Internal = false;
    int Frequency = 0;
    bool operator==(const PathFolder&) const = default;
};

// A row of DbValue; Name is the column FdName.
struct VarFiled {
    TGUID IID;
    QString Name;
    TGUID IIDValue;
    double NumValue = 0;
    QString StrValue;
    QString XmlValue;
    bool operator==(const VarFiled&) const = default;
};

// A row of LLoginLog.
struct LoginLog {
    TGUID IID;
    TDateTime EstablishTime;
    TDateTime LastOnlineTime;
    TGUID UserIID;
    QString UserName;
    bool Online = false;
    QString Action;
    TGUID Computer_IID;
    QString ComputerCode;
    QString Client;
    bool operator==(const LoginLog&) const = default;
};

// The book's own company.
struct MyComany {
    TGUID AccountBookIID;
    QString CompanyName;
    QString AccountBookCode;
    QString Address;
    QString Phone;
    QString Zip;
    QString Fax;
    QString Web;
    QString Area;
    QString AD;           // slogan
    QString ImgB64Data;   // logo picture as Base64 text
    QString ImgClassName; // class name of the picture format
    bool operator==(const MyComany&) const = default;
};

// One row of a voucher log (LNewLog, LRecheckLog, LInvalidLog).
struct VoucherLog {
    QString UserName;
    TGUID UserIID;
    TDateTime EstablishTime;
    bool operator==(const VoucherLog&) const = default;
};

// A row of the request replies or the voucher replies.
struct ReplayLog {
    TGUID IID;
    TGUID VIID;
    TGUID VTypeIID;
    QString UserName;
    TGUID UserIID;
    TDateTime EstablishTime;
    int HandlingStatus = 0;
    QString Title;
    QString InfoTxt;
    QString InfoHtml;
    QString Comments;
    bool operator==(const ReplayLog&) const = default;
};

// A row of the relation diagram.
struct ClueLine {
    TGUID IID;
    TDateTime EstablishTime;
    QString UserName;
    TGUID UserIID;
    QString Title;
    QString VSourceSN;
    TGUID VSourceIID;
    TGUID VSourceTypeIID;
    QString VDestSN;
    TGUID VDestIID;
    TGUID VDestTypeIID;
    TGUID VReplyLogIID;
    bool operator==(const ClueLine&) const = default;
};

// An attachment row; AttachmentXML lists the files.
struct AttachmentLog {
    TGUID IID;
    TDateTime EstablishTime;
    TGUID VIID;
    TGUID VtypeIID;
    TGUID UserIID;
    QString UserName;
    QString Title;
    QString Comments;
    QString AttachmentXML;
    int AttachmentCnt = 0;
    int PrivacyLevel = 0;
    bool operator==(const AttachmentLog&) const = default;
};

// A row of CFlow: the approval process of a voucher. StepIID is its state (see Velm.Consts).
struct ApprovalProcess {
    TGUID VIID;
    TGUID VtypeIID;
    TDateTime EstablishTime;
    TDateTime ModifiedTime;
    QString UserName;
    TGUID UserIID;
    TGUID MainPlace_IID;
    TGUID SubPlace_IID;
    int FlowType = 0;
    QString FLowXML;
    QString NotifyXML;
    uint32_t NotifyMethod = 0;
    TGUID StepIID;
    bool operator==(const ApprovalProcess&) const = default;
};

} // namespace TVelmDataView

inline constexpr char16_t PathFolderColumnList[] =
    u"IID,PathIID,FolderName,Comments,EstablishTime,ModifiedTime,Internal,Frequency";
// The read list of a DbValue row; the name is not in it.
inline constexpr char16_t VarFiledColumnList[] = u"IID,IIDValue,NumValue,StrValue,XmlValue";
inline constexpr char16_t ReplayLogColumnList[] =
    u"IID,VIID,VTypeIID,UserName,UserIID,EstablishTime,HandlingStatus,Title,InfoTxt,InfoHtml,Comments";
inline constexpr char16_t ClueLineColumnList[] =
    u"IID,EstablishTime,UserName,UserIID,Title,VSourceSN,VSourceIID,VSourceTypeIID,VDestSN,VDestIID,"
    u"VDestTypeIID,VReplyLogIID";
inline constexpr char16_t AttachmentLogColumnList[] =
    u"IID,EstablishTime,VIID,VtypeIID,UserIID,UserName,Title,Comments,AttachmentXML,AttachmentCnt,"
    u"PrivacyLevel";
inline constexpr char16_t ApprovalProcessColumnList[] =
    u"VIID,VtypeIID,EstablishTime,ModifiedTime,UserName,UserIID,MainPlace_IID,SubPlace_IID,FlowType,FLowXML,"
    u"NotifyXML,NotifyMethod,StepIID";

// Store column Index of the record's column list through the tolerant row readers; any other
// index changes nothing.
void PathFolderSetValue(TVelmDataView::PathFolder& Row, int Index, const Variant& Value);
void ReplayLogSetValue(TVelmDataView::ReplayLog& Row, int Index, const Variant& Value);
void ClueLineSetValue(TVelmDataView::ClueLine& Row, int Index, const Variant& Value);
void AttachmentLogSetValue(TVelmDataView::AttachmentLog& Row, int Index, const Variant& Value);
void ApprovalProcessSetValue(TVelmDataView::ApprovalProcess& Row, int Index, const Variant& Value);

// The state of an approval process from its StepIID: 0 no step set, 1 in progress, 2 approved,
// 3 rejected, with its text.
int ApprovalProcessStatusCode(const TVelmDataView::ApprovalProcess& Row);
QString ApprovalProcessStatusText(const TVelmDataView::ApprovalProcess& Row);
bool ApprovalProcessIsFinished(const TVelmDataView::ApprovalProcess& Row);
bool ApprovalProcessIsApproved(const TVelmDataView::ApprovalProcess& Row);
bool ApprovalProcessIsInProgress(const TVelmDataView::ApprovalProcess& Row);

// The company's XML form: a "Company" element whose attributes CompanyName, AccountBookCode,
// Address, Phone, Zip, Fax, Web, Area and AD hold those fields (not the GUID, not the logo).
// Raises Exception for a text that XML cannot hold.
QString MyComanyToXml(const TVelmDataView::MyComany& Company);
// Reads the XML form (an absent attribute gives an empty field); a text that is no XML is read
// in the older tagged form ("<__CompanyName>...</__CompanyName>", "__Address", "__Phone",
// "__Fax", "__MailCode" into Zip), which leaves the other fields as they were. Answers 0.
int MyComanyReadXml(TVelmDataView::MyComany& Company, const QString& Text);
void MyComanyReadTagged(TVelmDataView::MyComany& Company, const QString& Text);
// "CompanyName:AccountBookCode", or the name alone without a code.
QString MyComanyDisplayName(const TVelmDataView::MyComany& Company);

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
