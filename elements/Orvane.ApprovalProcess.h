// The approval process of a voucher: one CFlow row, its steps and the link men it notifies,
// its state as text and HTML, and the block the voucher's page shows. Names of users and link
// men are escaped where they enter the HTML.
#pragma once

#include "accountbook/Velm.AccountBook.Datastruct.h"
#include "elements/Sql.DbFillAbleEment.h"

namespace kv {

class IOVAccountBookElement;
class TXMLNode;

// One step of the flow; its link man is looked up in the book when first asked.
class TFlowRow : public TUniqueElement, public virtual IFlowRow {
public:
    struct Tdetail {
        int Index = 0;
        TGUID LinkMan_IID;
        QString LinkManName;
    } detail;
    Ref<IOVAccountBookElement> FAccountBook;

    // The step's attributes; true only when it has "@IID". A GUID text that is no GUID raises.
    bool ReadFrom(const TXMLNode& Node);

    TGUID IID() override { return TUniqueElement::IID(); }
    int Get_Index() override { return detail.Index; }
    Ref<IInterface> Get_LinkManElement() override;
    QString Get_LinkManName() override { return detail.LinkManName; }
    TGUID Get_LinkManIID() override { return detail.LinkMan_IID; }

private:
    Ref<IInterface> FLinkManElement;
};

// Invariants:
//  1. The step and notification lists are parsed once per object, when first needed; a
//     changed flow is seen through a new object.
//  2. The current step is the first whose IID is StepIID; the prior step of the second is the
//     first.
class TApprovalProcess : public TDbKeySimpleFillAbleElement, public virtual IApprovalProcess,
                         public virtual IInnerHtmlElement {
public:
    TVelmDataView::ApprovalProcess Detail;

    TGUID IID() override { return Detail.VIID; }
    TGUID Get_VIID() override { return Detail.VIID; }
    TDateTime Get_ModifiedTime() override { return Detail.ModifiedTime; }
    TGUID Get_StepIID() override { return Detail.StepIID; }
    Ref<IFlowRow> Get_NextFlowRow() override;
    Ref<IFlowRow> Get_PriorFlowRow() override;
    Ref<IFlowRow> Get_CurrFlowRow() override;
    int Get_StatusCode() override;
    Ref<IInterfaceList> Get_FlowList() override;
    Ref<IInterfaceList> Get_NotifyList() override;
    bool IsApproved() override;
    bool IsFinished() override;
    // "进行中 " and the current step's handler, "无效" without one, else the state's text.
    QString Get_StatusText() override;
    QString Get_StatusHtml() override;
    QString Get_StatusHtmlPlain();
    QString Get_FLowXML() override { return Detail.FLowXML; }
    QString InnerHtml() override;

    // Whether the logged-in user's link man has an open task of this voucher in LFlowLog.
    bool HasOpenTask();
    QString FlowPathHtml();
    QString NotifyNamesHtml();

protected:
    QString ReadSql() override;
    QString DirtySql() override;
    void Set_Value(int Index, const Variant& Value) override;
    void SetKeyIID(const TGUID& IID) override { Detail.VIID = IID; }

private:
    void ParseFlow();
    void ParseNotify();
    int CurrentIndex();
    Ref<IOVAccountBookElement> Book();

    Ref<IInterfaceList> FFlowList;
    Ref<IInterfaceList> FNotifyList;
};

// Fills the book's approval-process slot.
void RegisterApprovalProcess();

} // namespace kv
