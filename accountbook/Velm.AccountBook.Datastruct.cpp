// The setters of the shared row records: one column of a row into one field, through the
// tolerant row readers (a reader's failure leaves the field at its zero value); new headers,
// voucher status names, approval states and the company record's two text forms.
#include "accountbook/Velm.AccountBook.Datastruct.h"

#include "accountbook/Velm.AccountBook.Columns.h"
#include "core/DateTime.h"
#include "core/Variant.h"
#include "core/Velm.Consts.h"
#include "core/uCommFunc.h"
#include "core/velm.XMLWriter.h"

#include <array>

namespace kv {

// Position in the array is the column index, so the order must stay that of VoucherPremColumnList.
// Index 4, for example, selects VrDate, whose type then picks the date reader. Index 7 and above
// fall through unchanged, as those columns belong to the detail record.
void VoucherPremSetValue(TVelmDataView::VoucherPrem& Prem, int Index, const Variant& Value) {
    using R = TVelmDataView::VoucherPrem;
    static const TColumnFields<R, 7> Fields = {&R::IID,    &R::Status,        &R::Comments,    &R::SN,
                                               &R::VrDate, &R::EstablishTime, &R::ModifiedTime};
    SetColumn(Prem, Fields, Index, Value);
}

void BaseElementPremSetValue(TVelmDataView::BaseElementPrem& Prem, int Index, const Variant& Value) {
    using R = TVelmDataView::BaseElementPrem;
    // Same order as BaseElementPremColumnList. Status and Frequency are both int, so swapping them
    // would still compile and silently fill the wrong fields.
    static const TColumnFields<R, 7> Fields = {
        &R::IID, &R::Status, &R::Comments, &R::EstablishTime, &R::ModifiedTime, &R::Internal, &R::Frequency};
    SetColumn(Prem, Fields, Index, Value);
}

void PathBaseElementPremSetValue(TVelmDataView::PathBaseElementPrem& Prem, int Index, const Variant& Value) {
    using R = TVelmDataView::PathBaseElementPrem;
    // PathIID at index 1 moves every later field up by one against the flat header: Status is 2
    // here instead of 1, and the detail columns begin at 8.
    static const TColumnFields<R, 8> Fields = {&R::IID,      &R::PathIID,       &R::Status,
                                               &R::Comments, &R::EstablishTime, &R::ModifiedTime,
                                               &R::Internal, &R::Frequency};
    SetColumn(Prem, Fields, Index, Value);
}

namespace {

// Status 0, no comments, both times now.
template <class P> void PremInit(P& Prem) {
    // Works on any header that has these four fields. IID, and Internal and Frequency where
    // present, are not touched, so a reused record keeps its old values there.
    Prem.Status = 0;
    Prem.Comments.clear();
    Prem.EstablishTime = Now();
    // Copied instead of calling Now() again, so a new row starts with two identical times.
    Prem.ModifiedTime = Prem.EstablishTime;
}

} // namespace

void VoucherPremInit(TVelmDataView::VoucherPrem& Prem) {
    PremInit(Prem);
    Prem.SN.clear();
    // Needs PremInit to have run, as the date is cut from EstablishTime. Taking it from there
    // keeps both on the same day even when the call falls around midnight.
    Prem.VrDate = DateOf(Prem.EstablishTime);
}

void BaseElementPremInit(TVelmDataView::BaseElementPrem& Prem) {
    PremInit(Prem);
}

void PathBaseElementPremInit(TVelmDataView::PathBaseElementPrem& Prem) {
    PremInit(Prem);
}

// Three statuses share one name, so the text cannot be turned back into a status number.
QString VoucherStatusName(int Status) {
    switch (Status) {
    case 0:
        return QStringLiteral("过账");
    case 1:
        return QStringLiteral("复核");
    case -1:
        return QStringLiteral("草稿");
    case -2:
    case -5:
    case -6:
        return QStringLiteral("作废");
    case -3:
        return QStringLiteral("红票(Src)");
    case -4:
        return QStringLiteral("红票(Des)");
    default:
        return QString();
    }
}

void PathFolderSetValue(TVelmDataView::PathFolder& Row, int Index, const Variant& Value) {
    using R = TVelmDataView::PathFolder;
    // Follows PathFolderColumnList, which is longer than the four columns the folder INSERT
    // writes; the times, Internal and Frequency are filled only on reading.
    static const TColumnFields<R, 8> Fields = {&R::IID,      &R::PathIID,       &R::FolderName,
                                               &R::Comments, &R::EstablishTime, &R::ModifiedTime,
                                               &R::Internal, &R::Frequency};
    SetColumn(Row, Fields, Index, Value);
}

void ReplayLogSetValue(TVelmDataView::ReplayLog& Row, int Index, const Variant& Value) {
    using R = TVelmDataView::ReplayLog;
    // Follows ReplayLogColumnList, with UserName at 3 before UserIID at 4.
    static const TColumnFields<R, 11> Fields = {
        &R::IID,     &R::VIID,          &R::VTypeIID,       &R::UserName,
        &R::UserIID, &R::EstablishTime, &R::HandlingStatus, &R::Title,
        &R::InfoTxt, &R::InfoHtml,      &R::Comments};
    SetColumn(Row, Fields, Index, Value);
}

void ClueLineSetValue(TVelmDataView::ClueLine& Row, int Index, const Variant& Value) {
    using R = TVelmDataView::ClueLine;
    // The source voucher takes indexes 5 to 7 and the destination 8 to 10, both in the order
    // number, IID, type IID. A swap between the two groups would compile, because the types match.
    static const TColumnFields<R, 12> Fields = {
        &R::IID,        &R::EstablishTime,  &R::UserName, &R::UserIID,  &R::Title,        &R::VSourceSN,
        &R::VSourceIID, &R::VSourceTypeIID, &R::VDestSN,  &R::VDestIID, &R::VDestTypeIID, &R::VReplyLogIID};
    SetColumn(Row, Fields, Index, Value);
}

void AttachmentLogSetValue(TVelmDataView::AttachmentLog& Row, int Index, const Variant& Value) {
    using R = TVelmDataView::AttachmentLog;
    // UserIID comes before UserName here, the reverse of the reply and relation rows, so this
    // order cannot be copied from those setters.
    static const TColumnFields<R, 11> Fields = {
        &R::IID,   &R::EstablishTime, &R::VIID,          &R::VtypeIID,      &R::UserIID,     &R::UserName,
        &R::Title, &R::Comments,      &R::AttachmentXML, &R::AttachmentCnt, &R::PrivacyLevel};
    SetColumn(Row, Fields, Index, Value);
}

void ApprovalProcessSetValue(TVelmDataView::ApprovalProcess& Row, int Index, const Variant& Value) {
    using R = TVelmDataView::ApprovalProcess;
    // This list starts with VIID, not a row IID of its own. NotifyMethod at index 11 is the one
    // unsigned field; a text that does not convert gives 0 there.
    static const TColumnFields<R, 13> Fields = {
        &R::VIID,      &R::VtypeIID,      &R::EstablishTime, &R::ModifiedTime, &R::UserName,
        &R::UserIID,   &R::MainPlace_IID, &R::SubPlace_IID,  &R::FlowType,     &R::FLowXML,
        &R::NotifyXML, &R::NotifyMethod,  &R::StepIID};
    SetColumn(Row, Fields, Index, Value);
}

// The state is worked out from StepIID on each call and stored nowhere else in the record, so
// changing StepIID is enough to change what this and the functions below answer.
int ApprovalProcessStatusCode(const TVelmDataView::ApprovalProcess& Row) {
    return ApprovalStatusOf(Row.StepIID);
}

QString ApprovalProcessStatusText(const TVelmDataView::ApprovalProcess& Row) {
    return ApprovalStatusText(Row.StepIID);
}

bool ApprovalProcessIsFinished(const TVelmDataView::ApprovalProcess& Row) {
    return IsApprovalFinished(Row.StepIID);
}

bool ApprovalProcessIsApproved(const TVelmDataView::ApprovalProcess& Row) {
    return IsApproved(Row.StepIID);
}

bool ApprovalProcessIsInProgress(const TVelmDataView::ApprovalProcess& Row) {
    return IsApprovalInProgress(Row.StepIID);
}

namespace {

// The company fields of the XML form, in attribute order.
using TCompanyField = QString TVelmDataView::MyComany::*;
// Pairs a name in the text with a pointer to the member it fills, so one loop can handle all the
// fields.
struct TCompanyAttr {
    const char16_t* Name;
    TCompanyField Field;
};
// Both MyComanyToXml and MyComanyReadXml loop over this table, so an entry added here is written
// and read alike. The array size must be raised with it.
constexpr std::array<TCompanyAttr, 9> CompanyAttrs = {{
    {u"CompanyName", &TVelmDataView::MyComany::CompanyName},
    {u"AccountBookCode", &TVelmDataView::MyComany::AccountBookCode},
    {u"Address", &TVelmDataView::MyComany::Address},
    {u"Phone", &TVelmDataView::MyComany::Phone},
    {u"Zip", &TVelmDataView::MyComany::Zip},
    {u"Fax", &TVelmDataView::MyComany::Fax},
    {u"Web", &TVelmDataView::MyComany::Web},
    {u"Area", &TVelmDataView::MyComany::Area},
    {u"AD", &TVelmDataView::MyComany::AD},
}};

// The tags of the older form and the fields they fill.
constexpr std::array<TCompanyAttr, 5> CompanyTags = {{
    {u"__CompanyName", &TVelmDataView::MyComany::CompanyName},
    {u"__Address", &TVelmDataView::MyComany::Address},
    {u"__Phone", &TVelmDataView::MyComany::Phone},
    {u"__Fax", &TVelmDataView::MyComany::Fax},
    {u"__MailCode", &TVelmDataView::MyComany::Zip},
}};

// Shared by writer and reader, so that the path written is the path looked up.
const QString CompanyElement = QStringLiteral("Company");

} // namespace

// Gives an empty string when the Company element cannot be created. Each field is passed to
// SetAttribute, empty ones included.
QString MyComanyToXml(const TVelmDataView::MyComany& Company) {
    TXMLStringWriter writer;
    writer.NewDocument();
    TXMLNode element;
    if (!writer.ForcePath({CompanyElement}, element)) return QString();
    for (const TCompanyAttr& attr : CompanyAttrs)
        element.SetAttribute(QString::fromUtf16(attr.Name), Company.*attr.Field);
    return writer.XmlText();
}

int MyComanyReadXml(TVelmDataView::MyComany& Company, const QString& Text) {
    TXMLStringWriter reader;
    // The load attempt itself decides the form: only a text that fails to load goes to the tagged
    // reader.
    if (!reader.LoadXml(Text)) {
        MyComanyReadTagged(Company, Text);
        return 0;
    }
    // Each attribute is looked up by a path such as Company, @Phone. All nine fields are
    // overwritten, while AccountBookIID and the two logo fields keep their values.
    for (const TCompanyAttr& attr : CompanyAttrs)
        Company.*attr.Field =
            reader.ReadValue({CompanyElement, QStringLiteral("@") + QString::fromUtf16(attr.Name)})
                .ToString();
    return 0;
}

// Assigns the five tagged fields whatever the lookup returns, so earlier values in them do not
// survive. AccountBookCode, Web, Area and AD have no tag and stay as they were.
void MyComanyReadTagged(TVelmDataView::MyComany& Company, const QString& Text) {
    for (const TCompanyAttr& tag : CompanyTags)
        Company.*tag.Field = GetTagValue(QStringView(tag.Name), Text).ToString();
}

// Name "North" with code "A1" gives "North:A1". Only the code is tested, so an empty name with
// that code gives ":A1".
QString MyComanyDisplayName(const TVelmDataView::MyComany& Company) {
    if (Company.AccountBookCode.isEmpty()) return Company.CompanyName;
    return Company.CompanyName + u':' + Company.AccountBookCode;
}

} // namespace kv
