// Approval processes and their steps.
#include "elements/Orvane.ApprovalProcess.h"

#include "accountbook/Velm.AccountBook.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "core/Velm.HtmlMaker.h"
#include "core/uCommFunc.h"
#include "core/velm.XMLWriter.h"

namespace kv {

namespace {

// Present separates a missing attribute from one that holds the zero GUID. GUID_NULL comes back
// for a missing one, so callers test Present before they store the result.
TGUID GuidAttr(const TXMLNode& Node, const QString& Path, bool& Present) {
    const TXMLNode attr = Node.SelectSingleNode(Path);
    Present = !attr.IsNull();
    return Present ? TGUID::Parse(attr.NodeValue().ToString()) : GUID_NULL;
}

} // namespace

// ---- TFlowRow

bool TFlowRow::ReadFrom(const TXMLNode& Node) {
    // An attribute that is absent leaves its field as it was, so a fresh row without "@Index"
    // keeps 0 and one without "@LinkManName" keeps an empty name.
    bool hasIID = false;
    const TGUID iid = GuidAttr(Node, QStringLiteral("@IID"), hasIID);
    if (hasIID) SetUniqueIID(iid);
    const TXMLNode index = Node.SelectSingleNode(QStringLiteral("@Index"));
    // toInt gives 0 for text that is no number, so such an index reads the same as a real 0.
    if (!index.IsNull()) detail.Index = index.NodeValue().ToString().toInt();
    bool hasLinkMan = false;
    const TGUID linkMan = GuidAttr(Node, QStringLiteral("@LinkManIID"), hasLinkMan);
    if (hasLinkMan) detail.LinkMan_IID = linkMan;
    const TXMLNode name = Node.SelectSingleNode(QStringLiteral("@LinkManName"));
    if (!name.IsNull()) detail.LinkManName = name.NodeValue().ToString();
    return hasIID;
}

Ref<IInterface> TFlowRow::Get_LinkManElement() {
    const Ref<IUniqueObject> held = Supports<IUniqueObject>(FLinkManElement);
    // The held element is reused while its IID equals detail.LinkMan_IID, and a changed link man
    // leads to a new lookup. Without a book, whatever is held is returned, which is null at first.
    if ((!held || held->IID() != detail.LinkMan_IID) && FAccountBook)
        FLinkManElement = FAccountBook->QueryLinkManElement(detail.LinkMan_IID);
    return FLinkManElement;
}

// ---- TApprovalProcess

Ref<IOVAccountBookElement> TApprovalProcess::Book() {
    return Supports<IOVAccountBookElement>(Get_AccountBook());
}

// The row is found by Detail.VIID alone, so the key must be set before the statement is built.
QString TApprovalProcess::ReadSql() {
    const Ref<ISqlMaker> m = Get_SqlDataConn()->Get_SqlMaker();
    return TVelmSqlMaker::SelectOneRowSql(QString::fromUtf16(ApprovalProcessColumnList), QStringLiteral("CFlow"),
                                          Format(u"VIID=%0:s", {m->GUIDToSql(Detail.VIID)}));
}

// Counts the rows that have both this VIID and the ModifiedTime held in Detail. A count of 0 means
// that the row is gone or now carries another time.
QString TApprovalProcess::DirtySql() {
    const Ref<ISqlMaker> m = Get_SqlDataConn()->Get_SqlMaker();
    return TVelmSqlMaker::SelectCntSql(QStringLiteral("CFlow"),
                                       QStringList{Format(u"VIID=%0:s", {m->GUIDToSql(Detail.VIID)}),
                                                   Format(u"ModifiedTime=%0:s", {m->DateTimeToSql(Detail.ModifiedTime)})});
}

void TApprovalProcess::Set_Value(int Index, const Variant& Value) {
    ApprovalProcessSetValue(Detail, Index, Value);
}

// The list is created before the XML is loaded. XML that does not load therefore leaves an empty
// list rather than null, it is not tried again, and the other methods can call Count() without a
// test.
void TApprovalProcess::ParseFlow() {
    if (FFlowList) return;
    FFlowList = MakeRef<TInterfaceList>();
    const Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    if (!doc->LoadXml(Detail.FLowXML)) return;
    const Ref<IOVAccountBookElement> book = Book();
    // Steps are taken at any depth and stay in the order of the selected nodes. The Index
    // attribute does not sort them, so the next and prior steps follow the list and not that
    // number.
    for (const TXMLNode& node : doc->Node().SelectNodes(QStringLiteral("//Step"))) {
        Ref<TFlowRow> row = MakeRef<TFlowRow>();
        // The row needs the book later, when Get_LinkManElement looks its link man up; parsing
        // itself makes no lookup.
        row->FAccountBook = book;
        // The result is not used: a step without "@IID" is still listed, with the identity the row
        // was made with.
        row->ReadFrom(node);
        FFlowList->Add(Ref<IFlowRow>(row));
    }
}

void TApprovalProcess::ParseNotify() {
    if (FNotifyList) return;
    FNotifyList = MakeRef<TInterfaceList>();
    const Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    if (!doc->LoadXml(Detail.NotifyXML)) return;
    const Ref<IOVAccountBookElement> book = Book();
    // The path selects the attribute nodes themselves, so the value of each node is the IID text.
    for (const TXMLNode& node : doc->Node().SelectNodes(QStringLiteral("//IIDList/Row/@IID"))) {
        const TGUID iid = TGUID::Parse(node.NodeValue().ToString());
        // Unlike the flow, link men are looked up at once. One that the book does not find is left
        // out, so the list can be shorter than the XML, and without a book it stays empty.
        if (Ref<IInterface> linkMan = book ? book->QueryLinkManElement(iid) : Ref<IInterface>()) FNotifyList->Add(linkMan);
    }
}

Ref<IInterfaceList> TApprovalProcess::Get_FlowList() {
    ParseFlow();
    return FFlowList;
}

Ref<IInterfaceList> TApprovalProcess::Get_NotifyList() {
    ParseNotify();
    return FNotifyList;
}

// Gives the position of the current step or -1. A result of 0 or more guarantees that FFlowList
// exists and that the position is valid, which the three row getters rely on.
int TApprovalProcess::CurrentIndex() {
    ParseFlow();
    // Tested before the search, so that a step whose own IID is zero cannot pass for the current
    // one.
    if (Detail.StepIID == GUID_NULL) return -1;
    for (int i = 0; i < FFlowList->Count(); ++i)
        if (Supports<IFlowRow>(FFlowList->Get(i))->IID() == Detail.StepIID) return i;
    return -1;
}

Ref<IFlowRow> TApprovalProcess::Get_CurrFlowRow() {
    const int i = CurrentIndex();
    return i < 0 ? Ref<IFlowRow>() : Supports<IFlowRow>(FFlowList->Get(i));
}

Ref<IFlowRow> TApprovalProcess::Get_NextFlowRow() {
    const int i = CurrentIndex();
    // With three steps and the last one current, i is 2 and i + 1 is 3, which equals the count, so
    // there is no next row. Without a current step the answer is null too, not the first step.
    return i < 0 || i + 1 >= FFlowList->Count() ? Ref<IFlowRow>() : Supports<IFlowRow>(FFlowList->Get(i + 1));
}

Ref<IFlowRow> TApprovalProcess::Get_PriorFlowRow() {
    const int i = CurrentIndex();
    // One test covers both cases without a prior row: -1 for no current step and 0 for the first
    // step.
    return i <= 0 ? Ref<IFlowRow>() : Supports<IFlowRow>(FFlowList->Get(i - 1));
}

int TApprovalProcess::Get_StatusCode() {
    return ApprovalProcessStatusCode(Detail);
}

bool TApprovalProcess::IsApproved() {
    return ApprovalProcessIsApproved(Detail);
}

bool TApprovalProcess::IsFinished() {
    return ApprovalProcessIsFinished(Detail);
}

QString TApprovalProcess::Get_StatusText() {
    if (!ApprovalProcessIsInProgress(Detail)) return ApprovalProcessStatusText(Detail);
    const Ref<IFlowRow> current = Get_CurrFlowRow();
    // The name goes in unescaped because this is plain text; a caller that puts it into HTML has
    // to escape it.
    return current ? QStringLiteral("进行中 ") + current->Get_LinkManName() : QStringLiteral("无效");
}

bool TApprovalProcess::HasOpenTask() {
    const Ref<IAccountElement> account = Get_ActiveAccountElement();
    const TGUID linkMan = account ? account->Get_LinkManIID() : GUID_NULL;
    // A user without a link man can have no task here, so the database is not asked.
    if (linkMan == GUID_NULL) return false;
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    const Ref<ISqlMaker> m = conn->Get_SqlMaker();
    Variant count;
    // Nothing is kept between calls: each one runs the count again. A query that fails reads as no
    // open task.
    if (conn->ExecuteValueSql(TVelmSqlMaker::SelectCntSql(
                                  QStringLiteral("LFlowLog"),
                                  QStringList{Format(u"VIID=%0:s", {m->GUIDToSql(Detail.VIID)}),
                                              Format(u"LinkManIID=%0:s", {m->GUIDToSql(linkMan)}),
                                              Format(u"Completed=%0:s", {m->BoolToSql(false)}),
                                              Format(u"DoStatus=%0:s", {m->IntToSql(0)})}),
                              count) != S_OK)
        return false;
    // The count is converted through its text, and text that is no number leaves ok false and so
    // gives false.
    bool ok = false;
    const qlonglong n = count.ToString().toLongLong(&ok);
    return ok && n > 0;
}

QString TApprovalProcess::Get_StatusHtml() {
    // The status is tested first, so the log is queried just for a process in progress. The button
    // then replaces the status text.
    if (Get_StatusCode() == 1 && HasOpenTask())
        return TVelmHtmlMaker::BtnHtml(QStringLiteral("审批处理..."), QStringLiteral("handlereq"));
    return Get_StatusHtmlPlain();
}

QString TApprovalProcess::Get_StatusHtmlPlain() {
    switch (Get_StatusCode()) {
    case 1:
        return QStringLiteral("审批进行中");
    case 2:
        return QStringLiteral("<span Style=\"color: #008000;\">审批通过</span>");
    case 3:
        return QStringLiteral("<span Style=\"color: #FF0000;\">审批否决</span>");
    // Every code other than 1, 2 and 3 is shown as invalid.
    default:
        return QStringLiteral("审批无效");
    }
}

// For steps A, B and C with B current, the path is A, B and C joined by arrows, with B alone
// coloured. Each name is escaped before the span is put around it, so the span itself stays
// markup.
QString TApprovalProcess::FlowPathHtml() {
    ParseFlow();
    // When this is -1 no position equals it, and no name is coloured.
    const int current = CurrentIndex();
    QStringList names;
    for (int i = 0; i < FFlowList->Count(); ++i) {
        const QString name = Supports<IFlowRow>(FFlowList->Get(i))->Get_LinkManName().toHtmlEscaped();
        names << (i == current ? QStringLiteral("<span style=\"color:#008080\">%1</span>").arg(name) : name);
    }
    return names.join(QStringLiteral("->"));
}

QString TApprovalProcess::NotifyNamesHtml() {
    ParseNotify();
    QStringList names;
    for (int i = 0; i < FNotifyList->Count(); ++i)
        if (const Ref<IElement> linkMan = Supports<IElement>(FNotifyList->Get(i))) names << linkMan->Caption().toHtmlEscaped();
    return QStringLiteral("<span><i>%1</i></span>").arg(names.join(QLatin1Char(';')));
}

QString TApprovalProcess::InnerHtml() {
    QString flow = FlowPathHtml();
    // The names are added only when somebody is notified; otherwise an empty italic span would
    // follow the flow.
    if (Get_NotifyList()->Count() > 0) flow += THtmlMaker::Space(3) + NotifyNamesHtml();
    // For a finished process the elapsed time stops at its last modification. For any other it
    // runs up to now and grows with each call.
    const TDateTime end = IsFinished() ? Detail.ModifiedTime : Now();
    return Format(u"<div style=\"POSITION: relative;background: #bbb;WIDTH: 648px; HEIGHT: 25px;top: 4px;left:4px;\">"
                  u"<strong>%0:s:</strong> %1:s %2:s 审批耗时:%3:s</div><Div style=\"POSITION: relative;WIDTH: 648px; "
                  u"HEIGHT: 30px;top: 4px;left:4px;\">%4:s</div>",
                  {QStringLiteral("审批流程"), Get_StatusHtmlPlain(), DateTimeToStr(Detail.EstablishTime),
                   DateSpanText(Detail.EstablishTime, end), flow});
}

void RegisterApprovalProcess() {
    // The new object gets its book and its key, and nothing here asks for its row to be read.
    AccountBookSlots().NewApprovalProcess = [](IOVAccountBookElement* Book, const TGUID& VIID) {
        Ref<TApprovalProcess> process = MakeRef<TApprovalProcess>();
        process->Set_AccountBook(Book);
        process->SetUniqueIID(VIID);
        return Ref<IApprovalProcess>(process);
    };
}

} // namespace kv
