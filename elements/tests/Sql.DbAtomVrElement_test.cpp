// The voucher's commands on a real book file: each command's one batch and the rows it
// leaves; the refusals by status, command and right with their exact texts; silence and "No";
// the batch recheck; a post whose last statement fails; a second writer's change; an edit and
// an old copy saved after another user changed, posted or deleted the voucher; a failed save
// given up; a save and a post whose answer is lost; the views told after success.
#include "elements/Sql.DbAtomVrElement.h"

#include "TestLosingConn.h"
#include "TestVoucher.h"

#include <QAction>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

const QString SN = u"201507-001"_qs;

class TVoucherTest : public testing::Test {
protected:
    TVoucherTest() { TestApp(); }

    TVoucherFile File;
    TVoucherFile::TOpened A = File.Open();
    TScriptedUIService UI;

    // The voucher row's status in the book.
    int StatusOf(const TGUID& IID) {
        return A.Conn->Value(Format(u"select Status From V_InStoreRoom Where IID=%s;", {G(IID)})).ToInt();
    }
    TDateTime ModifiedOf(const TGUID& IID) {
        return A.Conn->Value(Format(u"select ModifiedTime From V_InStoreRoom Where IID=%s;", {G(IID)}))
            .ToDateTime();
    }
    // The boxes shown, without the edit dialogs.
    QStringList ShownTexts() {
        QStringList texts;
        for (const TScriptedUIService::TShown& s : UI.Shown)
            // Up to the details of a failure (the raw text with the statement).
            if (s.Kind != TUIKind::Dialog) texts << s.Caption + u" | "_qs + s.Text.section(u"\n详情: "_qs, 0, 0);
        return texts;
    }
};

// Counts the reloads of an HTML page showing an element and keeps the text it was given.
class TFakeHtmlView : public TLifeObject, public virtual IHtmlView {
public:
    int Reloads = 0;
    QStringList Loaded;
    void RefreshUI() override {}
    void ReLoadNavtive() override { ++Reloads; }
    int LoadInnerHtml(const QString& InnerHtml) override {
        Loaded << InnerHtml;
        return 0;
    }
};

} // namespace

TEST_F(TVoucherTest, CommandsWriteOneBatchEachAndLeaveTheirRows) {
    // A new voucher, saved as a draft by its editing context.
    const Ref<TTestInStore> fresh = MakeRef<TTestInStore>();
    fresh->Set_AccountBook(A.Book.get());
    const Ref<TCommentsContext> draft = MakeRef<TCommentsContext>();
    draft->Comments = u"新单"_qs;
    draft->Status = -1;
    fresh->Context = draft;
    fresh->Clear();
    fresh->PremDetail.SN = SN;
    AcceptDialog(UI);
    ASSERT_EQ(fresh->NewOne(), S_OK);
    const TGUID iid = fresh->IID();
    ASSERT_NE(iid, GUID_NULL);
    const QString log = u"VIID="_qs + G(iid);
    EXPECT_EQ(
        A.Conn->Count(u"V_InStoreRoom"_qs, Format(u"IID=%s and Status=-1 and Comments='新单'", {G(iid)})), 1);
    EXPECT_EQ(A.Conn->Count(u"LNewLog"_qs, log + u" and UserName='张三' and UserIID="_qs + G(A.User->IID())),
              1);

    // Another user edits it: the creation log then names the last user who saved it.
    TVoucherFile::TOpened b = File.Open(u"李四"_qs);
    const Ref<TTestInStore> v = ReadInStore(b.Book.get(), iid);
    const Ref<TCommentsContext> edit = MakeRef<TCommentsContext>();
    edit->Comments = u"李四改"_qs;
    v->Context = edit;
    AcceptDialog(UI);
    ASSERT_EQ(v->Edit(), S_OK);
    EXPECT_EQ(A.Conn->Count(u"LNewLog"_qs, log), 1);
    EXPECT_EQ(A.Conn->Count(u"LNewLog"_qs, log + u" and UserName='李四' and UserIID="_qs + G(b.User->IID())),
              1);
    EXPECT_EQ(v->GetComments(), u"李四改"_qs);
    EXPECT_EQ(v->GetModifiedTime(), ModifiedOf(iid)); // read back after the save

    // Post, recheck, withdraw and void, each confirmed and each one batch.
    for (int i = 0; i < 4; ++i)
        UI.AnswerQuestion(true);
    b.Conn->Batches.clear();
    ASSERT_EQ(v->Post(false), S_OK);
    EXPECT_EQ(v->GetVrStatus(), 0);
    EXPECT_EQ(StatusOf(iid), 0);
    ASSERT_EQ(v->Recheck(false), S_OK);
    EXPECT_EQ(v->GetVrStatus(), 1);
    EXPECT_EQ(
        A.Conn->Count(u"LRecheckLog"_qs, log + u" and UserName='李四' and UserIID="_qs + G(b.User->IID())),
        1);
    ASSERT_EQ(v->Uncheck(false), S_OK);
    EXPECT_EQ(v->GetVrStatus(), 0);
    EXPECT_EQ(A.Conn->Count(u"LRecheckLog"_qs, log), 0);
    ASSERT_EQ(v->invalid(false), S_OK);
    EXPECT_EQ(v->GetVrStatus(), -5);
    EXPECT_EQ(StatusOf(iid), -5);
    EXPECT_EQ(A.Conn->Count(u"LInvalidLog"_qs, log + u" and UserName='李四'"_qs), 1);

    ASSERT_EQ(b.Conn->Batches.size(), 4);
    const QString key = Format(u"IID=%s;", {G(iid)});
    EXPECT_EQ(b.Conn->Batches[1],
              JoinSqls({u"update V_InStoreRoom set Status=1,ModifiedTime=now() where "_qs + key,
                        Format(u"insert into LRecheckLog(VIID,UserName,UserIID) values (%s,'李四',%s);",
                               {G(iid), G(b.User->IID())})}));
    EXPECT_EQ(b.Conn->Batches[2],
              JoinSqls({u"update V_InStoreRoom set Status=0,ModifiedTime=now() where "_qs + key,
                        u"Delete From LRecheckLog where VIID="_qs + G(iid) + u";"_qs}));
    EXPECT_EQ(b.Conn->Batches[3],
              JoinSqls({u"update V_InStoreRoom set Status=-5,ModifiedTime=now() where "_qs + key,
                        Format(u"insert into LInValidLog(VIID,UserName,UserIID) values (%s,'李四',%s);",
                               {G(iid), G(b.User->IID())})}));
    EXPECT_EQ(ShownTexts(), (QStringList{u"确认入库单过账 | 确认要过账入201507-001\r\n"_qs,
                                         u"确认入库单复核 | 确认要复核入201507-001\r\n"_qs,
                                         u"确认入库单反核 | 确认要反核入201507-001\r\n"_qs,
                                         u"确认入库单作废 | 确认要作废入201507-001\r\n"_qs}));
}

namespace {

enum class TCmd { Edit, Post, Invalid, Recheck, Uncheck };

HRESULT RunCmd(TTestInStore& V, TCmd Cmd) {
    switch (Cmd) {
    case TCmd::Edit:
        return V.Edit();
    case TCmd::Post:
        return V.Post(false);
    case TCmd::Invalid:
        return V.invalid(false);
    case TCmd::Recheck:
        return V.Recheck(false);
    case TCmd::Uncheck:
        return V.Uncheck(false);
    }
    return S_OK;
}

const TGUID ClosedPeriod = TGUID::FromLiteral("{0000000A-0000-0000-0000-000000000001}");

struct TRefusalCase {
    const char* Name;
    int (*Mask)(int);
    int Status;
    TCmd Cmd;
    QString Caption;
    QString Text;
    int32_t Rights = 0x3F; // bit 1 new, 2 edit, 3 void, 4 recheck, 5 withdraw
    TGUID Period = GUID_NULL;
    bool Broken = false;
};

} // namespace

TEST_F(TVoucherTest, RefusalsByStatusCommandAndRightNameTheVoucherAndWriteNothing) {
    const QString edit = u"编辑中断"_qs, post = u"过账中断"_qs, inv = u"作废中断"_qs, re = u"复核中断"_qs,
                  un = u"反核中断"_qs;
    const TRefusalCase cases[] = {
        {"posted stock voucher is not edited", StockAbleSetOfStatus, 0, TCmd::Edit, edit,
         u"该单据入201507-001已经过账,不能进行编辑操作"_qs},
        {"posted voucher is not posted again", AbleSetOfStatus, 0, TCmd::Post, post,
         u"入201507-001已经过账了,不能进行过账操作!"_qs},
        {"rechecked voucher is not edited", AbleSetOfStatus, 1, TCmd::Edit, edit,
         u"该单据入201507-001已经复核,不能进行编辑操作"_qs},
        {"rechecked voucher is not voided, by number", StockAbleSetOfStatus, 1, TCmd::Invalid, inv,
         u"201507-001已经复核了,不能进行作废操作!"_qs},
        {"draft is not rechecked", StockAbleSetOfStatus, -1, TCmd::Recheck, re,
         u"201507-001尚未过账,不能进行复核操作!"_qs},
        {"posted voucher has no recheck to withdraw", StockAbleSetOfStatus, 0, TCmd::Uncheck, un,
         u"201507-001尚未复核,不能进行反核操作!"_qs},
        {"money draft is not voided", MoneyAbleSetOfStatus, -1, TCmd::Invalid, inv,
         u"该单据入201507-001不能进行作废操作!"_qs},
        {"money draft is not edited", MoneyAbleSetOfStatus, -1, TCmd::Edit, edit,
         u"该单据入201507-001不能进行编辑操作"_qs},
        {"red source is not voided", StockAbleSetOfStatus, -3, TCmd::Invalid, inv,
         u"201507-001已经冲红,,不能进行作废操作"_qs},
        {"red reversal is not edited", StockAbleSetOfStatus, -4, TCmd::Edit, edit,
         u"该单据入201507-001已经冲红票,不能进行编辑操作"_qs},
        {"voided voucher is not voided twice", StockAbleSetOfStatus, -5, TCmd::Invalid, inv,
         u"201507-001已经作废了,不能进行二次作废操作!"_qs},
        {"voided voucher is not posted", StockAbleSetOfStatus, -2, TCmd::Post, post,
         u"入201507-001已经作废了,不能进行过账操作!"_qs},
        {"voided voucher is not rechecked", StockAbleSetOfStatus, -6, TCmd::Recheck, re,
         u"该单据入201507-001不能进行复核操作!"_qs},
        {"unknown status allows nothing", StockAbleSetOfStatus, 5, TCmd::Uncheck, un,
         u"该单据入201507-001不能进行反核操作!"_qs},
        {"no edit right", StockAbleSetOfStatus, -1, TCmd::Edit, edit, u"无权限对入库单进行编辑操作"_qs,
         0x3F & ~4},
        {"post needs the new or the edit right", StockAbleSetOfStatus, -1, TCmd::Post, post,
         u"无权限对入库单进行过账操作"_qs, 0x3F & ~(2 | 4)},
        {"the right is asked before the status", StockAbleSetOfStatus, 1, TCmd::Invalid, inv,
         u"无权限对入库单进行作废操作!"_qs, 0x3F & ~8},
        {"no recheck right", StockAbleSetOfStatus, 0, TCmd::Recheck, re, u"无权限对入库单进行复核操作"_qs,
         0x3F & ~16},
        {"no withdraw right", StockAbleSetOfStatus, 1, TCmd::Uncheck, un, u"无权限对入库单进行反核操作"_qs,
         0x3F & ~32},
        {"closed period refuses void", StockAbleSetOfStatus, 0, TCmd::Invalid, inv,
         u"该单据已经结帐,不能作废"_qs, 0x3F, ClosedPeriod},
        {"closed period refuses recheck", StockAbleSetOfStatus, 0, TCmd::Recheck, re,
         u"该单据已经结帐,不能复核"_qs, 0x3F, ClosedPeriod},
        {"closed period refuses withdraw", StockAbleSetOfStatus, 1, TCmd::Uncheck, un,
         u"该单据已经结帐,不能反核"_qs, 0x3F, ClosedPeriod},
        {"broken link refuses edit", StockAbleSetOfStatus, -1, TCmd::Edit, edit,
         u"账套连接失败,无法对入201507-001进行编辑操作"_qs, 0x3F, GUID_NULL, true},
        {"broken link refuses recheck", StockAbleSetOfStatus, 0, TCmd::Recheck, re,
         u"账套连接失败,无法对入201507-001进行复核操作!"_qs, 0x3F, GUID_NULL, true},
    };
    for (const TRefusalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TGUID iid = AddInStore(*A.Conn, SN, c.Status, c.Period);
        const Ref<TTestInStore> v = ReadInStore(A.Book.get(), iid);
        v->Mask = c.Mask;
        v->Context = MakeRef<TCommentsContext>();
        A.User->Grant(InStoreTypeIID, c.Rights);
        A.Conn->Broken = c.Broken;
        A.Conn->Batches.clear();
        UI.Shown.clear();

        EXPECT_EQ(RunCmd(*v, c.Cmd), E_FAIL);
        EXPECT_EQ(ShownTexts(), QStringList{c.Caption + u" | "_qs + c.Text});
        EXPECT_TRUE(A.Conn->Batches.isEmpty());
        EXPECT_EQ(v->GetVrStatus(), c.Status);
        A.Conn->Broken = false;
        EXPECT_EQ(StatusOf(iid), c.Status);
        RemoveInStore(*A.Conn, iid);
    }
}

TEST_F(TVoucherTest, PostedVoucherOfTheDefaultSetIsEditedAlsoWhenItsPeriodIsClosed) {
    const TGUID iid = AddInStore(*A.Conn, SN, 0, ClosedPeriod);
    const Ref<TTestInStore> v = ReadInStore(A.Book.get(), iid);
    v->Mask = AbleSetOfStatus;
    v->Context = MakeRef<TCommentsContext>();
    AcceptDialog(UI);
    EXPECT_EQ(v->Edit(), S_OK);
    EXPECT_EQ(
        A.Conn->Count(u"V_InStoreRoom"_qs, Format(u"IID=%s and Comments='改过' and Status=0", {G(iid)})), 1);
    EXPECT_TRUE(ShownTexts().isEmpty());
}

TEST_F(TVoucherTest, FreshVoucherAllowsNothingAndEditAsksForItsContextFirst) {
    const Ref<TTestInStore> v = MakeRef<TTestInStore>();
    v->Set_AccountBook(A.Book.get());
    EXPECT_EQ(v->Get_ActionMask(), 0);
    EXPECT_EQ(v->Edit(), E_FAIL);
    v->Context = MakeRef<TCommentsContext>();
    EXPECT_EQ(v->Edit(), E_FAIL);
    EXPECT_EQ(v->invalid(false), E_FAIL);
    EXPECT_EQ(ShownTexts(), (QStringList{u"编辑中断 |  TTestInStore 未实现UI接口,无法进行编辑操作"_qs,
                                         u"编辑中断 | 索引ID为空,无法进行编辑操作"_qs,
                                         u"作废中断 | 索引ID为空,无法进行作废操作!"_qs}));

    // NewOne without an editing context stops before anything else.
    v->Context.reset();
    UI.Shown.clear();
    EXPECT_EQ(v->NewOne(), S_FALSE);
    EXPECT_EQ(ShownTexts(), QStringList{u"新建终止 | 未实现 TTestInStore UI接口,无法进行单据新建操作"_qs});
}

TEST_F(TVoucherTest, SilentRefusalShowsNothingAndNoWritesNothing) {
    const Ref<TTestInStore> draft = ReadInStore(A.Book.get(), AddInStore(*A.Conn, SN, -1));
    EXPECT_EQ(draft->Recheck(true), E_FAIL);
    EXPECT_TRUE(UI.Shown.isEmpty());

    const TGUID iid = AddInStore(*A.Conn, u"201507-002"_qs, 0);
    const Ref<TTestInStore> posted = ReadInStore(A.Book.get(), iid);
    A.Conn->Batches.clear();
    UI.AnswerQuestion(false);
    EXPECT_EQ(posted->invalid(false), S_FALSE);
    EXPECT_EQ(ShownTexts(), QStringList{u"确认入库单作废 | 确认要作废入201507-002\r\n"_qs});
    EXPECT_TRUE(A.Conn->Batches.isEmpty());
    EXPECT_EQ(posted->GetVrStatus(), 0);
    EXPECT_EQ(StatusOf(iid), 0);
}

TEST_F(TVoucherTest, BatchRecheckAsksOnceAndRechecksSilently) {
    const Ref<TTestInStore> first = ReadInStore(A.Book.get(), AddInStore(*A.Conn, SN, 0));
    const Ref<TTestInStore> second = ReadInStore(A.Book.get(), AddInStore(*A.Conn, u"201507-002"_qs, 0));
    const Ref<TTestInStore> draft = ReadInStore(A.Book.get(), AddInStore(*A.Conn, u"201507-003"_qs, -1));

    // Only a voucher that may be rechecked now answers IRecheckAble.
    EXPECT_TRUE(Supports<IRecheckAble>(first));
    EXPECT_FALSE(Supports<IRecheckAble>(draft));

    const Ref<IActionsTarget> table = Supports<IActionsTarget>(first);
    ASSERT_TRUE(table);
    QString title;
    int32_t catalog = 0;
    ASSERT_TRUE(table->GetCmdInfo(VrRecheckCmdIID, title, catalog));
    EXPECT_EQ(title, u"复核"_qs);
    EXPECT_EQ(catalog, 30);

    Ref<IInterface> param;
    UI.AnswerQuestion(false);
    EXPECT_FALSE(table->BeginBatch(VrRecheckCmdIID, nullptr, param));
    UI.AnswerQuestion(true);
    ASSERT_TRUE(table->BeginBatch(VrRecheckCmdIID, nullptr, param));
    QList<HRESULT> results;
    for (const Ref<TTestInStore>& v : {first, second, draft}) {
        const Ref<IActionsTarget> own = Supports<IActionsTarget>(v);
        ASSERT_TRUE(own->QueryCmdEnabled(VrRecheckCmdIID));
        results << own->ExecuteCmd(VrRecheckCmdIID, param.get(), nullptr);
    }
    EXPECT_EQ(table->EndBatch(param.get()), S_OK);
    EXPECT_EQ(results, (QList<HRESULT>{S_OK, S_OK, E_FAIL}));
    EXPECT_EQ(ShownTexts(), (QStringList{u"批量复核 | 确定批量"_qs, u"批量复核 | 确定批量"_qs}));
    EXPECT_EQ(StatusOf(first->IID()), 1);
    EXPECT_EQ(StatusOf(second->IID()), 1);
    EXPECT_EQ(StatusOf(draft->IID()), -1);

    // The same recheck through IRecheckAble of the rechecked voucher is no longer offered.
    EXPECT_FALSE(Supports<IRecheckAble>(first));
}

TEST_F(TVoucherTest, PostWhoseLastStatementFailsLeavesBookAndVoucherAsTheyWere) {
    const TGUID iid = AddInStore(*A.Conn, SN, -1);
    const Ref<TTestInStore> v = ReadInStore(A.Book.get(), iid);
    const TDateTime modified = v->GetModifiedTime();
    Script(
        File.File.FileName,
        u"CREATE TRIGGER FailNewLog BEFORE UPDATE ON LNewLog BEGIN SELECT RAISE(ABORT, 'forced'); END;"_qs);
    A.Conn->Batches.clear();

    UI.AnswerQuestion(true);
    EXPECT_EQ(v->Post(false), E_FAIL);
    ASSERT_EQ(A.Conn->Batches.size(), 1);
    EXPECT_TRUE(A.Conn->Batches[0].contains(u"update LNewlog set"_qs)); // the last statement
    EXPECT_EQ(StatusOf(iid), -1);
    EXPECT_EQ(ModifiedOf(iid), modified);
    EXPECT_EQ(A.Conn->Count(u"LNewLog"_qs, u"VIID="_qs + G(iid) + u" and UserName='制单员'"_qs), 1);
    EXPECT_EQ(v->GetVrStatus(), -1);
    EXPECT_EQ(v->GetModifiedTime(), modified);
    EXPECT_EQ(ShownTexts(), (QStringList{u"确认入库单过账 | 确认要过账入201507-001\r\n"_qs,
                                         u"过账中断 | 账套写入失败,过账未完成,未作任何改动\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs}))
        << "the refused batch is told";

    // Nothing was left behind: once the statement can run, the same voucher posts.
    Script(File.File.FileName, u"DROP TRIGGER FailNewLog;"_qs);
    UI.AnswerQuestion(true);
    EXPECT_EQ(v->Post(false), S_OK);
    EXPECT_EQ(StatusOf(iid), 0);
    EXPECT_EQ(v->GetVrStatus(), 0);
}

TEST_F(TVoucherTest, SecondWritersChangeOrDeletionRefusesTheCommandBeforeTheQuestion) {
    const TGUID changed = AddInStore(*A.Conn, SN, 0);
    const TGUID deleted = AddInStore(*A.Conn, u"201507-002"_qs, 0);
    const Ref<TTestInStore> v = ReadInStore(A.Book.get(), changed);
    const Ref<TTestInStore> w = ReadInStore(A.Book.get(), deleted);
    A.Conn->Batches.clear();

    // A second program on the file rechecks one voucher and deletes the other.
    TVoucherFile::TOpened b = File.Open(u"李四"_qs);
    UI.AnswerQuestion(true);
    ASSERT_EQ(ReadInStore(b.Book.get(), changed)->Recheck(false), S_OK);
    ASSERT_EQ(b.Conn->ExecuteBatchSql(u"delete From V_InStoreRoom where IID="_qs + G(deleted) + u";"_qs),
              S_OK);
    UI.Shown.clear();

    EXPECT_EQ(v->invalid(false), E_FAIL);
    EXPECT_EQ(w->Recheck(false), E_FAIL);
    v->Context = MakeRef<TCommentsContext>();
    v->Mask = AbleSetOfStatus;
    EXPECT_EQ(v->Edit(), E_FAIL);
    EXPECT_EQ(ShownTexts(), (QStringList{u"作废中断 | 数据已更改,请刷新单据入201507-001再尝试作废操作!"_qs,
                                         u"复核中断 | 数据已更改,请刷新单据入201507-002再尝试复核操作!"_qs,
                                         u"编辑中断 | 数据已更改,请刷新单据入201507-001再尝试编辑操作"_qs}));
    EXPECT_TRUE(A.Conn->Batches.isEmpty());
    EXPECT_EQ(StatusOf(changed), 1);
}

namespace {

const QString Meanwhile = u"保存 | 单据入201507-001 在编辑期间已被其他用户"_qs;
const QString GoBack = u"\r\n选择“否”返回编辑界面,本次的修改仍在其中。"_qs;
const QString StaysOpen = u"编辑界面保持打开,本次的修改仍在其中。"_qs;
const QString ReplaceIt = u"\r\n是否以本次的修改替换其他用户的修改?"_qs + GoBack;
const QString StoreItAgain = u"\r\n是否重新建立该单据?"_qs + GoBack;
const QString NoDraft = u"\r\n该单据已不是草稿,本次的修改不能存为草稿。"_qs + StaysOpen;
const QString NoEdit = u"\r\n该单据已不能再编辑,本次的修改不能保存。"_qs + StaysOpen;

} // namespace

// The clerk edits a draft; before his "确定" another user changes, posts or deletes it. His save
// writes nothing over that change unasked: the box says what the other user did, and he
// replaces the change, stores a deleted voucher again or goes back to the dialog with his
// input; a voucher no longer a draft is never saved as one, nor a voucher now beyond an edit.
// The row the dialog opened on stays the baseline, whatever the window reads meanwhile.
TEST_F(TVoucherTest, AnEditSavedAfterAnotherUserChangedPostedOrDeletedTheVoucherWritesNothingUnasked) {
    TVoucherFile::TOpened b = File.Open(u"李四"_qs);
    enum TOther { Changes, Posts, Deletes };
    struct TCase {
        const char* Name;
        TOther Other;
        int SaveStatus;     // the status the clerk's save writes
        int (*Mask)(int);   // the kind's allowed sets
        bool WindowReads;   // the window reads the voucher again while the dialog is open
        std::vector<bool> Answers;
        QStringList Said;
        int Dialogs;
        QString Stored;     // "Status Comments" in the book at the end
    };
    const QString changed = Meanwhile + u"修改,本次的修改没有保存。"_qs;
    const QString posted = Meanwhile + u"过账,本次的修改没有保存。"_qs;
    const QString deleted = Meanwhile + u"删除,本次的修改没有保存。"_qs;
    const TCase cases[] = {
        {"changed; he replaces the change", Changes, -1, StockAbleSetOfStatus, false, {true},
         {changed + ReplaceIt}, 1, u"-1 改过"_qs},
        {"changed; he goes back and asks again, then replaces it", Changes, -1, StockAbleSetOfStatus, false,
         {false, true}, {changed + ReplaceIt, changed + ReplaceIt}, 2, u"-1 改过"_qs},
        {"changed; he goes back and gives up", Changes, -1, StockAbleSetOfStatus, false, {false},
         {changed + ReplaceIt}, 2, u"-1 李四改"_qs},
        {"posted; a draft is not saved over it", Posts, -1, AbleSetOfStatus, false, {}, {posted + NoDraft}, 2,
         u"0 "_qs},
        {"posted, the window reading it meanwhile", Posts, -1, StockAbleSetOfStatus, true, {}, {posted + NoDraft},
         2, u"0 "_qs},
        {"posted; a stock voucher is edited no more", Posts, 0, StockAbleSetOfStatus, false, {}, {posted + NoEdit},
         2, u"0 "_qs},
        {"posted; where posted vouchers are edited, his post replaces it", Posts, 0, AbleSetOfStatus, false, {true},
         {posted + ReplaceIt}, 1, u"0 改过"_qs},
        {"deleted; he stores it again", Deletes, -1, StockAbleSetOfStatus, false, {true}, {deleted + StoreItAgain}, 1,
         u"-1 改过"_qs},
        {"deleted; he gives up", Deletes, -1, StockAbleSetOfStatus, false, {false}, {deleted + StoreItAgain}, 2,
         QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TGUID iid = AddInStore(*A.Conn, SN, -1);
        const Ref<TTestInStore> v = ReadInStore(A.Book.get(), iid);
        const Ref<TCommentsContext> context = MakeRef<TCommentsContext>();
        context->Status = c.SaveStatus;
        v->Context = context;
        v->Mask = c.Mask;
        UI.Shown.clear();
        UI.AnswerDialog([&](QDialog& d) {
            // The other user's program, while the clerk types.
            const Ref<TTestInStore> his = ReadInStore(b.Book.get(), iid);
            his->Mask = c.Mask;
            if (c.Other == Changes) {
                his->PremDetail.Comments = u"李四改"_qs;
                ASSERT_EQ(his->Synchronization(1, nullptr), S_OK);
            } else if (c.Other == Posts) {
                ASSERT_EQ(his->Post(true), S_OK);
            } else {
                ASSERT_EQ(b.Conn->ExecuteBatchSql(JoinSqls({u"delete From V_InStoreRoom where IID="_qs + G(iid) + u";"_qs,
                                                            u"delete From LNewLog where VIID="_qs + G(iid) + u";"_qs})),
                          S_OK);
            }
            // The window's idle job sees nothing changed, a list read again leaves the voucher,
            // and a read of it meanwhile takes the other user's row into it.
            EXPECT_FALSE(v->QueryIsDirty());
            EXPECT_EQ(v->LoadVArry({Variant(iid), Variant(int64_t(7))}), S_FALSE);
            EXPECT_EQ(v->GetVrStatus(), -1);
            if (c.WindowReads) {
                v->Refresh();
                EXPECT_EQ(v->GetVrStatus(), 0);
            }
            d.accept();
        });
        for (const bool answer : c.Answers)
            UI.AnswerQuestion(answer);
        if (c.Dialogs > 1)
            UI.AnswerDialog([&](QDialog& d) {
                EXPECT_EQ(v->GetComments(), u"改过"_qs) << "back in the dialog with his input";
                EXPECT_EQ(A.Conn->Count(u"V_InStoreRoom"_qs, u"IID="_qs + G(iid) + u" and Comments='改过'"_qs), 0);
                // Asked again, he replaces it; else he closes the dialog.
                if (c.Answers.size() > 1) d.accept();
            });
        const bool saved = c.Stored.endsWith(u"改过"_qs);
        EXPECT_EQ(v->Edit(), saved ? S_OK : S_FALSE);
        EXPECT_EQ(UI.Unused(), 0);
        EXPECT_EQ(context->Reads, c.Dialogs);
        EXPECT_EQ(ShownTexts(), c.Said);
        const QString stored =
            A.Conn->Count(u"V_InStoreRoom"_qs, u"IID="_qs + G(iid)) == 0
                ? QString()
                : u"%1 %2"_qs.arg(StatusOf(iid))
                      .arg(A.Conn->Value(u"select Comments From V_InStoreRoom Where IID="_qs + G(iid)).ToString());
        EXPECT_EQ(stored, c.Stored);
        if (!c.Stored.isEmpty()) {
            EXPECT_EQ(v->GetModifiedTime(), ModifiedOf(iid)) << "the voucher holds the stored row";
            EXPECT_EQ(v->GetComments(), c.Stored.section(u' ', 1));
        }
        if (c.Other == Deletes && saved) {
            EXPECT_EQ(A.Conn->Count(u"LNewLog"_qs, u"VIID="_qs + G(iid) + u" and UserName='张三'"_qs), 1)
                << "stored again with a new creation log";
        }
        if (!c.Stored.isEmpty()) RemoveInStore(*A.Conn, iid);
    }
}

// An old copy of a draft saved on its own after another user posted the draft: the book keeps
// the post, and only a choice stores a voucher another user deleted again.
TEST_F(TVoucherTest, AnOldCopySavedAfterAnotherUserPostedOrDeletedItWritesNothingUnasked) {
    const TGUID iid = AddInStore(*A.Conn, SN, -1);
    const Ref<TTestInStore> v = ReadInStore(A.Book.get(), iid);
    TVoucherFile::TOpened b = File.Open(u"李四"_qs);
    UI.AnswerQuestion(true);
    ASSERT_EQ(ReadInStore(b.Book.get(), iid)->Post(false), S_OK);
    UI.Shown.clear();

    v->PremDetail.Comments = u"保留"_qs;
    EXPECT_EQ(v->Synchronization(1, nullptr), E_FAIL) << "the plain write is refused";
    EXPECT_EQ(v->Save(), TSaveOutcome::EditAgain);
    EXPECT_EQ(ShownTexts(), QStringList{Meanwhile + u"过账,本次的修改没有保存。"_qs + NoDraft});
    EXPECT_EQ(A.Conn->Count(u"V_InStoreRoom"_qs, u"IID="_qs + G(iid) + u" and Status=0 and Comments=''"_qs), 1);

    ASSERT_EQ(b.Conn->ExecuteBatchSql(JoinSqls({u"delete From V_InStoreRoom where IID="_qs + G(iid) + u";"_qs,
                                                u"delete From LNewLog where VIID="_qs + G(iid) + u";"_qs})),
              S_OK);
    UI.Shown.clear();
    UI.AnswerQuestion(false);
    EXPECT_EQ(v->Save(), TSaveOutcome::EditAgain);
    EXPECT_EQ(A.Conn->Count(u"V_InStoreRoom"_qs, u"IID="_qs + G(iid)), 0);
    UI.AnswerQuestion(true);
    EXPECT_EQ(v->Save(), TSaveOutcome::Saved);
    const QString deleted = Meanwhile + u"删除,本次的修改没有保存。"_qs + StoreItAgain;
    EXPECT_EQ(ShownTexts(), (QStringList{deleted, deleted}));
    EXPECT_EQ(v->IID(), iid);
    EXPECT_EQ(
        A.Conn->Count(u"V_InStoreRoom"_qs, Format(u"IID=%s and Comments='保留' and Status=-1", {G(iid)})), 1);
    EXPECT_EQ(A.Conn->Count(u"LNewLog"_qs, u"VIID="_qs + G(iid) + u" and UserName='张三'"_qs), 1);
    EXPECT_EQ(UI.Unused(), 0);
}

// A save refused at its guard whose read of the row again fails: the book answered that the row
// is not as read, and what it holds now is not known, so the clerk is told exactly that, never
// that the voucher was deleted, nothing is written, he keeps his input, and his next save, once
// the book answers, asks as a refusal does.
TEST_F(TVoucherTest, ASaveRefusedAtItsGuardWhoseReadAgainFailsIsNoDeletedVoucher) {
    const TGUID iid = AddInStore(*A.Conn, SN, -1);
    const Ref<TTestInStore> v = ReadInStore(A.Book.get(), iid);
    TVoucherFile::TOpened b = File.Open(u"李四"_qs);
    const Ref<TTestInStore> his = ReadInStore(b.Book.get(), iid);
    his->PremDetail.Comments = u"李四改"_qs;
    ASSERT_EQ(his->Synchronization(1, nullptr), S_OK);
    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(Ref<ISqlDataConn>(A.Conn));
    A.Book->Init_DataConn(conn.get(), nullptr);
    // Every read after the batch fails.
    conn->BeforeBatch = [&] { conn->ReadFails = [](const QString&) { return true; }; };
    UI.Shown.clear();

    v->PremDetail.Comments = u"保留"_qs;
    EXPECT_EQ(v->Save(), TSaveOutcome::EditAgain);
    EXPECT_GT(conn->FailedReads, 0);
    const QStringList said = ShownTexts();
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0].section(u'\n', 0, 0),
              Meanwhile + u"修改或删除,本次的修改没有保存;重新读取单据也没有成功。\r"_qs);
    EXPECT_EQ(UI.Shown[0].Kind, TUIKind::Warning);
    EXPECT_EQ(A.Conn->Count(u"V_InStoreRoom"_qs, u"IID="_qs + G(iid) + u" and Comments='李四改'"_qs), 1);
    EXPECT_EQ(v->GetComments(), u"保留"_qs) << "his input kept";

    // The book answers again: his next save is refused at the guard and asks.
    conn->ReadFails = {};
    UI.Shown.clear();
    UI.AnswerQuestion(false);
    EXPECT_EQ(v->Save(), TSaveOutcome::EditAgain);
    EXPECT_EQ(ShownTexts(), QStringList{Meanwhile + u"修改,本次的修改没有保存。"_qs + ReplaceIt});
    EXPECT_EQ(A.Conn->Count(u"V_InStoreRoom"_qs, u"IID="_qs + G(iid) + u" and Comments='李四改'"_qs), 1);
    EXPECT_EQ(UI.Unused(), 0);
}

TEST_F(TVoucherTest, FailedSaveGivenUpReadsTheStoredVoucherBack) {
    const TGUID iid = AddInStore(*A.Conn, SN, -1);
    const Ref<TTestInStore> v = ReadInStore(A.Book.get(), iid);
    const Ref<TCommentsContext> context = MakeRef<TCommentsContext>();
    v->Context = context;
    Script(File.File.FileName, u"CREATE TRIGGER FailSave BEFORE UPDATE ON V_InStoreRoom "
                               u"BEGIN SELECT RAISE(ABORT, 'forced'); END;"_qs);

    // OK, the save fails, back to the dialog; OK again, it fails again, the user gives up.
    AcceptDialog(UI);
    UI.AnswerQuestion(true);
    AcceptDialog(UI);
    UI.AnswerQuestion(false);
    EXPECT_EQ(v->Edit(), S_FALSE);
    EXPECT_EQ(context->Reads, 2);
    EXPECT_EQ(ShownTexts(), (QStringList{u"保存 | 单据入201507-001 保存失败,是否返回编辑界面\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs,
                                         u"保存 | 单据入201507-001 保存失败,是否返回编辑界面\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs}));
    EXPECT_EQ(v->GetComments(), QString());
    EXPECT_EQ(UI.Unused(), 0);

    // A new voucher whose insert fails keeps no IID of a row that does not exist.
    Script(File.File.FileName, u"CREATE TRIGGER FailNew BEFORE INSERT ON V_InStoreRoom "
                               u"BEGIN SELECT RAISE(ABORT, 'forced'); END;"_qs);
    const Ref<TTestInStore> fresh = MakeRef<TTestInStore>();
    fresh->Set_AccountBook(A.Book.get());
    fresh->Context = context;
    fresh->Clear();
    fresh->PremDetail.SN = u"201507-009"_qs;
    UI.Shown.clear();
    AcceptDialog(UI);
    UI.AnswerQuestion(false);
    EXPECT_LT(fresh->NewOne(), 0);
    EXPECT_EQ(ShownTexts(),
              QStringList{u"入201507-009 | 单据入201507-009 保存失败,是否返回返回编辑界面\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs});
    EXPECT_EQ(fresh->IID(), GUID_NULL);
}

// An edit whose save loses its answer reads the book again and tells "stored" only when the row
// carries that write's own mark: stored, the edit ends as saved; not stored, the dialog opens
// again with the clerk's input, which his next save stores; changed or deleted by another user
// meanwhile (before the write, also under the very mark the clerk's write drew, or after it
// replaced the row), the box says which and asks
// whether his change replaces the other's (or stores the voucher again), else back to the
// dialog. A post whose answer is lost says that whether it was done is not known, never
// "未作任何改动", and cannot post twice.
TEST_F(TVoucherTest, AnEditOrAPostWhoseAnswerIsLostReadsTheBookAgainOrSaysItIsNotKnown) {
    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(Ref<ISqlDataConn>(A.Conn));
    A.Book->Init_DataConn(conn.get(), nullptr);
    const Ref<TCommentsContext> context = MakeRef<TCommentsContext>();
    TVoucherFile::TOpened b = File.Open(u"李四"_qs);
    const QString lost = u"保存 | 单据入201507-001 保存时没有收到帐套服务器的应答,"_qs;
    const QString cause = u"\n原因: 与服务器的连接中断"_qs;
    const QString stored = lost + u"重新读取后确认:单据已经保存。"_qs;
    const QString notStored = lost + u"重新读取后确认:单据没有保存。\r\n请在编辑界面中再次保存。"_qs + cause;
    const QString changed =
        lost + u"重新读取后确认:单据在此期间已被其他用户修改,帐套中没有本次的修改。"_qs + ReplaceIt + cause;
    const QString deleted =
        lost + u"重新读取后确认:单据在此期间已被其他用户删除,帐套中没有本次的修改。"_qs + StoreItAgain + cause;
    const QString unknown = lost + u"重新读取也没有成功,不能确定单据是否已经保存。\r\n编辑界面保持打开,"
                                   u"请稍后再次保存:再次保存时先查看单据是否已经保存,不会重复保存。"_qs +
                            cause;
    // What the other user does to the voucher, and when.
    enum TOther { None, ChangesBefore, ChangesUnderHisMark, DeletesBefore, ChangesAfter, ChangesAtTheSecondOk, PostsAtTheSecondOk };
    struct TCase {
        const char* Name;
        TLosingConn::TLose Lose;
        TOther Other;
        bool ReadsFail; // the read after the lost answer fails too
        std::vector<bool> Answers;
        QStringList Said;
        int Dialogs;
    } const cases[] = {
        {"stored, then the answer lost", TLosingConn::TLose::AfterRun, None, false, {}, {stored}, 1},
        {"lost before it ran", TLosingConn::TLose::BeforeRun, None, false, {}, {notStored}, 2},
        {"changed by another user, then lost", TLosingConn::TLose::BeforeRun, ChangesBefore, false, {true}, {changed}, 1},
        {"changed by another user, then lost; back to the dialog first", TLosingConn::TLose::BeforeRun, ChangesBefore,
         false, {false, true}, {changed, changed}, 2},
        // The other user's write drew the mark the clerk's drew: his row is no sign of the clerk's write.
        {"changed by another user under the clerk's mark, then lost", TLosingConn::TLose::BeforeRun, ChangesUnderHisMark,
         false, {true}, {changed}, 1},
        {"changed by another user under the clerk's mark, then lost; back to the dialog first",
         TLosingConn::TLose::BeforeRun, ChangesUnderHisMark, false, {false, true}, {changed, changed}, 2},
        {"deleted by another user, then lost", TLosingConn::TLose::BeforeRun, DeletesBefore, false, {true}, {deleted}, 1},
        {"stored, then replaced by another user", TLosingConn::TLose::AfterRun, ChangesAfter, false, {true}, {changed}, 1},
        {"not known, then changed by another user", TLosingConn::TLose::BeforeRun, ChangesAtTheSecondOk, true, {true},
         {unknown, changed}, 2},
        // Not stored; the other user posts before the clerk's next "确定": his draft is not
        // written over the post, which the voucher read meanwhile shows.
        {"lost, then posted by another user", TLosingConn::TLose::BeforeRun, PostsAtTheSecondOk, false, {},
         {notStored, lost + u"重新读取后确认:单据在此期间已被其他用户过账,帐套中没有本次的修改。"_qs + NoDraft + cause}, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TGUID iid = AddInStore(*A.Conn, SN, -1);
        const Ref<TTestInStore> v = ReadInStore(A.Book.get(), iid);
        v->Context = context;
        context->Reads = 0;
        // The clerk's frame writes the draft's status.
        context->Status = c.Other == PostsAtTheSecondOk ? std::optional<int>(-1) : std::nullopt;
        UI.Shown.clear();
        // The other user saves the voucher through his own program, or deletes it.
        const auto otherUser = [&](TOther Act) {
            if (Act == PostsAtTheSecondOk) {
                const Ref<TTestInStore> his = ReadInStore(b.Book.get(), iid);
                ASSERT_EQ(his->Post(true), S_OK);
                return;
            }
            if (Act == DeletesBefore) {
                ASSERT_EQ(b.Conn->ExecuteBatchSql(JoinSqls({u"delete From V_InStoreRoom where IID="_qs + G(iid) + u";"_qs,
                                                            u"delete From LNewLog where VIID="_qs + G(iid) + u";"_qs})),
                          S_OK);
                return;
            }
            if (Act == ChangesUnderHisMark) {
                const QString mark = MarkOf(conn->LastBatch);
                ASSERT_FALSE(mark.isEmpty()) << conn->LastBatch.toStdString();
                ASSERT_EQ(b.Conn->ExecuteBatchSql(u"update V_InStoreRoom set Comments='李四改',ModifiedTime="_qs + mark +
                                                  u" where IID="_qs + G(iid) + u";"_qs),
                          S_OK);
                return;
            }
            const Ref<TTestInStore> his = ReadInStore(b.Book.get(), iid);
            his->PremDetail.Comments = u"李四改"_qs;
            ASSERT_EQ(his->Synchronization(1, nullptr), S_OK);
        };
        UI.AnswerDialog([&](QDialog& d) {
            conn->Lose = c.Lose;
            conn->BeforeBatch = [&] {
                conn->ReadsFail = c.ReadsFail;
                if (c.Other == ChangesBefore || c.Other == ChangesUnderHisMark || c.Other == DeletesBefore)
                    otherUser(c.Other);
            };
            if (c.Other == ChangesAfter) conn->AfterLoss = [&] { otherUser(ChangesBefore); };
            d.accept();
        });
        for (const bool answer : c.Answers)
            UI.AnswerQuestion(answer);
        // Back in the dialog: the clerk's input is in the voucher, the book holds the other's.
        const auto again = [&](QDialog& d) {
            EXPECT_EQ(v->GetComments(), u"改过"_qs);
            if (c.Other != None) {
                EXPECT_EQ(A.Conn->Count(u"V_InStoreRoom"_qs, u"IID="_qs + G(iid) + u" and Comments='改过'"_qs), 0);
            }
            d.accept();
        };
        if (c.Other == ChangesAtTheSecondOk || c.Other == PostsAtTheSecondOk)
            UI.AnswerDialog([&](QDialog& d) {
                EXPECT_EQ(v->GetComments(), u"改过"_qs);
                conn->Back();
                otherUser(c.Other);
                // The window reads the voucher now: the save keeps the row the dialog opened on.
                v->Refresh();
                d.accept();
            });
        else if (c.Dialogs > 1)
            UI.AnswerDialog(again);
        const bool posted = c.Other == PostsAtTheSecondOk;
        if (posted) UI.AnswerDialog([](QDialog&) {}); // he closes the dialog
        EXPECT_EQ(v->Edit(), posted ? S_FALSE : S_OK);
        EXPECT_EQ(UI.Unused(), 0);
        EXPECT_EQ(context->Reads, c.Dialogs);
        EXPECT_EQ(ShownTexts(), c.Said);
        EXPECT_EQ(A.Conn->Count(u"V_InStoreRoom"_qs, u"IID="_qs + G(iid) + u" and Comments='改过'"_qs), posted ? 0 : 1);
        EXPECT_EQ(v->GetComments(), posted ? QString() : u"改过"_qs);
        EXPECT_EQ(v->GetModifiedTime(), ModifiedOf(iid)) << "read back after the save";
        if (posted) {
            EXPECT_EQ(StatusOf(iid), 0) << "the post stays";
        }
        RemoveInStore(*A.Conn, iid);
    }

    // A post: the book holds it, the answer is lost.
    const TGUID iid = AddInStore(*A.Conn, SN, -1);
    const Ref<TTestInStore> v = ReadInStore(A.Book.get(), iid);
    UI.Shown.clear();
    UI.AnswerQuestion(true);
    conn->Lose = TLosingConn::TLose::AfterRun;
    EXPECT_EQ(v->Post(false), E_FAIL);
    EXPECT_EQ(ShownTexts().value(1),
              u"过账中断 | 没有收到帐套服务器对写入的应答,不能确定过账是否已经完成,请刷新后查看"_qs + cause);
    EXPECT_EQ(StatusOf(iid), 0);
    // Posted again once the link is back, it is refused as changed: posted once.
    conn->Back();
    UI.Shown.clear();
    const int written = conn->Batches;
    EXPECT_EQ(v->Post(false), E_FAIL);
    EXPECT_EQ(ShownTexts(), QStringList{u"过账中断 | 数据已更改,请刷新单据入201507-001再尝试过账操作!"_qs});
    EXPECT_EQ(conn->Batches, written);
    A.Book->Init_DataConn(A.Conn.get(), nullptr);
}

TEST_F(TVoucherTest, ViewsAreToldOnlyAfterSuccess) {
    const Ref<TTestInStore> v = ReadInStore(A.Book.get(), AddInStore(*A.Conn, SN, 0));
    const Ref<TFakeHtmlView> view = MakeRef<TFakeHtmlView>();
    Supports<IUISilk>(v)->ConnectView(view.get());

    EXPECT_EQ(v->Uncheck(true), E_FAIL);
    EXPECT_EQ(view->Reloads, 0);
    UI.AnswerQuestion(false);
    EXPECT_EQ(v->Recheck(false), S_FALSE);
    EXPECT_EQ(view->Reloads, 0);
    EXPECT_EQ(v->Recheck(true), S_OK);
    EXPECT_EQ(view->Reloads, 1);

    v->RefreshEvent();
    EXPECT_EQ(view->Loaded, QStringList{u"to do :TDbAtomVrElement.Content"_qs});
    Supports<IUISilk>(v)->DisConnectView(view.get());
}

TEST_F(TVoucherTest, ContextMenuOffersTheAllowedCommands) {
    struct TMenuCase {
        const char* Name;
        int Status;
        QStringList Items; // caption, "*" when disabled
    };
    const TMenuCase cases[] = {
        {"draft",
         -1,
         {u"刷新(&R)"_qs, u"-"_qs, u"编辑(&E)"_qs, u"过账(&P)"_qs, u"复核(&K)*"_qs, u"-"_qs, u"作废(&D)"_qs}},
        {"posted", 0, {u"刷新(&R)"_qs, u"-"_qs, u"编辑(&E)*"_qs, u"复核(&K)"_qs, u"-"_qs, u"作废(&D)"_qs}},
        {"rechecked",
         1,
         {u"刷新(&R)"_qs, u"-"_qs, u"编辑(&E)*"_qs, u"复核(&K)*"_qs, u"-"_qs, u"反核(&Q)"_qs,
          u"作废(&D)*"_qs}},
    };
    for (const TMenuCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Ref<TTestInStore> v = ReadInStore(A.Book.get(), AddInStore(*A.Conn, SN, c.Status));
        QList<QAction*> items;
        ASSERT_EQ(v->InitContextMenu(items, IPriorityListItem::InterfaceIID), S_OK);
        QStringList shown;
        for (QAction* item : items)
            shown << (item->isSeparator() ? u"-"_qs : item->text()) + (item->isEnabled() ? QString() : u"*"_qs);
        EXPECT_EQ(shown, c.Items);
        if (c.Status == 0) {
            // "复核(&K)" asks and rechecks.
            UI.AnswerQuestion(true);
            items[3]->trigger();
            EXPECT_EQ(StatusOf(v->IID()), 1);
        }
        qDeleteAll(items);
        RemoveInStore(*A.Conn, v->IID());
    }
}
