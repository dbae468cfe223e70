// The contract of an open account book: the chain of four interfaces through which every part
// of the program reaches the book (identity, login, SQL access, company features), and the
// small interfaces they hand out (variable fields, voucher log items, the path resolver of a
// login, the context menu, task bars, replies, approvals, relation-diagram rows).
// Declarations only; the account-book element implements the chain layer by layer.
#pragma once

#include "accountbook/DataConn.h"
#include "accountbook/Velm.AccountBook.Datastruct.h"
#include "accountbook/Velm.AuthorityElement.h"
#include "core/DateTime.h"
#include "core/uinterface.h"

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QObject;

namespace kv {

class IAuthoritySet;
class IDateMarshalConvert;

// One named value of the book's table DbValue. The getters answer the values as they were
// read when the object was made; a setter writes the row and leaves them as they are.
class IVarField : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{549F58BE-D1A4-4E4A-9E88-9FBBEA6EC96C}");
    virtual QString Get_Name() = 0;
    virtual void Set_IIDValue(const TGUID& Value) = 0;
    virtual TGUID Get_IIDValue() = 0;
    virtual QString Get_StrValue() = 0;
    virtual void Set_StrValue(const QString& Value) = 0;
    virtual QString Get_XmlValue() = 0;
    virtual void Set_XmlValue(const QString& Value) = 0;
    virtual double Get_NumValue() = 0;
    virtual void Set_NumValue(double Value) = 0;
};

// One log row of a voucher (who created, reviewed, voided it and when); IID is the voucher's.
class ILogItem : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{601D0728-5703-4779-896E-D36CC728002A}");
    virtual TGUID Get_UserIID() = 0;
    virtual QString Get_UserName() = 0;
    virtual TDateTime Get_EstablishTime() = 0;
    // A short HTML snippet for the voucher's page.
    virtual QString InnerHtml() = 0;
};

// An element that renders itself as a block of HTML inside a page (a log row, a reply).
class IInnerHtmlElement : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{61B530CE-D095-48C0-8089-F0F76BD663FA}");
    virtual QString InnerHtml() = 0;
};

// The path resolver of one login: the registered element managers, the active ones at the
// top level, and dotted paths resolved from there.
class ISyntaxManage : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{8738F359-0EAC-4582-825A-0B7F9EB55EA4}");
    // Null when the path does not resolve.
    virtual Ref<IInterface> QuerySyntaxObjectFrom(IInterface* Start, const QString& Path) = 0;
    virtual Ref<IInterface> QuerySyntaxObject(const QString& Path) = 0;
    virtual HRESULT RegSyntaxObject(IInterface* Obj, bool Active) = 0;
    // 0 when the object with the IID was found and (de)activated, 1 when not.
    virtual HRESULT ActiveSyntaxObject(const TGUID& IID, bool Active) = 0;
    virtual Ref<IInterfaceList> Get_TopSyntaxObjects() = 0;
    virtual Ref<IInterfaceList> Get_SyntaxObjectList() = 0;
    virtual void Clear() = 0;
};

// The task bars of one login. The bars themselves come with the workspace.
class IBarList : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{F99A18CE-B8D1-4F9F-A268-87277CC7168C}");
    // Disconnects every bar in index order; 0.
    virtual int DisConnectAll() = 0;
};

// The reply or attachment rows of an element, rendered as HTML blocks.
class IReplyLogItems : public virtual ICollection {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{E37CB8BE-AAC6-4AEB-9502-586BD08CDF5B}");
    virtual Ref<ISynchronizationAble> GetSynchronizationAble() = 0;
    virtual QString InnerHtml() = 0;
};

// One step of an approval flow: its handler, a link man of the company.
class IFlowRow : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{3E0A61CF-43CA-4775-9C64-A6DC0B42EFCA}");
    virtual int Get_Index() = 0;
    virtual Ref<IInterface> Get_LinkManElement() = 0; // null when the book has no such link man
    virtual QString Get_LinkManName() = 0;
    virtual TGUID Get_LinkManIID() = 0;
};

// The approval process of a voucher: its steps, whom it notifies and its state.
class IApprovalProcess : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{FAB120AB-622D-46D7-BBE3-AABDA1B1304B}");
    virtual TGUID Get_VIID() = 0;
    virtual TDateTime Get_ModifiedTime() = 0;
    virtual TGUID Get_StepIID() = 0;
    virtual Ref<IFlowRow> Get_NextFlowRow() = 0;
    virtual Ref<IFlowRow> Get_PriorFlowRow() = 0;
    virtual Ref<IFlowRow> Get_CurrFlowRow() = 0;
    virtual int Get_StatusCode() = 0; // 0 no approval, 1 in progress, 2 approved, 3 rejected
    virtual Ref<IInterfaceList> Get_FlowList() = 0;
    virtual Ref<IInterfaceList> Get_NotifyList() = 0;
    virtual bool IsApproved() = 0;
    virtual bool IsFinished() = 0;
    virtual QString Get_StatusText() = 0;
    virtual QString Get_StatusHtml() = 0; // with the handling button for a user who has a task
    virtual QString Get_FLowXML() = 0;
    virtual QString InnerHtml() = 0;
};

// One row of the relation diagram: the document a document came from and the one made of it.
// Each answers null when the document cannot be had.
class IClueLine : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{EBC3B3D7-A115-462E-B309-93A011744E5F}");
    virtual Ref<IInterface> Get_SourceElementWithPower() = 0;
    virtual Ref<IInterface> Get_DestElementWithPower() = 0;
    virtual Ref<IInterface> Get_SourceElement() = 0;
    virtual Ref<IInterface> Get_DestElement() = 0;
};

// The click handler of a menu item.
using TMenuClickEvent = std::function<void(QObject* Sender)>;

// Identity of the book: its address and the information element it was opened with.
class ISimpleAccountBookElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{E2DBA7FF-2A11-4092-9008-0FB78FBC4366}");
    // Whether DbValue names this element as the book.
    virtual bool CheckAccountBookIID() = 0;
    virtual bool QueryAvailable() = 0;
    // Null before the connection is bound.
    virtual Ref<IAccountBookInfoElement> Get_AccountBookInfoElement() = 0;
    virtual QString Get_UNC() = 0;
};

// The login. Get_ActiveAccountElement (null when nobody is logged in) and
// Get_AuthorityElements (fresh rights items of the product) come from IAuthorityAccountBook.
class IVelmAccountBookElement : public virtual ISimpleAccountBookElement,
                                public virtual IAuthorityAccountBook {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{362D30F8-5E66-4674-89DE-E22F035731AD}");
    // True when the book demands a newer program.
    virtual bool QueryMustUpgrade() = 0;
    // Keeps a hosted connection alive or repairs it.
    virtual void KeepConnected() = 0;
    // True while the login's login-log row exists.
    virtual bool QueryLoginValid() = 0;
    // Menu items that choose the kind of the smart search.
    virtual HRESULT Get_AptitudeMenuItems(QList<QAction*>& Items, const TMenuClickEvent& OnClick) = 0;
    // The view element listing what the smart search of the current kind found; null for a
    // kind that searches nothing.
    virtual Ref<IInterface> AptitudeSearch(const QString& Text, IProgressTaskCallback* PtaskCB) = 0;
    virtual QString Get_AptitudeCaption() = 0;
    // The business date.
    virtual TDateTime Get_OpDate() = 0;
    // The business-date dialog; always 1.
    virtual int ChangeOpDate() = 0;
    virtual Ref<IElement> CreateMyCompany() = 0;
    virtual Ref<IElement> Get_MyCompany() = 0;
    // Adds a job to the login and queues it with the program; 0.
    virtual int AddIdleSink(IIdleAdviseSink* Sink) = 0;
    // Removes a job from the login and unqueues it from the program; 0.
    virtual int RemoveIdleSink(IIdleAdviseSink* Sink) = 0;
    // Checks a user by name and password as typed: 0 with the account, 1 with null when they
    // do not match; raises when the check failed (a read that failed, a stop: no mismatch).
    virtual HRESULT LoginUser(const QString& UserName, const QString& PassWord,
                              Ref<IAccountElement>& Account) = 0;
    virtual void Login(IAccountElement* Account, IInterface* Window) = 0;
    virtual void Logout() = 0;
    // The GUID of the login's login-log row; GUID_NULL when nobody is logged in.
    virtual TGUID Get_LogIID() = 0;
    // A rights set read from the tagged rights text (both forms are the same).
    virtual Ref<IAuthoritySet> XmlToAuthoritySet(const QString& Text) = 0;
    virtual Ref<IAuthoritySet> XmlToAuthoritySet2(const QString& Text) = 0;
    // A rights set read from the rights XML (both forms are the same).
    virtual Ref<IAuthoritySet> PowerXmlToAuthoritySet(const QString& Text) = 0;
    virtual Ref<IAuthoritySet> PowerXmlToAuthoritySet2(const QString& Text) = 0;
    // The variable field of that name; with Create a missing row is made.
    virtual Ref<IVarField> GetVarFieldByName(const QString& Name, bool Create) = 0;
    virtual Ref<IVarField> GetVarField(const TGUID& IID) = 0;
    // The variable field of that GUID; with Create a missing row is made with GUID and name.
    virtual Ref<IVarField> GetVarFieldEx(const TGUID& IID, const QString& Name, bool Create) = 0;
    // The voucher's log item of one kind; null when there is no row or the kind is unknown.
    virtual Ref<ILogItem> GetLogItem(const TGUID& VIID, const TGUID& LogKind) = 0;
    // Dotted paths from the login's top syntax object or from Start; null when nobody is
    // logged in or the path does not resolve.
    virtual Ref<IInterface> QuerySyntaxObject(const QString& Path) = 0;
    virtual Ref<IInterface> QuerySyntaxObjectFrom(IInterface* Start, const QString& Path) = 0;
    // The login's top-level syntax objects; null when nobody is logged in.
    virtual Ref<IInterfaceList> Get_TopSyntaxObjects() = 0;
    virtual Ref<IInterface> Get_BarList() = 0;
    virtual Ref<IInterface> Get_AccountBookWindow() = 0;
    virtual bool QueryContextMenuAble(Ref<IContextMenuAble>& ContextMenuAble) = 0;
};

// SQL access: the data connection, the database model and the voucher log statements.
class ISqlAccountBookElement : public virtual IVelmAccountBookElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{364F76AD-39A1-44F5-B64F-2994E73B45B7}");
    // Binds the opened connection and the information element; 0.
    virtual HRESULT Init_DataConn(ISqlDataConn* DataConn, IAccountBookInfoElement* Info) = 0;
    virtual Ref<ISqlDataConn> Get_SqlDataConn() = 0;
    // Made on first use.
    virtual Ref<IDataBaseModel> Get_DataBaseModel() = 0;
    // A folder of a base-data type; Context is passed on to the product.
    virtual Ref<IInterface> Get_BaseFolder(const TGUID& BTypeIID, const TGUID& FolderIID,
                                           IInterface* Context) = 0;
    // The INSERT texts of a voucher's creation, review and voiding logs, not run; they name the
    // logged-in user.
    virtual QString NewLogInsertSql(const TGUID& VIID) = 0;
    virtual QString RecheckLogInsertSql(const TGUID& VIID) = 0;
    virtual QString InvalidLogInsertSql(const TGUID& VIID) = 0;
    // The relation-diagram view of a source element (raises when it has no diagram), the map
    // and the pivot view of a view element.
    virtual Ref<IViewElement> CreateClueView(IInterface* Source) = 0;
    virtual Ref<IViewElement> CreateMapView(IViewElement* ViewElement) = 0;
    virtual Ref<IViewElement> CreatePivotView(IViewElement* ViewElement) = 0;
};

// Company features: link men, replies and attachments, approvals, relation-diagram rows,
// vouchers by type with or without the user's rights, date-range collections.
class IOVAccountBookElement : public virtual ISqlAccountBookElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{3F8206CA-122A-48D6-8B28-31B02816ED67}");
    // The link-man element of the GUID; null when there is none.
    virtual Ref<IInterface> QueryLinkManElement(const TGUID& IID) = 0;
    virtual Ref<IReplyLogItems> GetReqReplyLogs(IInterface* Element) = 0;
    virtual Ref<IReplyLogItems> GetAttachmentLogs(IInterface* Element) = 0;
    virtual Ref<IReplyLogItems> GetVReplyLogs(IInterface* Element) = 0;
    virtual Ref<IApprovalProcess> GetApprovalProcess(const TGUID& VIID) = 0;
    // The newest approval process matching every argument given.
    virtual Ref<IApprovalProcess> GetLastApprovalByPlaceFlow(const TGUID& VTypeIID, const TGUID& MainPlaceIID,
                                                             const TGUID& SubPlaceIID, int FlowType) = 0;
    virtual Ref<IApprovalProcess> GetLastApprovalByMainFlow(const TGUID& VTypeIID, const TGUID& MainPlaceIID,
                                                            int FlowType) = 0;
    virtual Ref<IApprovalProcess> GetLastApprovalByFlow(const TGUID& VTypeIID, int FlowType) = 0;
    virtual Ref<IApprovalProcess> GetLastApprovalByPlace(const TGUID& VTypeIID, const TGUID& MainPlaceIID,
                                                         const TGUID& SubPlaceIID) = 0;
    virtual Ref<IApprovalProcess> GetLastApprovalByMain(const TGUID& VTypeIID, const TGUID& MainPlaceIID) = 0;
    virtual Ref<IApprovalProcess> GetLastApproval(const TGUID& VTypeIID) = 0;
    virtual Ref<IClueLine> GetClueLine(const TGUID& IID) = 0;
    // The voucher as an element; null when it is not found.
    virtual Ref<IInterface> QueryVoucherElement(const TGUID& VTypeIID, const TGUID& VIID) = 0;
    virtual Ref<IInterface> GetVoucherElement(const TGUID& VTypeIID, const TGUID& VIID) = 0;
    // The voucher, or a refusal element when the user holds no right on the type.
    virtual Ref<IInterface> GetVoucherElementWithPower(const TGUID& VTypeIID, const TGUID& VIID) = 0;
    // An extra condition for every list and chart of vouchers of the type, and its description;
    // false and Text untouched when there is none.
    virtual bool Get_Reserved1(const TGUID& VTypeIID, QString& Text) = 0;
    virtual bool Get_Reserved2(const TGUID& VTypeIID, QString& Text) = 0;
    // The element collection of a date range by kind (0 today ... 7 all); null for another kind.
    virtual Ref<IInterface> CreateDateRangeCollection(int Kind, IDateMarshalConvert* Convert,
                                                      const TGUID& UnqueIID) = 0;
};

} // namespace kv
