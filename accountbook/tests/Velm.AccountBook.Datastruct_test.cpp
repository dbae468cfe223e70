// The shared row records: each column of a record's list lands in the field of its name, Null
// and bad texts give zero values, and an index outside the list changes nothing; new headers,
// voucher status names, approval states and the company record's XML and tagged forms.
#include "accountbook/Velm.AccountBook.Datastruct.h"

#include "core/DateTime.h"
#include "core/Variant.h"
#include "core/Velm.Consts.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Hands rows of Variants to the column setters by index, in the order of each record's column
// list, and compares the filled records with expected ones; the later tests check the functions
// that work on such records. Since a setter knows a column only by its position, each test of the
// setters first checks the length of the list, so that a column added there without a change here
// fails at once. The GUIDs differ in their last digit, so that a value landing in the wrong GUID
// field shows.
const TGUID A = TGUID::FromLiteral("{00000000-0000-0000-0000-00000000000A}");
const TGUID B = TGUID::FromLiteral("{00000000-0000-0000-0000-00000000000B}");

} // namespace

TEST(TVelmDataView, VoucherHeaderTakesItsColumnsInListOrder) {
    // Ties the count constant to the text of the list. The values below are matched to columns by
    // position alone, so the test stops here if the two disagree.
    ASSERT_EQ(QString::fromUtf16(VoucherPremColumnList).split(u',').size(), VoucherPremColumnCount);
    TVelmDataView::VoucherPrem p;
    // The GUID goes in as text here; the base headers below get theirs as GUID values, so both
    // forms are covered.
    const Variant row[] = {A.ToString(),     int64_t(-1),        u"注释 '"_qs,       u"RK-1"_qs,
                           TDateTime(42000), TDateTime(42001.5), TDateTime(42002.25)};
    for (int i = 0; i < 7; ++i)
        VoucherPremSetValue(p, i, row[i]);
    // With seven columns, 0 to 6, index 7 lies just past the end and -1 before the start. B is a
    // readable GUID, so a write that wrongly reached IID would show in the check against A.
    VoucherPremSetValue(p, 7, B.ToString());
    VoucherPremSetValue(p, -1, B.ToString());
    EXPECT_EQ(p.IID, A);
    EXPECT_EQ(p.Status, -1);
    EXPECT_EQ(p.Comments, u"注释 '"_qs);
    EXPECT_EQ(p.SN, u"RK-1"_qs);
    EXPECT_EQ(p.VrDate, TDateTime(42000));
    EXPECT_EQ(p.EstablishTime, TDateTime(42001.5));
    EXPECT_EQ(p.ModifiedTime, TDateTime(42002.25));
    // Status held -1 and IID held A before these calls, so the zero values show that Null and
    // unreadable text overwrite a field instead of leaving its old value.
    VoucherPremSetValue(p, 1, Variant::Null());
    VoucherPremSetValue(p, 0, u"no guid"_qs);
    EXPECT_EQ(p.Status, 0);
    EXPECT_EQ(p.IID, GUID_NULL);
}

TEST(TVelmDataView, BaseHeadersTakeTheirColumnsInListOrder) {
    ASSERT_EQ(QString::fromUtf16(PathBaseElementPremColumnList).split(u',').size(),
              PathBaseElementPremColumnCount);
    ASSERT_EQ(QString::fromUtf16(BaseElementPremColumnList).split(u',').size(), BaseElementPremColumnCount);
    TVelmDataView::PathBaseElementPrem p;
    // Internal comes in as the number -1 and must read as true; the flat row further down gives 0
    // for false.
    const Variant row[] = {A,           B,         int64_t(2), u"c"_qs, TDateTime(42000), TDateTime(42001),
                           int64_t(-1), int64_t(5)};
    for (int i = 0; i < 8; ++i)
        PathBaseElementPremSetValue(p, i, row[i]);
    // Frequency, at index 7, is the last column. If index 8 were taken for the last one, Frequency
    // would become 9 and fail the check for 5.
    PathBaseElementPremSetValue(p, 8, int64_t(9));
    EXPECT_EQ(p.IID, A);
    EXPECT_EQ(p.PathIID, B);
    EXPECT_EQ(p.Status, 2);
    EXPECT_EQ(p.Comments, u"c"_qs);
    EXPECT_EQ(p.EstablishTime, TDateTime(42000));
    EXPECT_EQ(p.ModifiedTime, TDateTime(42001));
    EXPECT_TRUE(p.Internal);
    EXPECT_EQ(p.Frequency, 5);

    TVelmDataView::BaseElementPrem f;
    // The flat header has no PathIID, so each column after IID sits one place lower than above:
    // Status at 1 instead of 2, Frequency at 6 instead of 7.
    const Variant flat[] = {A,          int64_t(2), u"c"_qs, TDateTime(42000), TDateTime(42001),
                            int64_t(0), int64_t(5)};
    for (int i = 0; i < 7; ++i)
        BaseElementPremSetValue(f, i, flat[i]);
    BaseElementPremSetValue(f, 7, int64_t(9));
    EXPECT_EQ(f.IID, A);
    EXPECT_EQ(f.Status, 2);
    EXPECT_EQ(f.Comments, u"c"_qs);
    EXPECT_EQ(f.EstablishTime, TDateTime(42000));
    EXPECT_EQ(f.ModifiedTime, TDateTime(42001));
    EXPECT_FALSE(f.Internal);
    EXPECT_EQ(f.Frequency, 5);
}

namespace {

// Fills a record column by column from a row and answers it.
template <class R> R Filled(void (*setValue)(R&, int, const Variant&), const QList<Variant>& row) {
    R r;
    for (int i = 0; i < row.size(); ++i)
        setValue(r, i, row[i]);
    // Both extra calls come after the row is complete, so a setter that did not ignore them would
    // spoil the record the caller compares. For a row of eight values the indexes are 8 and -1.
    setValue(r, int(row.size()), u"beyond"_qs);
    setValue(r, -1, u"before"_qs);
    return r;
}

// Counts the parts between commas, so an empty list would still give 1.
int ColumnCount(const char16_t* list) {
    return int(QString::fromUtf16(list).split(u',').size());
}

// The fractions are times of day, 0.25 being 06:00 and 0.5 noon, so a setter that dropped the time
// would fail the comparison.
const TDateTime T1 = TDateTime(42000.25);
const TDateTime T2 = TDateTime(42001.5);
const TGUID C = TGUID::FromLiteral("{00000000-0000-0000-0000-00000000000C}");
const TGUID D = TGUID::FromLiteral("{00000000-0000-0000-0000-00000000000D}");

} // namespace

TEST(TVelmDataView, SystemRowsTakeTheirColumnsInListOrder) {
    const QList<Variant> folderRow = {A.ToString(), B.ToString(), u"轮胎"_qs,  u"c"_qs,
                                      T1,           T2,           int64_t(-1), int64_t(3)};
    ASSERT_EQ(ColumnCount(PathFolderColumnList), folderRow.size());
    EXPECT_EQ(Filled(PathFolderSetValue, folderRow),
              (TVelmDataView::PathFolder{A, B, u"轮胎"_qs, u"c"_qs, T1, T2, true, 3}));

    const QList<Variant> replyRow = {A.ToString(), B.ToString(), C.ToString(), u"u"_qs,    D.ToString(), T1,
                                     int64_t(2),   u"t"_qs,      u"txt"_qs,    u"<p/>"_qs, u"c"_qs};
    ASSERT_EQ(ColumnCount(ReplayLogColumnList), replyRow.size());
    EXPECT_EQ(
        Filled(ReplayLogSetValue, replyRow),
        (TVelmDataView::ReplayLog{A, B, C, u"u"_qs, D, T1, 2, u"t"_qs, u"txt"_qs, u"<p/>"_qs, u"c"_qs}));

    // The last column is Null and must arrive as GUID_NULL. B and C each stand in two columns, so
    // this row cannot show a mix-up between the two places of the same GUID.
    const QList<Variant> clueRow = {A.ToString(), T1,           u"u"_qs,      B.ToString(),
                                    u"t"_qs,      u"S1"_qs,     C.ToString(), D.ToString(),
                                    u"S2"_qs,     B.ToString(), C.ToString(), Variant::Null()};
    ASSERT_EQ(ColumnCount(ClueLineColumnList), clueRow.size());
    EXPECT_EQ(
        Filled(ClueLineSetValue, clueRow),
        (TVelmDataView::ClueLine{A, T1, u"u"_qs, B, u"t"_qs, u"S1"_qs, C, D, u"S2"_qs, B, C, GUID_NULL}));

    const QList<Variant> attachmentRow = {A.ToString(),  T1,         B.ToString(), C.ToString(),
                                          D.ToString(),  u"u"_qs,    u"t"_qs,      u"c"_qs,
                                          u"<Rows/>"_qs, int64_t(2), int64_t(1)};
    ASSERT_EQ(ColumnCount(AttachmentLogColumnList), attachmentRow.size());
    EXPECT_EQ(Filled(AttachmentLogSetValue, attachmentRow),
              (TVelmDataView::AttachmentLog{A, T1, B, C, D, u"u"_qs, u"t"_qs, u"c"_qs, u"<Rows/>"_qs, 2, 1}));

    // 4294967295 is 2^32 - 1, the largest unsigned 32-bit number. It does not fit a signed 32-bit
    // int, so it is passed as int64_t and compared as unsigned.
    const QList<Variant> flowRow = {A.ToString(),
                                    B.ToString(),
                                    T1,
                                    T2,
                                    u"u"_qs,
                                    C.ToString(),
                                    D.ToString(),
                                    A.ToString(),
                                    int64_t(4),
                                    u"<f/>"_qs,
                                    u"<n/>"_qs,
                                    int64_t(4294967295),
                                    ApprovedStepIID.ToString()};
    ASSERT_EQ(ColumnCount(ApprovalProcessColumnList), flowRow.size());
    const TVelmDataView::ApprovalProcess flow = Filled(ApprovalProcessSetValue, flowRow);
    EXPECT_EQ(flow, (TVelmDataView::ApprovalProcess{A, B, T1, T2, u"u"_qs, C, D, A, 4, u"<f/>"_qs, u"<n/>"_qs,
                                                    4294967295u, ApprovedStepIID}));
}

TEST(TVelmDataView, ApprovalStateFollowsTheStep) {
    struct TCase {
        const char* name;
        TGUID step;
        int code;
        bool finished;
        bool approved;
        bool inProgress;
    };
    // The step alone decides the state: GUID_NULL means not started, the two reserved steps mean
    // finished, and A, being none of these, counts as in progress. A rejected process is finished
    // without being approved.
    const TCase cases[] = {{"not started", GUID_NULL, 0, false, false, false},
                           {"at a step", A, 1, false, false, true},
                           {"approved", ApprovedStepIID, 2, true, true, false},
                           {"rejected", RejectedStepIID, 3, true, false, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TVelmDataView::ApprovalProcess p;
        p.StepIID = c.step;
        EXPECT_EQ(ApprovalProcessStatusCode(p), c.code);
        // The record's text is compared with that of the bare step, so the wording itself is not
        // fixed by this test.
        EXPECT_EQ(ApprovalProcessStatusText(p), ApprovalStatusText(c.step));
        EXPECT_EQ(ApprovalProcessIsFinished(p), c.finished);
        EXPECT_EQ(ApprovalProcessIsApproved(p), c.approved);
        EXPECT_EQ(ApprovalProcessIsInProgress(p), c.inProgress);
    }
}

TEST(TVelmDataView, VoucherStatusNames) {
    // Codes -2, -5 and -6 share one name, while -3 and -4 have names of their own. 7, 2 and -7
    // have none and must give an empty text.
    const std::pair<int, const char16_t*> names[] = {
        {0, u"过账"},       {1, u"复核"},       {-1, u"草稿"}, {-2, u"作废"}, {-5, u"作废"}, {-6, u"作废"},
        {-3, u"红票(Src)"}, {-4, u"红票(Des)"}, {7, u""},      {2, u""},      {-7, u""}};
    for (const auto& [status, name] : names)
        EXPECT_EQ(VoucherStatusName(status), QString::fromUtf16(name)) << status;
}

TEST(TVelmDataView, NewHeadersStartPostedAndNow) {
    // Starts from a header full of old values, so that the checks tell the fields the init resets
    // from those it keeps: IID stays A, while Status, texts and dates are replaced.
    TVelmDataView::VoucherPrem v{A, -1, u"c"_qs, u"SN"_qs, T1, T1, T1};
    // Taken before the init, so that the new times can be checked as not earlier than this without
    // knowing the exact moment.
    const TDateTime before = Now();
    VoucherPremInit(v);
    EXPECT_EQ(v.IID, A);
    EXPECT_EQ(v.Status, 0);
    EXPECT_TRUE(v.Comments.isEmpty());
    EXPECT_TRUE(v.SN.isEmpty());
    // Compared with the day of the header's own time and not with a second reading of the clock,
    // which could already fall on the next day around midnight.
    EXPECT_EQ(v.VrDate, DateOf(v.EstablishTime));
    EXPECT_GE(v.EstablishTime, before);
    EXPECT_EQ(v.ModifiedTime, v.EstablishTime);

    // The init must leave the folder, the Internal mark and the frequency alone, so they start
    // with values other than the defaults: B, true and 9.
    TVelmDataView::PathBaseElementPrem p{A, B, -1, u"c"_qs, T1, T1, true, 9};
    PathBaseElementPremInit(p);
    EXPECT_EQ(p.PathIID, B);
    EXPECT_EQ(p.Status, 0);
    EXPECT_TRUE(p.Comments.isEmpty());
    EXPECT_GE(p.ModifiedTime, before);
    EXPECT_TRUE(p.Internal);
    EXPECT_EQ(p.Frequency, 9);

    TVelmDataView::BaseElementPrem b{A, -1, u"c"_qs, T1, T1, true, 9};
    BaseElementPremInit(b);
    EXPECT_EQ(b.Status, 0);
    EXPECT_GE(b.EstablishTime, before);
    EXPECT_EQ(b.Frequency, 9);
}

TEST(TVelmDataView, CompanyXmlRoundTripsItsTextFields) {
    // The quotes, ampersand and angle brackets in the name have a meaning in XML, so they survive
    // the round trip only if they are escaped on writing and restored on reading.
    TVelmDataView::MyComany company{A,          u"华\"东\" & <汽配>"_qs,
                                    u"001"_qs,  u"上海"_qs,
                                    u"021"_qs,  u"200000"_qs,
                                    u"022"_qs,  u"w"_qs,
                                    u"华东"_qs, u"口号"_qs,
                                    u"QUJD"_qs, u"TJPEGImage"_qs};
    const QString xml = MyComanyToXml(company);
    EXPECT_TRUE(xml.startsWith(u"<Company CompanyName="_qs));
    // QUJD is the image data set above; the XML must not carry it.
    EXPECT_FALSE(xml.contains(u"QUJD"_qs));

    TVelmDataView::MyComany read;
    EXPECT_EQ(MyComanyReadXml(read, xml), 0);
    // The book's IID and the two image fields do not travel in the XML, so they are cleared in the
    // expected record. Comparing whole records then covers the remaining fields at once.
    TVelmDataView::MyComany expected = company;
    expected.AccountBookIID = GUID_NULL;
    expected.ImgB64Data.clear();
    expected.ImgClassName.clear();
    EXPECT_EQ(read, expected);
}

TEST(TVelmDataView, CompanyTextThatIsNoXmlIsReadInTheTaggedForm) {
    TVelmDataView::MyComany company;
    company.Web = u"kept"_qs;
    company.Zip = u"old"_qs;
    // Several elements side by side without a common root are not well-formed XML, which leads to
    // the tagged reading. Zip is taken from the __MailCode tag and replaces its old value, while
    // Web, which the text does not mention, keeps its own.
    MyComanyReadXml(company, u"<__CompanyName>甲公司</__CompanyName><__Address>路1号</__Address>"
                             u"<__MailCode>100000</__MailCode>"_qs);
    EXPECT_EQ(company.CompanyName, u"甲公司"_qs);
    EXPECT_EQ(company.Address, u"路1号"_qs);
    EXPECT_EQ(company.Zip, u"100000"_qs);
    EXPECT_TRUE(company.Phone.isEmpty());
    EXPECT_EQ(company.Web, u"kept"_qs);

    // XML without attributes empties the fields; its tags are not looked at.
    MyComanyReadXml(company, u"<Company><__CompanyName>乙</__CompanyName></Company>"_qs);
    // CompanyName and Web both held text before this call. XML therefore resets fields whose
    // attributes are absent, where the tagged form above left Web as it was.
    EXPECT_TRUE(company.CompanyName.isEmpty());
    EXPECT_TRUE(company.Web.isEmpty());
}

TEST(TVelmDataView, CompanyDisplayNameAddsTheCodeWhenThereIsOne) {
    TVelmDataView::MyComany company;
    company.CompanyName = u"甲公司"_qs;
    // Without a code the colon is left out as well.
    EXPECT_EQ(MyComanyDisplayName(company), u"甲公司"_qs);
    company.AccountBookCode = u"01"_qs;
    EXPECT_EQ(MyComanyDisplayName(company), u"甲公司:01"_qs);
}
