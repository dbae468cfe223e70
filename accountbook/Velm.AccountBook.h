// The open account book, its lower two layers: the book's identity (address, information
// element, default-book test) and the login (login data, business date, idle jobs of the login,
// path lookups through the login's resolver, the voucher-number search, the default-book
// command). What later layers make for it (path resolver, idle jobs, dialogs, analysis views)
// comes through the creator slots below.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/DateTime.h"
#include "core/uBaseClass.h"

#include <QList>
#include <QString>

#include <functional>

class QObject;

namespace kv {

// Type GUID of every account-book element (ITypedElement).
inline constexpr TGUID AccountBookTypeIID = TGUID::FromLiteral("{CD7ECA74-B24C-4EFF-B904-DE0A667D95B9}");

// What the layers above make for an open book; the product fills the slots at start-up, tests
// with fakes. An empty slot leaves its part out: no resolver (nobody's paths resolve), no such
// idle job, no dialog, no view.
struct TAccountBookSlots {
    // The path resolver of a login, bound to the book.
    std::function<Ref<ISyntaxManage>(ISqlAccountBookElement* Book)> NewSyntaxManage;
    // The idle jobs of a login, added in this order: the online status of the book, the
    // company-information notice, the security hint and the upgrade check.
    std::function<Ref<IIdleAdviseSink>(IVelmAccountBookElement* Book)> NewIdleUpdateOnlineStatus;
    std::function<Ref<IIdleAdviseSink>(IElement* MyCompany, int Delay)> NewIdleCompanyHelp;
    std::function<Ref<IIdleAdviseSink>(IAccountElement* Account, int Delay, bool AutoClose)> NewIdleSmartHelp;
    std::function<Ref<IIdleAdviseSink>(IProgram* Prog)> NewIdleUpgrade;
    // The business-date dialog: shows Date and answers true, with the chosen date in Date,
    // when it closes with OK.
    std::function<bool(TDateTime& Date)> ChangeOpDateDialog;
    // The analysis views of a book: the relation diagram of a source (raises when the source
    // has no diagram), the map and the pivot view of a view element.
    std::function<Ref<IViewElement>(ISqlAccountBookElement* Book, IInterface* Source)> NewClueView;
    std::function<Ref<IViewElement>(ISqlAccountBookElement* Book, IViewElement* View)> NewMapView;
    std::function<Ref<IViewElement>(ISqlAccountBookElement* Book, IViewElement* View)> NewPivotView;
    // The company layer's objects, bound to the book and not yet read (the book reads them):
    // the request-reply, attachment and voucher-reply lists of an element, the approval
    // process of a voucher and one row of the relation diagram.
    std::function<Ref<IReplyLogItems>(IOVAccountBookElement* Book, IInterface* Element)> NewReqReplyLogs;
    std::function<Ref<IReplyLogItems>(IOVAccountBookElement* Book, IInterface* Element)> NewAttachmentLogs;
    std::function<Ref<IReplyLogItems>(IOVAccountBookElement* Book, IInterface* Element)> NewVReplyLogs;
    std::function<Ref<IApprovalProcess>(IOVAccountBookElement* Book, const TGUID& VIID)> NewApprovalProcess;
    std::function<Ref<IClueLine>(IOVAccountBookElement* Book, const TGUID& IID)> NewClueLine;
    // The element collection of a date range, bound to the book: kinds 0 today, 1 this week,
    // 2 this month, 3 last month, 4 this year, 5 last year, 6 the view of a range the user
    // chooses, 7 all rows.
    std::function<Ref<IInterface>(IOVAccountBookElement* Book, int Kind, IDateMarshalConvert* Convert,
                                  const TGUID& UnqueIID)>
        NewDateRangeCollection;
};

TAccountBookSlots& AccountBookSlots();

// The identity of the book. Caption, Hint and IsDefaultAccountBook are computed once and kept
// (SetDefaultAccountBook forgets the last); before the connection is bound they are empty.
class TSimpleAccountBookElement : public TAggregateParentUniqueElement,
                                  public virtual ITypedElement,
                                  public virtual ISimpleAccountBookElement {
public:
    // True when the program's default account-book address is exactly Get_UNC.
    virtual bool IsDefaultAccountBook();

    // IElement
    QString Caption() override; // the information element's name
    QString Hint() override;    // the information element's hint
    QString TypeName() override;

    // ITypedElement: kind 1 for the program's default book, else 0.
    TGUID Get_TypeIID() override { return AccountBookTypeIID; }
    int Get_TypeKind() override { return IsDefaultAccountBook() ? 1 : 0; }

    // ISimpleAccountBookElement
    bool CheckAccountBookIID() override { return false; }
    bool QueryAvailable() override { return true; }
    Ref<IAccountBookInfoElement> Get_AccountBookInfoElement() override;
    // The information element's address; empty without one.
    QString Get_UNC() override;

protected:
    void ClearDefaultAccountBookMemo();

    Ref<IAccountBookInfoElement> FAccountBookInfoElement;

private:
    bool QueryDefaultAccountBook();
    QString InfoCaption();
    QString InfoHint();
};

// The login of the book: the states created (business date today), bound (the connection's
// layer sets the business date to the database's), logged in (Login ... Logout: login data
// filled, log GUID set, idle jobs registered) and logged out (login data empty).
// Invariants:
//  1. Get_LogIID is GUID_NULL exactly when nobody is logged in.
//  2. Every job of the login's list is queued with the program; Logout unqueues them all.
//  3. Logout of a book that is not logged in does nothing.
class TVelmAccountBookElement : public TSimpleAccountBookElement, public virtual IVelmAccountBookElement {
public:
    struct TLogInfo {
        TGUID UnquelIID;     // the login's login-log row; GUID_NULL when nobody is logged in
        TDateTime LocalTime; // the computer's time at login
        TDateTime SrvTime;   // the database side's time when the connection was bound
    };
    struct TLoginData {
        Ref<IElement> MyCompany;
        Ref<IInterface> AccountBookWindow;
        Ref<IAccountElement> ActiveAccountElement;
        Ref<ISyntaxManage> SyntaxManage;
        Ref<IInterface> BarList;
        TLogInfo LogInfo;
    };

    TVelmAccountBookElement();

    // IVelmAccountBookElement
    Ref<IInterface> AptitudeSearch(const QString& Text, IProgressTaskCallback* PtaskCB) override;
    QString Get_AptitudeCaption() override; // "智能搜索"
    HRESULT Get_AptitudeMenuItems(QList<QAction*>& Items, const TMenuClickEvent& OnClick) override;
    TDateTime Get_OpDate() override { return FOpDate; }
    // The business-date dialog; the date changes only when it closes with OK. Always 1.
    int ChangeOpDate() override;
    Ref<IElement> Get_MyCompany() override { return FLoginData.MyCompany; }
    int AddIdleSink(IIdleAdviseSink* Sink) override;
    int RemoveIdleSink(IIdleAdviseSink* Sink) override;
    void Login(IAccountElement* Account, IInterface* Window) override;
    void Logout() override;
    TGUID Get_LogIID() override { return FLoginData.LogInfo.UnquelIID; }
    Ref<IAccountElement> Get_ActiveAccountElement() override { return FLoginData.ActiveAccountElement; }
    HRESULT Get_AuthorityElements(TAuthorityElements& Items) override;
    Ref<IInterface> QuerySyntaxObject(const QString& Path) override;
    Ref<IInterface> QuerySyntaxObjectFrom(IInterface* Start, const QString& Path) override;
    Ref<IInterfaceList> Get_TopSyntaxObjects() override;
    Ref<IInterface> Get_BarList() override { return FLoginData.BarList; }
    Ref<IInterface> Get_AccountBookWindow() override { return FLoginData.AccountBookWindow; }

    // Searches every top-level syntax object of the login that can search by number for
    // vouchers numbered SN, as a long loop the user may stop; answers what was found.
    Ref<IInterfaceList> SearchVoucherBySN(const QString& SN, IProgressTaskCallback* PtaskCB);
    Ref<ISyntaxManage> Get_SyntaxManage() { return FLoginData.SyntaxManage; }
    // The context-menu command: asks, then makes this book the program's default book.
    void SetDefaultAccountBook(QObject* Sender);
    // Unqueues every job of the login from the program and empties the list.
    void RemoveAllIdleSinks();

protected:
    // The login log; the base writes nothing and answers 1.
    virtual HRESULT WriteLoginLog(IAccountElement* Account);
    virtual HRESULT WriteLogoutLog();
    // The login's task bars; the base makes none and answers 0.
    virtual HRESULT Init_BarList(IInterface* Window, IAccountElement* Account);
    virtual bool IsLogDisabled() { return false; }
    // The login's path resolver with the top-level objects the user may reach.
    virtual Ref<ISyntaxManage> CreateSyntaxManage(IAccountElement* Account) = 0;
    // Registers the element managers with the resolver; the base only clears it.
    virtual void Init_TopElements(IAccountElement* Account, ISyntaxManage* SyntaxManage);

    TLoginData FLoginData;
    QList<Ref<IIdleAdviseSink>> FIdleSinkList;
    TDateTime FOpDate;
};

} // namespace kv
