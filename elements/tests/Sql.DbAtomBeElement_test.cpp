// The base-data element on a real book: every command's refusals in their order before any
// question, the batches and the rows they leave, edit after edit and after a status change,
// an edit saved after another user changed or deleted the row, an edit whose answer was lost,
// the context menu, the quick filter by pinyin initials, the link, and the folder paths.
#include "elements/Sql.DbBaseElement.h"
#include "elements/Sql.DbPathBaseElement.h"
#include "elements/tests/TestBook.h"
#include "elements/tests/TestLosingConn.h"

#include "accountbook/Sql.SessionRules.h"
#include "accountbook/tests/TestRights.h"
#include "core/UIService.h"
#include "core/tests/TestApp.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace kv::test {
namespace {

constexpr TGUID StoreRoomType = TGUID::FromLiteral("{382CCAA6-D4A1-46B7-8D37-7CB68F07860D}");
constexpr TGUID WareType = TGUID::FromLiteral("{406664D3-0A68-4747-8341-D719F84F29E9}");
// Rights bits of a base-data kind: 1 new, 2 edit (and enable, disable), 3 delete.
constexpr int32_t AllRights = 0x3F;
constexpr int32_t NoEditNoDelete = AllRights & ~(1 << 2) & ~(1 << 3);

// The tables of the two kinds of these tests.
class TTestModel : public TEmptyDataBaseModel {
public:
    QString Get_BFdList(const TGUID& Type) override {
        return Type == WareType ? QString::fromUtf16(PathBaseElementPremColumnList) + u",WareName"_qs
                                : QString::fromUtf16(BaseElementPremColumnList) + u",StoreRoomName"_qs;
    }
    QString Get_BTbName(const TGUID& Type) override {
        return Type == WareType ? u"EWare"_qs : u"EStoreRoom"_qs;
    }
};

// A folder of the ware tree, found through the book's folders.
class TTestFolder : public TDbPathAtomFolder, public virtual IPathFolder {
public:
    TTestFolder(QMap<TGUID, Ref<IPathFolder>>& Folders, QString Name, const TGUID& Parent, bool Root)
        : FFolders(Folders), FName(std::move(Name)), FParent(Parent), FRoot(Root) {}

    TGUID IID() override { return FIID; }
    QString Caption() override { return FName; }
    QString Hint() override { return {}; }
    QString TypeName() override { return u"目录"_qs; }
    bool IsRootFolder() override { return FRoot; }
    TGUID GetBtypeIID() override { return WareType; }
    TGUID GetPathIID() override { return FParent; }
    void SetPathIID(const TGUID& Value) override { FParent = Value; }
    Ref<IPathFolder> F_IIDToElement(const TGUID& IID) override { return FFolders.value(IID); }
    Ref<IPathFolder> Get_PathFolder() override { return TDbPathAtomFolder::Get_PathFolder(); }

    TGUID FIID = CreateRandomGUID();

private:
    QMap<TGUID, Ref<IPathFolder>>& FFolders;
    QString FName;
    TGUID FParent;
    bool FRoot;
};

// A book with the database model of the two kinds, the ware folders and a user.
class TBeBook : public TTestBook {
public:
    TBeBook() : TTestBook(TTestBook::Open(u":memory:"_qs)->Get_SqlDataConn()) {
        User = MakeRef<TFakeAccount>(u"张三"_qs, QString());
        User->Grant(StoreRoomType, AllRights);
        User->Grant(WareType, AllRights);
        Account = User;
    }
    Ref<IDataBaseModel> Get_DataBaseModel() override { return Model; }
    Ref<IInterface> Get_BaseFolder(const TGUID& Type, const TGUID& Folder, IInterface*) override {
        return Type == WareType ? Ref<IInterface>(Folders.value(Folder)) : nullptr;
    }
    TGUID AddFolder(const QString& Name, const TGUID& Parent, bool Root = false) {
        Ref<TTestFolder> folder = MakeRef<TTestFolder>(Folders, Name, Parent, Root);
        Folders.insert(folder->FIID, folder);
        return folder->FIID;
    }
    // The test's own set-up (a trigger that makes writes fail): no statement of the program.
    void Run(const QString& Sql) {
        const TUnobserved setUp;
        ASSERT_EQ(Get_SqlDataConn()->ExecuteBatchSql(Sql), S_OK) << Sql.toStdString();
    }
    Variant Value(const QString& Sql) {
        Variant v;
        Get_SqlDataConn()->ExecuteOneValueSql(Sql, v);
        return v;
    }

    Ref<TFakeAccount> User;
    Ref<TTestModel> Model = MakeRef<TTestModel>();
    QMap<TGUID, Ref<IPathFolder>> Folders;
};

// A frame of one name edit.
class TNameContext : public TLifeObject, public virtual IObjEditContext {
public:
    bool CreateUI() override {
        Frame = std::make_unique<QLineEdit>();
        return true;
    }
    bool AttachUI(QWidget* Parent) override {
        Frame->setParent(Parent);
        return true;
    }
    void DetachUI() override { Frame->setParent(nullptr); }
    QString Get_Caption() override { return u"库房"_qs; }
    bool DoOK() override { return true; }
    HRESULT ReadObj(IInterface* Object) override;
    HRESULT WriteObj(IInterface* Object) override;

    std::unique_ptr<QLineEdit> Frame;
};

// A store room: the flat header and its name.
class TTestStoreRoom : public TDbBaseElement {
public:
    QString Name;
    bool HasContext = true;
    bool Referenced = false;
    QString Refusal; // the reason of every failing check when not empty

    TGUID Class_BtypeIID() override { return StoreRoomType; }
    QString Class_TypeName() override { return u"库房"_qs; }
    Ref<IObjEditContext> Class_EditContext() override {
        return HasContext ? Ref<IObjEditContext>(MakeRef<TNameContext>()) : nullptr;
    }
    QString GetCaptionText() override { return Name; }
    QString GetHintText() override { return u"库房 "_qs + Name; }
    QString GetFilterText() override { return Name; }
    QString Content() override { return u"<p>"_qs + Name + u"</p>"_qs; }
    bool QueryIsReferenced() override { return Referenced; }
    bool Check_Edit(QString& Reason) override { return Passes(Reason); }
    bool Check_Delete(QString& Reason) override { return Passes(Reason); }
    bool Check_Enable(QString& Reason) override { return Passes(Reason); }
    bool Check_Disable(QString& Reason) override { return Passes(Reason); }

protected:
    void Set_Value(int Index, const Variant& Value) override {
        if (!SetPremValue(Index, Value)) TVarOp{Value}.AsString(Name);
    }
    QString InsertSql() override {
        return Format(u"insert into EStoreRoom(IID,Status,StoreRoomName) values (%s,%d,%s);",
                      {G(PremDetail.IID), PremDetail.Status, S(Name)});
    }
    QString UpdateSql() override {
        return Format(u"update EStoreRoom set StoreRoomName=%s,ModifiedTime=now() where IID=%s;",
                      {S(Name), G(PremDetail.IID)});
    }

private:
    bool Passes(QString& Reason) {
        Reason = Refusal;
        return Refusal.isEmpty();
    }
};

HRESULT TNameContext::ReadObj(IInterface* Object) {
    Frame->setText(dynamic_cast<TTestStoreRoom*>(Object)->Name);
    return S_OK;
}

HRESULT TNameContext::WriteObj(IInterface* Object) {
    dynamic_cast<TTestStoreRoom*>(Object)->Name = Frame->text();
    return S_OK;
}

// A ware in a folder of the ware tree.
class TTestWare : public TDBPathBaseElement {
public:
    QString Name;
    TGUID Class_BtypeIID() override { return WareType; }
    QString GetCaptionText() override { return Name; }
    QString Content() override { return Name; }

protected:
    void Set_Value(int Index, const Variant& Value) override {
        if (!SetPremValue(Index, Value)) TVarOp{Value}.AsString(Name);
    }
    QString InsertSql() override { return {}; }
    QString UpdateSql() override { return {}; }
};

// A view that records what it was told.
class TRecordingView : public TLifeObject, public virtual IHtmlView {
public:
    void RefreshUI() override { Log << u"refresh"_qs; }
    void ReLoadNavtive() override { Log << u"reload"_qs; }
    int LoadInnerHtml(const QString& Html) override {
        Log << Html;
        return 0;
    }
    QStringList Log;
};

class TRecordingTeam : public TLifeObject, public virtual ITeam {
public:
    void RemoveElement(IInterface*) override { ++Removed; }
    int Removed = 0;
};

class TBaseElementTest : public ::testing::Test {
protected:
    TTestApp App;
    Ref<TBeBook> Book = MakeRef<TBeBook>();
    TScriptedUIService Ui;

    // A store-room row last changed in 2015, so that any write by now() shows.
    TGUID AddStoreRoom(const QString& Name, int Status = 0, bool Internal = false) {
        const TGUID iid = CreateRandomGUID();
        Book->Run(Format(u"insert into EStoreRoom(IID,Status,Internal,StoreRoomName,ModifiedTime) values "
                         u"(%s,%d,%d,%s,#2015-07-05 08:00:00#);",
                         {G(iid), Status, Internal ? -1 : 0, S(Name)}));
        return iid;
    }
    Ref<TTestStoreRoom> Read(const TGUID& IID) {
        Ref<TTestStoreRoom> room = MakeRef<TTestStoreRoom>();
        room->Set_AccountBook(Book.get());
        room->SetUniqueIID(IID);
        EXPECT_EQ(room->Refresh(), S_OK);
        return room;
    }
    QString StoredName(const TGUID& IID) {
        return Book->Value(Format(u"select StoreRoomName from EStoreRoom where IID=%s;", {G(IID)}))
            .ToString();
    }
    Variant StoredStatus(const TGUID& IID) {
        return Book->Value(Format(u"select Status from EStoreRoom where IID=%s;", {G(IID)}));
    }
    // The edit dialog: the name typed and OK pressed.
    void AnswerEdit(const QString& Name) {
        Ui.AnswerDialog([Name](QDialog& d) {
            d.findChild<QLineEdit*>()->setText(Name);
            d.findChild<QPushButton*>(u"BtOK"_qs)->click();
        });
    }
};

// Each command's refusals in order: every case also sets every later fault, so only the
// earliest one may speak. A refusal asks nothing, writes nothing and answers E_FAIL.
TEST_F(TBaseElementTest, CommandsRefuseInTheirOrderBeforeAnyQuestion) {
    enum TFault {
        NoContext,
        NullIID,
        Internal,
        NoRight,
        WrongStatus,
        Disconnected,
        Dirty,
        Referenced,
        Failing
    };
    struct TStep {
        TFault Fault;
        QString Text;
    };
    struct TCommand {
        const char* Name;
        QString Caption;
        int GoodStatus;
        int WrongStatusValue;
        std::function<HRESULT(TTestStoreRoom&)> Run;
        QList<TStep> Steps;
    };
    const QList<TCommand> commands = {
        {"edit",
         u"编辑中断"_qs,
         0,
         5,
         [](TTestStoreRoom& e) { return e.Edit(); },
         {{NoContext, u" TTestStoreRoom 未实现UI接口,无法进行编辑操作"_qs},
          {NullIID, u"索引ID为空,无法进行编辑操作"_qs},
          {NoRight, u"无权限对库房进行编辑操作"_qs},
          {WrongStatus, u"一库不能进行编辑操作"_qs},
          {Disconnected, u"账套连接失败,无法对一库进行编辑操作"_qs},
          {Dirty, u"数据已更改,请刷新一库再尝试编辑操作"_qs},
          {Failing, u"自定义拒绝"_qs}}},
        {"delete",
         u"删除中断"_qs,
         0,
         5,
         [](TTestStoreRoom& e) { return e.Delete(false); },
         {{NullIID, u"索引ID为空,无法进行删除操作"_qs},
          {Internal, u"一库为系统内置数据,无法进行删除操作"_qs},
          {NoRight, u"无权限对库房进行删除操作"_qs},
          {Disconnected, u"账套连接失败,无法对一库进行删除操作!"_qs},
          {Referenced, u"一库已被系统引用,不能进行删除操作!"_qs},
          {WrongStatus, u"该信息一库不能进行删除操作!"_qs},
          {Failing, u"自定义拒绝"_qs}}},
        {"enable",
         u"启用中断"_qs,
         -1,
         0,
         [](TTestStoreRoom& e) { return e.StartUse(false); },
         {{NullIID, u"索引ID为空,无法进行启用操作"_qs},
          {Internal, u"一库为系统内置数据,无法进行启用操作"_qs},
          {NoRight, u"无权限对库房进行启用操作"_qs},
          {Disconnected, u"账套连接失败,无法对一库进行启用操作!"_qs},
          {WrongStatus, u"该信息一库不能进行启用操作!"_qs},
          {Failing, u"自定义拒绝"_qs}}},
        {"disable",
         u"禁用中断"_qs,
         0,
         -1,
         [](TTestStoreRoom& e) { return e.StopUse(false); },
         {{NullIID, u"索引ID为空,无法进行禁用操作"_qs},
          {Internal, u"一库为系统内置数据,无法进行禁用操作"_qs},
          {NoRight, u"无权限对库房进行禁用操作"_qs},
          {Disconnected, u"账套连接失败,无法对一库进行禁用操作!"_qs},
          {WrongStatus, u"该信息一库不能进行禁用操作!"_qs},
          {Failing, u"自定义拒绝"_qs}}},
    };
    for (const TCommand& command : commands) {
        for (qsizetype first = 0; first < command.Steps.size(); ++first) {
            SCOPED_TRACE(std::string(command.Name) + " " + command.Steps[first].Text.toStdString());
            Book = MakeRef<TBeBook>();
            QSet<TFault> faults;
            for (qsizetype k = first; k < command.Steps.size(); ++k)
                faults.insert(command.Steps[k].Fault);
            const int status = faults.contains(WrongStatus) ? command.WrongStatusValue : command.GoodStatus;
            const TGUID iid = AddStoreRoom(u"一库"_qs, status, faults.contains(Internal));
            Ref<TTestStoreRoom> room = Read(iid);
            if (faults.contains(NullIID)) room->PremDetail.IID = GUID_NULL;
            room->HasContext = !faults.contains(NoContext);
            room->Referenced = faults.contains(Referenced);
            if (faults.contains(Failing)) room->Refusal = u"自定义拒绝"_qs;
            if (faults.contains(NoRight)) Book->User->Grant(StoreRoomType, NoEditNoDelete);
            if (faults.contains(Dirty))
                Book->Run(Format(u"update EStoreRoom set ModifiedTime=now() where IID=%s;", {G(iid)}));
            if (faults.contains(Disconnected)) Book->Get_SqlDataConn()->Disconnect();
            TScriptedUIService ui;
            ui.AnswerQuestion(true);

            EXPECT_EQ(command.Run(*room), E_FAIL);

            ASSERT_EQ(ui.Shown.size(), 1);
            EXPECT_EQ(ui.Shown[0].Kind, TUIKind::Error);
            EXPECT_EQ(ui.Shown[0].Caption, command.Caption);
            EXPECT_EQ(ui.Shown[0].Text, command.Steps[first].Text);
            EXPECT_EQ(room->GetStatus(), status);
            if (!faults.contains(Disconnected)) {
                EXPECT_EQ(StoredStatus(iid).ToInt(), status);
            }
        }
    }
}

TEST_F(TBaseElementTest, SilentCommandsShowNothing) {
    Ref<TTestStoreRoom> room = Read(AddStoreRoom(u"一库"_qs));
    room->Referenced = true;
    EXPECT_EQ(room->Delete(true), E_FAIL);
    EXPECT_TRUE(Ui.Shown.isEmpty());
    room->Referenced = false;
    EXPECT_EQ(room->Delete(true), S_OK);
    EXPECT_TRUE(Ui.Shown.isEmpty());
    EXPECT_TRUE(StoredStatus(room->IID()).IsNull());
}

TEST_F(TBaseElementTest, BuiltInRowsCanBeEditedButNotDisabled) {
    const TGUID iid = AddStoreRoom(u"默认库房"_qs, 0, true);
    Ref<TTestStoreRoom> room = Read(iid);
    AnswerEdit(u"总库"_qs);
    EXPECT_EQ(room->Edit(), S_OK);
    EXPECT_EQ(StoredName(iid), u"总库"_qs);
    EXPECT_EQ(room->StopUse(true), E_FAIL);
}

// The question comes after the guards; No writes nothing and answers 1; Yes runs the batch
// and the status moves in memory and in the row.
TEST_F(TBaseElementTest, StatusCommandsAskThenWriteOneBatch) {
    const TGUID iid = AddStoreRoom(u"一库"_qs);
    Ref<TTestStoreRoom> room = Read(iid);

    Ui.AnswerQuestion(false);
    EXPECT_EQ(room->StopUse(false), S_FALSE);
    EXPECT_EQ(StoredStatus(iid).ToInt(), 0);
    EXPECT_EQ(room->GetStatus(), 0);
    ASSERT_EQ(Ui.Shown.size(), 1);
    EXPECT_EQ(Ui.Shown[0].Kind, TUIKind::YesNo);
    EXPECT_EQ(Ui.Shown[0].Caption, u"确认库房禁用"_qs);
    EXPECT_EQ(Ui.Shown[0].Text, u"确认要禁用一库\r\n"_qs);

    Ui.AnswerQuestion(true);
    EXPECT_EQ(room->StopUse(false), S_OK);
    EXPECT_EQ(StoredStatus(iid).ToInt(), -1);
    EXPECT_EQ(room->GetStatus(), -1);
    EXPECT_EQ(room->Get_ActionMask(), 13);

    Ui.AnswerQuestion(true);
    EXPECT_EQ(room->StartUse(false), S_OK);
    EXPECT_EQ(StoredStatus(iid).ToInt(), 0);
    EXPECT_EQ(room->Get_ActionMask(), 7);

    Ui.AnswerQuestion(true);
    EXPECT_EQ(room->Delete(false), S_OK);
    EXPECT_EQ(Ui.Shown.last().Caption, u"确认库房删除"_qs);
    EXPECT_EQ(Ui.Shown.last().Text, u"确认要删除一库\r\n"_qs);
    EXPECT_TRUE(StoredStatus(iid).IsNull());
    EXPECT_EQ(room->GetStatus(), -2);
    EXPECT_EQ(room->Get_ActionMask(), 0);
}

TEST_F(TBaseElementTest, FailedBatchLeavesTheElementAsItWas) {
    const TGUID iid = AddStoreRoom(u"一库"_qs);
    Ref<TTestStoreRoom> room = Read(iid);
    // The database refuses the status statement.
    Book->Run(
        u"create trigger NoDisable before update on EStoreRoom begin select raise(abort,'refused'); end;"_qs);
    EXPECT_EQ(room->StopUse(true), E_FAIL);
    EXPECT_EQ(room->GetStatus(), 0);
    EXPECT_EQ(StoredStatus(iid).ToInt(), 0);
}

// A status statement or a refresh that finds its row gone (another program deleted it): the
// command is not done and the box says the row changed meanwhile, the refresh's that it is gone;
// the row leaves the lists that show it, as after a delete of one's own, and offers no command.
TEST_F(TBaseElementTest, AStatusCommandOrRefreshOnARowDeletedMeanwhileSaysSoAndLeavesTheLists) {
    enum TCmd { Disable, Enable, Refresh };
    for (const TCmd cmd : {Disable, Enable, Refresh}) {
        SCOPED_TRACE(int(cmd));
        const TGUID iid = AddStoreRoom(u"一库"_qs, cmd == Enable ? -1 : 0);
        Ref<TTestStoreRoom> room = Read(iid);
        const Ref<TRecordingTeam> team = MakeRef<TRecordingTeam>();
        Supports<ITeamSilk>(room)->RegTeam(team.get());
        Book->Run(Format(u"delete from EStoreRoom where IID=%s;", {G(iid)}));
        Ui.Shown.clear();
        Ui.AnswerQuestion(true);
        switch (cmd) {
        case Disable:
        case Enable: {
            EXPECT_EQ(cmd == Disable ? room->StopUse(false) : room->StartUse(false), E_FAIL);
            const auto errors = Ui.ShownOf(TUIKind::Error);
            ASSERT_EQ(errors.size(), 1);
            const QString verb = cmd == Disable ? u"禁用"_qs : u"启用"_qs;
            EXPECT_EQ(errors[0].Caption, verb + u"中断"_qs);
            EXPECT_EQ(errors[0].Text, u"一库在此期间已被更改或删除,%1未完成,已重新读取"_qs.arg(verb));
            break;
        }
        case Refresh: {
            room->RefreshEvent();
            const auto warnings = Ui.ShownOf(TUIKind::Warning);
            ASSERT_EQ(warnings.size(), 1) << "the page showing the row's fields says it is gone";
            EXPECT_EQ(warnings[0].Caption, u"刷新"_qs);
            EXPECT_EQ(warnings[0].Text, u"一库在此期间已被删除,已从列表中移除"_qs);
            break;
        }
        }
        EXPECT_EQ(team->Removed, 1) << "left the list";
        EXPECT_EQ(room->GetStatus(), -2);
        EXPECT_EQ(room->Get_ActionMask(), 0) << "no 禁用 or 启用 offered";
    }
}

// A refresh whose read again fails (the table cannot be read) is no deleted row: the failure
// raises with its cause, the row stays in the lists with its commands, and the next refresh,
// once the book reads again, finds it.
TEST_F(TBaseElementTest, ARefreshWhoseReadFailsLeavesTheRowInTheLists) {
    const TGUID iid = AddStoreRoom(u"一库"_qs);
    Ref<TTestStoreRoom> room = Read(iid);
    const Ref<TRecordingTeam> team = MakeRef<TRecordingTeam>();
    Supports<ITeamSilk>(room)->RegTeam(team.get());
    const int mask = room->Get_ActionMask();
    ASSERT_NE(mask, 0);
    Book->Run(u"alter table EStoreRoom rename to EStoreRoomAway;"_qs);
    EXPECT_THROW(room->RefreshEvent(), Exception);
    EXPECT_EQ(team->Removed, 0) << "taken for a deleted row";
    EXPECT_EQ(room->GetStatus(), 0);
    EXPECT_EQ(room->Get_ActionMask(), mask);
    Book->Run(u"alter table EStoreRoomAway rename to EStoreRoom;"_qs);
    Book->Run(Format(u"update EStoreRoom set StoreRoomName='二库' where IID=%s;", {G(iid)}));
    room->RefreshEvent();
    EXPECT_EQ(room->Caption(), u"二库"_qs);
    EXPECT_EQ(team->Removed, 0);
}

// Every successful edit and status change leaves the element as the row is stored, so the
// next command's change test passes.
TEST_F(TBaseElementTest, EditTwiceAndEditAfterDisable) {
    const TGUID iid = AddStoreRoom(u"一库"_qs);
    Ref<TTestStoreRoom> room = Read(iid);
    const Ref<TRecordingView> view = MakeRef<TRecordingView>();
    Supports<IUISilk>(room)->ConnectView(view.get());

    AnswerEdit(u"二库"_qs);
    EXPECT_EQ(room->Edit(), S_OK);
    AnswerEdit(u"三库"_qs);
    EXPECT_EQ(room->Edit(), S_OK);
    EXPECT_EQ(StoredName(iid), u"三库"_qs);

    EXPECT_EQ(room->StopUse(true), S_OK);
    AnswerEdit(u"四库"_qs);
    EXPECT_EQ(room->Edit(), S_OK);
    EXPECT_EQ(StoredName(iid), u"四库"_qs);
    EXPECT_EQ(StoredStatus(iid).ToInt(), -1);
    EXPECT_FALSE(Ui.ShownOf(TUIKind::Error).size());
    EXPECT_EQ(view->Log, (QStringList{u"reload"_qs, u"reload"_qs, u"reload"_qs, u"reload"_qs}));

    // A cancelled dialog writes nothing and answers 1.
    EXPECT_EQ(room->Edit(), S_FALSE);
    EXPECT_EQ(StoredName(iid), u"四库"_qs);
}

TEST_F(TBaseElementTest, FailedSaveOffersTheDialogAgain) {
    const TGUID iid = AddStoreRoom(u"一库"_qs);
    Ref<TTestStoreRoom> room = Read(iid);
    Book->Run(
        u"create trigger NoUpdate before update on EStoreRoom begin select raise(abort,'refused'); end;"_qs);
    AnswerEdit(u"二库"_qs);
    Ui.AnswerQuestion(true); // back to the dialog
    AnswerEdit(u"三库"_qs);
    Ui.AnswerQuestion(false); // give up
    EXPECT_EQ(room->Edit(), S_FALSE);
    const QList<TScriptedUIService::TShown> questions = Ui.ShownOf(TUIKind::YesNo);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0].Caption, u"保存"_qs);
    // The book's refusal is named; its own text is the box's details.
    EXPECT_EQ(questions[0].Text, u"信息二库 保存失败,是否返回编辑界面\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs);
    EXPECT_TRUE(questions[0].Details.contains(u"refused"_qs));
    // The unsaved name does not stay in the element.
    EXPECT_EQ(room->Name, u"一库"_qs);
}

// The clerk edits a row; before his "确定" another user renames, disables or deletes it. His save
// writes nothing over that unasked: the box says what the other user did, and he replaces the
// change (stores a deleted row again) or goes back to the dialog with his input. While the
// dialog is open the element is held: the idle job sees no change, a list read again leaves it.
TEST_F(TBaseElementTest, AnEditSavedAfterAnotherUserChangedOrDeletedTheRowWritesNothingUnasked) {
    enum TOther { Renames, Disables, Deletes };
    struct TCase {
        const char* Name;
        TOther Other;
        std::vector<bool> Answers;
        QString Said;
        int Dialogs;
        QString Stored; // "Status Name" in the book at the end; empty: no row
    };
    const QString back = u"\r\n选择“否”返回编辑界面,本次的修改仍在其中。"_qs;
    const QString replace = u"\r\n是否以本次的修改替换其他用户的修改?"_qs + back;
    const TCase cases[] = {
        {"renamed; he replaces the change", Renames, {true},
         u"信息二库 在编辑期间已被其他用户修改,本次的修改没有保存。"_qs + replace, 1, u"0 二库"_qs},
        {"renamed; he goes back and gives up", Renames, {false},
         u"信息二库 在编辑期间已被其他用户修改,本次的修改没有保存。"_qs + replace, 2, u"0 他库"_qs},
        {"disabled; he replaces the change", Disables, {true},
         u"信息二库 在编辑期间已被其他用户禁用,本次的修改没有保存。"_qs + replace, 1, u"-1 二库"_qs},
        {"deleted; he stores it again", Deletes, {true},
         u"信息二库 在编辑期间已被其他用户删除,本次的修改没有保存。\r\n是否重新建立该信息?"_qs + back, 1, u"0 二库"_qs},
        {"deleted; he gives up", Deletes, {false},
         u"信息二库 在编辑期间已被其他用户删除,本次的修改没有保存。\r\n是否重新建立该信息?"_qs + back, 2, QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Ui.Shown.clear();
        const TGUID iid = AddStoreRoom(u"一库"_qs);
        const Ref<TTestStoreRoom> room = Read(iid);
        const QString row = u" where IID="_qs + G(iid) + u";"_qs;
        Ui.AnswerDialog([&](QDialog& d) {
            // The other user's program, while the clerk types.
            if (c.Other == Renames) Book->Run(u"update EStoreRoom set StoreRoomName='他库',ModifiedTime=now()"_qs + row);
            if (c.Other == Disables) Book->Run(u"update EStoreRoom set Status=-1,ModifiedTime=now()"_qs + row);
            if (c.Other == Deletes) Book->Run(u"delete from EStoreRoom"_qs + row);
            EXPECT_FALSE(room->QueryIsDirty());
            EXPECT_EQ(room->LoadVArry({Variant(iid), Variant(int64_t(-1))}), S_FALSE);
            EXPECT_EQ(room->GetStatus(), 0);
            d.findChild<QLineEdit*>()->setText(u"二库"_qs);
            d.findChild<QPushButton*>(u"BtOK"_qs)->click();
        });
        for (const bool answer : c.Answers)
            Ui.AnswerQuestion(answer);
        if (c.Dialogs > 1)
            Ui.AnswerDialog([&](QDialog& d) {
                EXPECT_EQ(d.findChild<QLineEdit*>()->text(), u"二库"_qs) << "back in the dialog with his input";
            });
        EXPECT_EQ(room->Edit(), c.Dialogs == 1 ? S_OK : S_FALSE);
        EXPECT_EQ(Ui.Unused(), 0);
        const auto questions = Ui.ShownOf(TUIKind::YesNo);
        ASSERT_EQ(questions.size(), 1);
        EXPECT_EQ(questions[0].Text, c.Said);
        const QString stored = Book->Value(u"select Count(1) from EStoreRoom"_qs + row).ToInt() == 0
                                   ? QString()
                                   : u"%1 %2"_qs.arg(StoredStatus(iid).ToInt()).arg(StoredName(iid));
        EXPECT_EQ(stored, c.Stored);
        if (!c.Stored.isEmpty()) {
            EXPECT_EQ(room->Name, c.Stored.section(u' ', 1)) << "the row as stored";
        }
    }
}

// An edit whose save loses its answer reads the row again and one box says what the book
// holds, as a voucher's save does: stored (the edit ends), not stored or not known (back in the
// dialog with his input), or changed by another user (he chooses). "保存失败" is never asked of
// a lost answer. His own write stored while the read failed is never taken for another user's
// change: the next save writes over it without a question.
TEST_F(TBaseElementTest, AnEditWhoseAnswerIsLostReadsTheRowAgainAndTellsWhatTheBookHolds) {
    const Ref<ISqlDataConn> own = Book->Get_SqlDataConn();
    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(own);
    Book->Init_DataConn(conn.get(), nullptr);
    const auto ownAgain = qScopeGuard([&] { Book->Init_DataConn(own.get(), nullptr); });
    // DeletesBeforeTheWrite: the write is refused at its guard, he stores the row again, and
    // that insert is the write whose answer is lost.
    // RenamesUnderHisMark: before the write, under the very mark the clerk's write drew.
    enum TOther { Nobody, RenamesBeforeTheWrite, RenamesUnderHisMark, DeletesBeforeTheWrite, RenamesBeforeTheSecondOk };
    struct TCase {
        const char* Name;
        TLosingConn::TLose Lose;
        bool ReadsFail; // the read after the lost answer fails too
        TOther Other;
        std::vector<bool> Answers;
        QStringList Said; // "kind|text" of each box, in order
        QString Stored;   // the name in the book at the end
    };
    const QString lost = u"信息二库 保存时没有收到帐套服务器的应答,"_qs;
    const QString cause = u"\n原因: 与服务器的连接中断"_qs;
    const QString replace = u"\r\n是否以本次的修改替换其他用户的修改?\r\n选择“否”返回编辑界面,本次的修改仍在其中。"_qs;
    const QString unknown = lost + u"重新读取也没有成功,不能确定信息是否已经保存。\r\n编辑界面保持打开,请稍后再次保存:"
                                   u"再次保存时先查看信息是否已经保存,不会重复保存。"_qs + cause;
    const auto box = [](TUIKind Kind, const QString& Text) { return u"%1|%2"_qs.arg(int(Kind)).arg(Text); };
    const TCase cases[] = {
        {"stored, then the answer lost", TLosingConn::TLose::AfterRun, false, Nobody, {},
         {box(TUIKind::Info, lost + u"重新读取后确认:信息已经保存。"_qs)}, u"二库"_qs},
        {"lost before it ran", TLosingConn::TLose::BeforeRun, false, Nobody, {},
         {box(TUIKind::Warning, lost + u"重新读取后确认:信息没有保存。\r\n请在编辑界面中再次保存。"_qs + cause)}, u"三库"_qs},
        {"changed by another user, then lost; he replaces the change", TLosingConn::TLose::BeforeRun, false,
         RenamesBeforeTheWrite, {true},
         {box(TUIKind::YesNo,
              lost + u"重新读取后确认:信息在此期间已被其他用户修改,帐套中没有本次的修改。"_qs + replace + cause)},
         u"二库"_qs},
        {"changed by another user under the clerk's mark, then lost; he replaces the change",
         TLosingConn::TLose::BeforeRun, false, RenamesUnderHisMark, {true},
         {box(TUIKind::YesNo,
              lost + u"重新读取后确认:信息在此期间已被其他用户修改,帐套中没有本次的修改。"_qs + replace + cause)},
         u"二库"_qs},
        {"lost before it ran, then renamed by another user", TLosingConn::TLose::BeforeRun, false,
         RenamesBeforeTheSecondOk, {true},
         {box(TUIKind::Warning, lost + u"重新读取后确认:信息没有保存。\r\n请在编辑界面中再次保存。"_qs + cause),
          box(TUIKind::YesNo, u"信息三库 在编辑期间已被其他用户修改,本次的修改没有保存。"_qs + replace)},
         u"三库"_qs},
        {"stored, the read failing too; saved again without a question", TLosingConn::TLose::AfterRun, true, Nobody, {},
         {box(TUIKind::Error, unknown)}, u"三库"_qs},
        {"lost before it ran, the read failing too", TLosingConn::TLose::BeforeRun, true, Nobody, {},
         {box(TUIKind::Error, unknown)}, u"三库"_qs},
        {"deleted by another user; stored again, the read failing too; saved again over it",
         TLosingConn::TLose::AfterRun, true, DeletesBeforeTheWrite, {true},
         {box(TUIKind::YesNo, u"信息二库 在编辑期间已被其他用户删除,本次的修改没有保存。\r\n是否重新建立该信息?"
                              u"\r\n选择“否”返回编辑界面,本次的修改仍在其中。"_qs),
          box(TUIKind::Error, unknown)},
         u"三库"_qs},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Ui.Shown.clear();
        conn->Back();
        conn->Reconnects = 0;
        const TGUID iid = AddStoreRoom(u"一库"_qs);
        const Ref<TTestStoreRoom> room = Read(iid);
        const QString rename = u"update EStoreRoom set StoreRoomName='他库',ModifiedTime=now() where IID="_qs + G(iid) + u";"_qs;
        // A box of a save not known or not stored leads back to the dialog.
        const bool again = std::any_of(c.Said.begin(), c.Said.end(), [](const QString& Said) {
            return Said.startsWith(u"%1|"_qs.arg(int(TUIKind::Warning))) ||
                   Said.startsWith(u"%1|"_qs.arg(int(TUIKind::Error)));
        });
        // The other user's program, on its own link.
        const auto other = [&](const QString& Sql) {
            const TUnobserved setUp;
            ASSERT_EQ(own->ExecuteBatchSql(Sql), S_OK);
        };
        // The server goes as the write goes out.
        const auto lose = [&] {
            conn->Lose = c.Lose;
            conn->ReadsFail = c.ReadsFail;
        };
        Ui.AnswerDialog([&](QDialog& d) {
            // Another user's write goes just before the clerk's.
            conn->BeforeBatch = [&] {
                if (c.Other == RenamesBeforeTheWrite) other(rename);
                if (c.Other == RenamesUnderHisMark) {
                    const QString mark = MarkOf(conn->LastBatch);
                    ASSERT_FALSE(mark.isEmpty()) << conn->LastBatch.toStdString();
                    other(QString(rename).replace(u"now()"_qs, mark));
                }
                if (c.Other != DeletesBeforeTheWrite) return lose();
                other(u"delete from EStoreRoom where IID="_qs + G(iid) + u";"_qs);
                conn->BeforeBatch = lose;
            };
            d.findChild<QLineEdit*>()->setText(u"二库"_qs);
            d.findChild<QPushButton*>(u"BtOK"_qs)->click();
        });
        for (const bool answer : c.Answers)
            Ui.AnswerQuestion(answer);
        if (again)
            Ui.AnswerDialog([&](QDialog& d) {
                EXPECT_EQ(d.findChild<QLineEdit*>()->text(), u"二库"_qs) << "back in the dialog with his input";
                conn->Back();
                if (c.Other == RenamesBeforeTheSecondOk) Book->Run(rename);
                d.findChild<QLineEdit*>()->setText(u"三库"_qs);
                d.findChild<QPushButton*>(u"BtOK"_qs)->click();
            });
        EXPECT_EQ(room->Edit(), S_OK);
        EXPECT_EQ(Ui.Unused(), 0);
        QStringList said;
        for (const auto& shown : Ui.Shown)
            if (shown.Kind != TUIKind::Dialog) said << box(shown.Kind, shown.Text);
        EXPECT_EQ(said, c.Said);
        EXPECT_EQ(StoredName(iid), c.Stored);
        EXPECT_EQ(room->Name, c.Stored) << "the row as stored";
        EXPECT_GE(conn->Reconnects, 1) << "the read again opened the link again";
    }
}

// An edit refused at its guard whose read of the row again fails: the box says the row could
// not be read, never that it was deleted or asks to make it again, nothing is written, and the
// dialog comes back with his input.
TEST_F(TBaseElementTest, AnEditRefusedAtItsGuardWhoseReadAgainFailsIsNoDeletedRow) {
    const Ref<ISqlDataConn> own = Book->Get_SqlDataConn();
    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(own);
    Book->Init_DataConn(conn.get(), nullptr);
    const auto ownAgain = qScopeGuard([&] { Book->Init_DataConn(own.get(), nullptr); });
    const TGUID iid = AddStoreRoom(u"一库"_qs);
    const Ref<TTestStoreRoom> room = Read(iid);
    Ui.AnswerDialog([&](QDialog& d) {
        Book->Run(u"update EStoreRoom set StoreRoomName='他库',ModifiedTime=now() where IID="_qs + G(iid) + u";"_qs);
        // Every read after the save's batch fails.
        conn->BeforeBatch = [&] { conn->ReadFails = [](const QString&) { return true; }; };
        d.findChild<QLineEdit*>()->setText(u"二库"_qs);
        d.findChild<QPushButton*>(u"BtOK"_qs)->click();
    });
    Ui.AnswerDialog([&](QDialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>()->text(), u"二库"_qs) << "back in the dialog with his input";
        conn->ReadFails = {};
    });
    EXPECT_EQ(room->Edit(), S_FALSE);
    EXPECT_EQ(Ui.Unused(), 0);
    EXPECT_GT(conn->FailedReads, 0);
    EXPECT_TRUE(Ui.ShownOf(TUIKind::YesNo).isEmpty()) << Ui.ShownOf(TUIKind::YesNo).value(0).Text.toStdString();
    const auto warned = Ui.ShownOf(TUIKind::Warning);
    ASSERT_EQ(warned.size(), 1);
    EXPECT_TRUE(warned[0].Text.startsWith(u"信息二库 在编辑期间已被其他用户修改或删除,本次的修改没有保存;重新读取也没有成功。"_qs))
        << warned[0].Text.toStdString();
    EXPECT_EQ(StoredName(iid), u"他库"_qs);
}

TEST_F(TBaseElementTest, RefreshEventReadsAnewAndShowsTheNewPage) {
    const TGUID iid = AddStoreRoom(u"一库"_qs);
    Ref<TTestStoreRoom> room = Read(iid);
    const Ref<TRecordingView> view = MakeRef<TRecordingView>();
    Supports<IUISilk>(room)->ConnectView(view.get());
    Book->Run(Format(u"update EStoreRoom set StoreRoomName='二库' where IID=%s;", {G(iid)}));
    room->RefreshEvent();
    EXPECT_EQ(room->Name, u"二库"_qs);
    EXPECT_EQ(view->Log, QStringList{u"<p>二库</p>"_qs});
}

TEST_F(TBaseElementTest, BatchDeleteAsksOnce) {
    Ui.AnswerQuestion(false);
    EXPECT_FALSE(TDbAtomBeElement::BatchDeleteParamCheck());
    ASSERT_EQ(Ui.Shown.size(), 1);
    EXPECT_EQ(Ui.Shown[0].Kind, TUIKind::OkCancel);
    EXPECT_EQ(Ui.Shown[0].Caption, u"批量删除"_qs);
    EXPECT_EQ(Ui.Shown[0].Text, u"确定批量删除"_qs);
}

// The list's batch delete: one question for all, then each element deletes without a box.
TEST_F(TBaseElementTest, BatchDeleteLineDeletesSilently) {
    const TGUID iid = AddStoreRoom(u"一库"_qs);
    const Ref<IActionsTarget> target = Supports<IActionsTarget>(Read(iid));
    ASSERT_TRUE(target);
    QString title;
    int32_t catalog = 0;
    ASSERT_TRUE(target->GetCmdInfo(BeBatchDeleteCmdID, title, catalog));
    EXPECT_EQ(title, u"删除"_qs);
    EXPECT_EQ(catalog, 40);
    Ref<IInterface> param;
    Ui.AnswerQuestion(true);
    EXPECT_TRUE(target->BeginBatch(BeBatchDeleteCmdID, nullptr, param));
    EXPECT_EQ(target->ExecuteCmd(BeBatchDeleteCmdID, param.get(), nullptr), S_OK);
    EXPECT_EQ(Ui.Shown.size(), 1);
    EXPECT_TRUE(StoredStatus(iid).IsClear());
}

TEST_F(TBaseElementTest, DeleteLeavesTheTeams) {
    Ref<TTestStoreRoom> room = Read(AddStoreRoom(u"一库"_qs));
    const Ref<TRecordingTeam> team = MakeRef<TRecordingTeam>();
    Supports<ITeamSilk>(room)->RegTeam(team.get());
    EXPECT_EQ(room->Delete(true), S_OK);
    EXPECT_EQ(team->Removed, 1);
}

TEST_F(TBaseElementTest, ContextMenuFollowsStatusAndAskingView) {
    struct {
        const char* Name;
        int Status;
        TGUID Asked;
        QStringList Items;
    } const rows[] = {
        {"in use in a list",
         0,
         IPriorityListItem::InterfaceIID,
         {u"刷新(&R)"_qs, u"-"_qs, u"编辑(&E)"_qs, u"-"_qs, u"删除(&D)"_qs, u"禁用(&S)"_qs}},
        {"in use on a page",
         0,
         GUID_NULL,
         {u"刷新(&R)"_qs, u"-"_qs, u"编辑(&E)"_qs, u"-"_qs, u"禁用(&S)"_qs}},
        {"disabled in a list",
         -1,
         IPriorityListItem::InterfaceIID,
         {u"刷新(&R)"_qs, u"-"_qs, u"编辑(&E)"_qs, u"启用(&S)"_qs, u"-"_qs, u"删除(&D)"_qs}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Ref<TTestStoreRoom> room = Read(AddStoreRoom(u"一库"_qs, row.Status));
        QList<QAction*> items;
        EXPECT_EQ(room->InitContextMenu(items, row.Asked), S_OK);
        QStringList captions;
        for (QAction* item : items)
            captions << (item->isSeparator() ? u"-"_qs : item->text());
        EXPECT_EQ(captions, row.Items);
        qDeleteAll(items);
    }

    // A click runs the command as the user would.
    Ref<TTestStoreRoom> room = Read(AddStoreRoom(u"二库"_qs));
    QList<QAction*> items;
    room->InitContextMenu(items, IPriorityListItem::InterfaceIID);
    Ui.AnswerQuestion(true);
    for (QAction* item : items)
        if (item->text() == u"禁用(&S)"_qs) item->trigger();
    EXPECT_EQ(room->GetStatus(), -1);
    qDeleteAll(items);
}

TEST_F(TBaseElementTest, QuickFilterFindsNamesAndTheirInitials) {
    struct {
        QString Name;
        QString Typed;
        bool Found;
    } const rows[] = {
        {u"中国"_qs, u"zg"_qs, true},
        {u"中国"_qs, u"ZG"_qs, true},
        {u"中国"_qs, u"国"_qs, true},
        {u"中国"_qs, u"zgx"_qs, false},
        {u"丰田刹车片A1"_qs, u"ftscp"_qs, true},
        {u"丰田刹车片A1"_qs, u"scpa1"_qs, true},
        {u"亍丌兀"_qs, u"cjw"_qs, true},
        {u"Bosch 火花塞"_qs, u"bosch hhs"_qs, true},
        {u"中国"_qs, QString(), true},
    };
    Ref<TTestStoreRoom> room = MakeRef<TTestStoreRoom>();
    for (const auto& row : rows) {
        SCOPED_TRACE((row.Name + u" / "_qs + row.Typed).toStdString());
        room->LoadVArry(
            {Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(), row.Name});
        EXPECT_EQ(room->QueryMatchText(row.Typed), row.Found);
    }
}

TEST_F(TBaseElementTest, LinkNamesTheKindAndTheRow) {
    const TGUID iid = AddStoreRoom(u"一库"_qs);
    Ref<TTestStoreRoom> room = Read(iid);
    const QString href = StoreRoomType.ToString() + u".items["_qs + iid.ToString() + u"]"_qs;
    EXPECT_EQ(room->Href(), href);
    EXPECT_EQ(room->Get_HrefText(), u"<A title=\"库房 一库\" href=\"velms:"_qs + href + u"\">一库</A>"_qs);
    EXPECT_EQ(room->Data().ToString(), u"<p>一库</p>"_qs);

    // A name with markup shows as text in the link.
    Ref<TTestStoreRoom> hostile = Read(AddStoreRoom(u"<b>A&B</b>"_qs));
    EXPECT_EQ(hostile->Get_HrefText(), u"<A title=\"库房 &lt;b&gt;A&amp;B&lt;/b&gt;\" href=\"velms:"_qs +
                                           hostile->Href() + u"\">&lt;b&gt;A&amp;B&lt;/b&gt;</A>"_qs);
}

TEST_F(TBaseElementTest, WriteInsertsANewRowAndUpdatesAnExistingOne) {
    Ref<TTestStoreRoom> room = MakeRef<TTestStoreRoom>();
    room->Set_AccountBook(Book.get());
    room->Name = u"新库"_qs;
    EXPECT_EQ(room->Synchronization(1, nullptr), S_OK);
    ASSERT_NE(room->IID(), GUID_NULL);
    EXPECT_EQ(StoredName(room->IID()), u"新库"_qs);
    room->Name = u"改名"_qs;
    EXPECT_EQ(room->Synchronization(1, nullptr), S_OK);
    EXPECT_EQ(StoredName(room->IID()), u"改名"_qs);
    EXPECT_EQ(
        Book->Value(u"select count(*) from EStoreRoom where StoreRoomName in ('新库','改名');"_qs).ToInt(),
        1);
}

TEST_F(TBaseElementTest, FolderPathsOfAWare) {
    const TGUID root = Book->AddFolder(u"全部配件"_qs, GUID_NULL, true);
    const TGUID a = Book->AddFolder(u"发动机"_qs, root);
    const TGUID b = Book->AddFolder(u"点火"_qs, a);
    struct {
        const char* Name;
        TGUID Folder;
        QString FullPath;
        QString FolderPath;
    } const rows[] = {
        {"two levels down", b, u"全部配件\\发动机\\点火"_qs, u"发动机"_qs},
        {"top level", a, u"全部配件\\发动机"_qs, u"发动机"_qs},
        {"root", root, u"全部配件"_qs, QString()},
        {"no folder", CreateRandomGUID(), QString(), QString()},
    };
    Ref<TTestWare> ware = MakeRef<TTestWare>();
    ware->Set_AccountBook(Book.get());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        ware->SetPathIID(row.Folder);
        EXPECT_EQ(ware->Get_FullPath(), row.FullPath);
        EXPECT_EQ(ware->Get_FolderPath(), row.FolderPath);
    }
    // A folder's own texts start at its parent.
    EXPECT_EQ(Supports<IInFolderElement>(Book->Folders.value(b))->Get_FullPath(), u"全部配件\\发动机"_qs);
}

TEST_F(TBaseElementTest, FolderLoopEndsTheWalk) {
    const TGUID a = Book->AddFolder(u"甲"_qs, GUID_NULL);
    const TGUID b = Book->AddFolder(u"乙"_qs, a);
    dynamic_cast<TTestFolder*>(Book->Folders.value(a).get())->SetPathIID(b);
    EXPECT_EQ(FolderFullPath(Book->Folders.value(b).get()), u"甲\\乙"_qs);
    EXPECT_EQ(FolderTopCaption(Book->Folders.value(b).get()), u"甲"_qs);
}

TEST_F(TBaseElementTest, SetFrequencyWritesTheOrder) {
    const TGUID iid = CreateRandomGUID();
    Book->Run(Format(u"insert into EWare(IID,Status,WareName) values (%s,0,'火花塞');", {G(iid)}));
    Ref<TTestWare> ware = MakeRef<TTestWare>();
    ware->Set_AccountBook(Book.get());
    ware->SetUniqueIID(iid);
    EXPECT_EQ(ware->SetFrequency(12), S_OK);
    EXPECT_EQ(Book->Value(Format(u"select Frequency from EWare where IID=%s;", {G(iid)})).ToInt(), 12);
}

} // namespace
} // namespace kv::test
