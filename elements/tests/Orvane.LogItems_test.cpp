// Replies, attachments and approval processes of a voucher, read from a real book file: the
// lists' statements and order, the HTML blocks with hostile user texts, the attachment links,
// and the approval's steps, state and handling button.
#include "elements/Orvane.AccountBook.LogItems.h"
#include "elements/Orvane.ApprovalProcess.h"

#include "TestVoucher.h"
#include "accountbook/Velm.AccountBook.h"
#include "core/SysUtils.h"
#include "core/Velm.Consts.h"

#include <gtest/gtest.h>

#include <map>

namespace kv::test {
namespace {

// An element known by its IID: a link man as the book finds it, or a voucher.
class TLinkMan : public TLifeObject, public virtual IElement {
public:
    TLinkMan(TGUID iid, QString name) : FIID(iid), FName(std::move(name)) {}
    TGUID IID() override { return FIID; }
    QString Caption() override { return FName; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }

private:
    TGUID FIID;
    QString FName;
};

// Finds link men in a map instead of the database. An IID that is not in the map gives null, which
// is how the approval test gets a notified person the book does not know.
class TLinkManBook : public TVoucherBook {
public:
    // The key must be the element's own IID, as the lookup does not compare it with what the
    // element reports.
    std::map<TGUID, Ref<IInterface>> LinkMen;
    Ref<IInterface> QueryLinkManElement(const TGUID& IID) override {
        const auto it = LinkMen.find(IID);
        return it == LinkMen.end() ? Ref<IInterface>() : it->second;
    }
};

class TLinkManAccount : public TFakeAccount {
public:
    using TFakeAccount::TFakeAccount;
    // Set by a test to change who is logged in as a link man, without a new login.
    TGUID LinkMan;
    TGUID Get_LinkManIID() override { return LinkMan; }
};

// Opens the connection and the book itself, rather than through File.Open, so that it can use its
// own book and account classes.
struct TLogItemsTest : ::testing::Test {
    // Must come first: the connection below takes its file name while the members are being
    // initialised.
    TVoucherFile File;
    Ref<TBookConn> Conn = MakeRef<TBookConn>(File.File.FileName);
    Ref<TLinkManBook> Book = MakeRef<TLinkManBook>();
    Ref<TLinkManAccount> User = MakeRef<TLinkManAccount>(u"张三"_qs, QString());
    // No voucher row is written under this IID. Replies, attachments and approvals are tied to it
    // by their VIID column alone.
    const TGUID Voucher = CreateRandomGUID();

    TLogItemsTest() {
        Book->Model = MakeRef<TTestModel>();
        Book->Init_DataConn(Conn.get(), nullptr);
        Book->LoginAs(User);
        // Both registrations act on the whole process, so the destructor empties the slots for the
        // tests that follow.
        RegisterLogItems();
        RegisterApprovalProcess();
    }
    ~TLogItemsTest() override { AccountBookSlots() = {}; }

    QString G(const TGUID& iid) { return Conn->Get_SqlMaker()->GUIDToSql(iid); }
    QString T(int day, int hour) { return Conn->Get_SqlMaker()->DateTimeToSql(EncodeDateTime(2015, 7, day, hour, 0, 0, 0)); }
    QString S(const QString& text) { return Conn->Get_SqlMaker()->StrToSql(text); }
    // Prints the statement when it fails. The ASSERT ends this helper only, so the test goes on
    // and its later checks may fail as a result.
    void Run(const QString& sql) { ASSERT_EQ(Conn->ExecuteBatchSql(sql), S_OK) << sql.toStdString(); }

    // The hour is always 9, so the day alone decides the order. The table name is put in as it
    // stands, and each other value is first made a literal by the SQL maker, which lets a test
    // pass quotes and tags.
    void AddReply(const QString& table, const QString& user, const QString& title, const QString& html, int day) {
        Run(Format(u"insert into %0:s (IID,VIID,UserName,EstablishTime,Title,InfoHtml) values (%1:s,%2:s,%3:s,%4:s,%5:s,%6:s);",
                   {table, G(CreateRandomGUID()), G(Voucher), S(user), T(day, 9), S(title), S(html)}));
    }
    void AddAttachment(const QString& user, const QString& xml, int day) {
        Run(Format(u"insert into LAttachmentLog (IID,VIID,UserName,EstablishTime,AttachmentXML) values (%0:s,%1:s,%2:s,%3:s,%4:s);",
                   {G(CreateRandomGUID()), G(Voucher), S(user), T(day, 9), S(xml)}));
    }
    // The lists need nothing of the voucher but its IID, so a bare element will do.
    Ref<TLinkMan> VoucherElement() { return MakeRef<TLinkMan>(Voucher, u"入库单"_qs); }
};

TEST_F(TLogItemsTest, RepliesOfOneVoucherComeFromTheirOwnTableOldestFirstAndShowNewestFirst) {
    // Dated the 2nd, while the next reply is of the 1st: newest first must put 李四 before 王五.
    AddReply(u"LVReplyLog"_qs, u"李四"_qs, u"已到货"_qs, u"<b>好</b>"_qs, 2);
    AddReply(u"LVReplyLog"_qs, u"王五"_qs, u"已付款"_qs, u"款已付"_qs, 1);
    // Same voucher, other table. The counts of 2 and 1 below show that neither list takes in the
    // other's rows.
    AddReply(u"LReqReplyLog"_qs, u"赵六"_qs, u"请批复"_qs, u"请示"_qs, 3);

    const Ref<IReplyLogItems> replies = Book->GetVReplyLogs(VoucherElement().get());
    ASSERT_TRUE(replies);
    EXPECT_EQ(replies->Get_Elements()->Count(), 2);
    const QString html = replies->InnerHtml();
    EXPECT_TRUE(html.startsWith(u"<br>"_qs));
    // indexOf gives -1 for a name that is missing, so this comparison needs the checks for 李四
    // below to mean something.
    EXPECT_LT(html.indexOf(u"李四"_qs), html.indexOf(u"王五"_qs)) << "the newest reply first";
    EXPECT_TRUE(html.contains(u"<strong>李四:</strong> 已到货"_qs));
    EXPECT_TRUE(html.contains(u"<b>好</b>"_qs)) << "a reply's HTML is kept as it is";
    EXPECT_TRUE(html.contains(u"background: #bbb"_qs));

    const Ref<IReplyLogItems> requests = Book->GetReqReplyLogs(VoucherElement().get());
    ASSERT_TRUE(requests);
    ASSERT_EQ(requests->Get_Elements()->Count(), 1);
    EXPECT_EQ(Supports<ILogItem>(requests->Get_Elements()->Get(0))->Get_UserName(), u"赵六"_qs);

    TReqReplyCollection list;
    list.Set_AccountBook(Book.get());
    list.FRequestIID = Voucher;
    EXPECT_EQ(list.ElementType(), u"批复"_qs);
    TAttachmentCollection attachments;
    EXPECT_EQ(attachments.ElementType(), u"附件"_qs);

    // A voucher without replies still gets a list, an empty one, so a caller can ask for its count
    // without testing for null first.
    const Ref<IReplyLogItems> none = Book->GetVReplyLogs(MakeRef<TLinkMan>(CreateRandomGUID(), u"别的"_qs).get());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Get_Elements()->Count(), 0);
}

TEST_F(TLogItemsTest, UserTextsAreEscapedAndEveryAttachedFileGetsItsLink) {
    // Holds a quote and a bracket that would end an attribute, a script element, and a ready-made
    // &amp; that must come out as &amp;amp;: text that looks escaped is escaped once more.
    const QString hostile = u"王\"><script>alert(1)</script>&amp;"_qs;
    // The hostile text goes into the name and the title. The body stays plain, because a reply's
    // body is HTML and is shown unescaped.
    AddReply(u"LVReplyLog"_qs, hostile, hostile, u"正文"_qs, 1);
    // The XML reader turns the second name's entities back into a"><b>.jpg, so the link has to
    // escape them again. The first name contains the bar that also separates the two parts of the
    // link's address.
    AddAttachment(hostile,
                  u"<Files><Row FileName=\"报价|单.xls\" SrvFileName=\"{A}.xls\"/>"
                  u"<Row FileName=\"a&quot;&gt;&lt;b&gt;.jpg\" SrvFileName=\"{B}.jpg\"/></Files>"_qs,
                  2);
    // Dated last, so with the oldest first it is the second element, index 1.
    AddAttachment(u"李四"_qs, u"不是XML"_qs, 3);

    const QString replies = Book->GetVReplyLogs(VoucherElement().get())->InnerHtml();
    EXPECT_FALSE(replies.contains(u"<script>"_qs));
    EXPECT_TRUE(replies.contains(u"王&quot;&gt;&lt;script&gt;"_qs));
    EXPECT_TRUE(replies.contains(u"&amp;amp;"_qs));

    const Ref<IReplyLogItems> attachments = Book->GetAttachmentLogs(VoucherElement().get());
    // The row with unreadable XML still counts as an attachment.
    ASSERT_EQ(attachments->Get_Elements()->Count(), 2);
    const QString html = attachments->InnerHtml();
    EXPECT_FALSE(html.contains(u"<script>"_qs));
    // A fair check because the headings use strong: a b element could come only from the file
    // name.
    EXPECT_FALSE(html.contains(u"<b>"_qs));
    EXPECT_TRUE(html.contains(u"<strong>李四:</strong> 发送附件"_qs));
    EXPECT_TRUE(html.contains(u"background: #C1CC9D"_qs));
    // The address is the server's file name, a bar, then the user's file name. A bar inside the
    // user's name therefore comes after the separating one.
    EXPECT_TRUE(html.contains(u"<br><A title=\"报价|单.xls\" href=\"edown:{A}.xls|报价|单.xls\">报价|单.xls</A>"_qs));
    EXPECT_TRUE(html.contains(u"href=\"edown:{B}.jpg|a&quot;&gt;&lt;b&gt;.jpg\""_qs));
    // The row that is no XML shows its heading without links.
    const auto* broken = dynamic_cast<TAttachmentLog*>(attachments->Get_Elements()->Get(1).get());
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->LinksHtml(), QString());
}

TEST_F(TLogItemsTest, AnApprovalTellsItsStateStepsAndWhoMayHandleIt) {
    const TGUID a = CreateRandomGUID(), b = CreateRandomGUID(), c = CreateRandomGUID();
    // gone is notified below but never entered in LinkMen.
    const TGUID manA = CreateRandomGUID(), manB = CreateRandomGUID(), gone = CreateRandomGUID();
    // The book's name differs from the flow's 老甲, which shows where each text comes from: the path
    // uses the names stored in the flow, the notified people are named by the book.
    Book->LinkMen[manA] = MakeRef<TLinkMan>(manA, u"甲<i>"_qs);
    Book->LinkMen[manB] = MakeRef<TLinkMan>(manB, u"乙"_qs);
    // The placeholders are numbered so that %4 can serve twice: manB handles both the second and
    // the third step.
    const QString flow = Format(u"<Flow><Step IID=\"%0:s\" Index=\"1\" LinkManIID=\"%3:s\" LinkManName=\"老甲\"/>"
                                u"<Step IID=\"%1:s\" Index=\"2\" LinkManIID=\"%4:s\" LinkManName=\"老乙\"/>"
                                u"<Step IID=\"%2:s\" Index=\"3\" LinkManIID=\"%4:s\" LinkManName=\"老丙\"/></Flow>",
                                {a.ToString(), b.ToString(), c.ToString(), manA.ToString(), manB.ToString()});
    const QString notify = Format(u"<N><IIDList><Row IID=\"%0:s\"/><Row IID=\"%1:s\"/></IIDList></N>",
                                  {manA.ToString(), gone.ToString()});
    // An empty text means that the status text is not checked; a null prior or next means that
    // there must be no such step.
    struct TCase {
        const char* name;
        TGUID step;
        int code;
        QString text;
        QString html;
        QString path;
        const char* prior;
        const char* next;
    };
    // Code 1 is in progress, 2 approved and 3 rejected. A step IID found nowhere in the flow keeps
    // code 1 and its HTML, while the text becomes 无效, no step is coloured and there are no
    // neighbours.
    const TCase cases[] = {
        {"second step", b, 1, u"进行中 老乙"_qs, u"审批进行中"_qs,
         u"老甲-><span style=\"color:#008080\">老乙</span>->老丙"_qs, "老甲", "老丙"},
        {"first step", a, 1, u"进行中 老甲"_qs, u"审批进行中"_qs,
         u"<span style=\"color:#008080\">老甲</span>->老乙->老丙"_qs, nullptr, "老乙"},
        {"no step matches", CreateRandomGUID(), 1, u"无效"_qs, u"审批进行中"_qs, u"老甲->老乙->老丙"_qs, nullptr, nullptr},
        {"approved", ApprovedStepIID, 2, {}, u"<span Style=\"color: #008000;\">审批通过</span>"_qs,
         u"老甲->老乙->老丙"_qs, nullptr, nullptr},
        {"rejected", RejectedStepIID, 3, {}, u"<span Style=\"color: #FF0000;\">审批否决</span>"_qs,
         u"老甲->老乙->老丙"_qs, nullptr, nullptr},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The approval is looked up by voucher, and every case uses the same one, so the previous
        // case's row has to go.
        Run(u"delete from CFlow;"_qs);
        // Runs from the 1st at 8:00 to the 3rd at 8:00, exactly 48 hours, which a finished
        // approval must report as 2 天.
        Run(Format(u"insert into CFlow (VIID,EstablishTime,ModifiedTime,UserName,FLowXML,NotifyXML,StepIID) "
                   u"values (%0:s,%1:s,%2:s,%3:s,%4:s,%5:s,%6:s);",
                   {G(Voucher), T(1, 8), T(3, 8), S(u"张三"_qs), S(flow), S(notify), G(row.step)}));
        const Ref<IApprovalProcess> process = Book->GetApprovalProcess(Voucher);
        ASSERT_TRUE(process);
        EXPECT_EQ(process->Get_StatusCode(), row.code);
        if (!row.text.isEmpty()) {
            EXPECT_EQ(process->Get_StatusText(), row.text);
        }
        EXPECT_EQ(process->Get_StatusHtml(), row.html);
        EXPECT_EQ(process->Get_FlowList()->Count(), 3);
        const Ref<IFlowRow> prior = process->Get_PriorFlowRow();
        const Ref<IFlowRow> next = process->Get_NextFlowRow();
        // A missing row becomes an empty name on both sides; QString treats a null and an empty
        // string as equal.
        EXPECT_EQ(prior ? prior->Get_LinkManName() : QString(), QString::fromUtf8(row.prior ? row.prior : ""));
        EXPECT_EQ(next ? next->Get_LinkManName() : QString(), QString::fromUtf8(row.next ? row.next : ""));
        const QString html = process->InnerHtml();
        EXPECT_TRUE(html.contains(row.path)) << html.toStdString();
        // The notified link man the book knows, escaped; the unknown one is left out.
        EXPECT_TRUE(html.contains(u"&nbsp&nbsp&nbsp<span><i>甲&lt;i&gt;</i></span>"_qs)) << html.toStdString();
        // Two people are in the XML, but the unknown one is dropped from the list itself and not
        // just from the HTML.
        EXPECT_EQ(process->Get_NotifyList()->Count(), 1);
        if (row.code >= 2) {
            EXPECT_TRUE(html.contains(u"审批耗时:2 天"_qs)) << "measured to the end of the approval";
        }
    }

    // The handling button only for the user whose link man has an open task.
    Run(u"delete from CFlow;"_qs);
    // Step b belongs to manB, and the columns for the times and the notified people are left
    // empty.
    Run(Format(u"insert into CFlow (VIID,FLowXML,StepIID) values (%0:s,%1:s,%2:s);", {G(Voucher), S(flow), G(b)}));
    // The task is already completed, so it must not bring up the button although its link man is
    // the one logged in.
    Run(Format(u"insert into LFlowLog (VIID,LinkManIID,Completed,DoStatus) values (%0:s,%1:s,%2:s,0);",
               {G(Voucher), G(manB), Conn->Get_SqlMaker()->BoolToSql(true)}));
    User->LinkMan = manB;
    // The process is fetched anew for each check, since the tasks and the logged-in link man
    // change in between.
    EXPECT_EQ(Book->GetApprovalProcess(Voucher)->Get_StatusHtml(), u"审批进行中"_qs) << "a completed task";
    // The completed task stays in the table. One open task beside it is enough for the button.
    Run(Format(u"insert into LFlowLog (VIID,LinkManIID,Completed,DoStatus) values (%0:s,%1:s,%2:s,0);",
               {G(Voucher), G(manB), Conn->Get_SqlMaker()->BoolToSql(false)}));
    EXPECT_TRUE(Book->GetApprovalProcess(Voucher)->Get_StatusHtml().contains(u"审批处理..."_qs));
    EXPECT_TRUE(Book->GetApprovalProcess(Voucher)->Get_StatusHtml().contains(u"handlereq"_qs));
    // No task row was written for manA, so the open task of manB must not count for him.
    User->LinkMan = manA;
    EXPECT_EQ(Book->GetApprovalProcess(Voucher)->Get_StatusHtml(), u"审批进行中"_qs) << "another link man";

    EXPECT_FALSE(Book->GetApprovalProcess(CreateRandomGUID())) << "no CFlow row";
}

} // namespace
} // namespace kv::test
