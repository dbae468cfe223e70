// Store rooms on a real book: the list in its saved order and the order command's round trip
// and refusal, a room entered and edited through the dialogs as a user does, the path lookups,
// the list row's styles, the list as a catalogue row, the delete guard of a room with stock
// rows and an edit saved after another program renamed the room.
#include "basedata/B.StoreRoom.h"
#include "basedata/tests/TestBaseData.h"

#include "accountbook/AccountBookSchema.h"
#include "core/tests/TestModal.h"
#include "core/tests/TestShots.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Inserts a room created at the given time with Frequency 0; answers its GUID.
TGUID AddRoom(TBaseDataBook& B, const QString& Name, const QString& Created, int Status = 0) {
    const TGUID iid = CreateRandomGUID();
    B.Run(Format(
        u"insert into EStoreRoom(IID,PathIID,Status,Comments,Internal,Frequency,EstablishTime,ModifiedTime,"
        u"StoreRoomName,SerialCode) values (%s,%s,%d,'',0,0,#%s#,#%s#,%s,'');",
        {G(iid), G(GUID_NULL), Status, Created, Created, S(Name)}));
    return iid;
}

Ref<TAllStoreRoom> NewList(TBaseDataBook& B) {
    Ref<TAllStoreRoom> list = MakeRef<TAllStoreRoom>();
    list->Set_AccountBook(&B.Book);
    return list;
}

QStringList Names(TAllStoreRoom& List) {
    QStringList names;
    for (int i = 0; i < List.Get_StoreRoomCount(); ++i)
        names << List.Get_StoreRoom(i)->Caption();
    return names;
}

// Runs the list's menu item of that caption, as a click in the cell view's menu.
void RunMenuItem(TAllStoreRoom& List, const QString& Caption) {
    QList<QAction*> items;
    List.InitContextMenu(items, ICellView::InterfaceIID);
    QAction* chosen = nullptr;
    for (QAction* item : items)
        if (item->text() == Caption) chosen = item;
    ASSERT_TRUE(chosen) << Caption.toStdString();
    chosen->trigger();
    qDeleteAll(items);
}

TEST(StoreRoomList, ReadsInCreationOrderAndKeepsTheOrderTheUserSaved) {
    TBaseDataBook b;
    b.Run(u"delete from EStoreRoom;"_qs);
    AddRoom(b, u"一号库"_qs, u"2020-01-01 08:00:00"_qs);
    AddRoom(b, u"二号库"_qs, u"2020-01-02 08:00:00"_qs);
    AddRoom(b, u"三号库"_qs, u"2020-01-03 08:00:00"_qs);
    Ref<TAllStoreRoom> list = NewList(b);
    ASSERT_EQ(Names(*list), (QStringList{u"一号库"_qs, u"二号库"_qs, u"三号库"_qs}));

    // The user sorts the list by name, descending, which shows the second on top; then saves.
    const Ref<ICellSet> cells = Supports<ICellSet>(static_cast<ICollection*>(list.get()));
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells->GetFunc()->Sort({1}, true, nullptr), S_OK);
    ASSERT_EQ(Supports<IElement>(cells->Get_Elements()->Get(0))->Caption(), u"二号库"_qs);
    TScriptedUIService ui;
    RunMenuItem(*list, u"保存当前目录顺序(&Q)"_qs);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Info).isEmpty());
    EXPECT_EQ(b.Value(u"select Frequency from EStoreRoom where StoreRoomName='二号库';"_qs).ToInt(), 3);
    EXPECT_EQ(b.Value(u"select Frequency from EStoreRoom where StoreRoomName='三号库';"_qs).ToInt(), 2);

    const QStringList shown{u"二号库"_qs, u"三号库"_qs, u"一号库"_qs};
    EXPECT_EQ(b.Value(u"select Frequency from EStoreRoom where StoreRoomName='一号库';"_qs).ToInt(), 1);
    EXPECT_EQ(Names(*list), shown);
    EXPECT_EQ(Names(*NewList(b)), shown);
}

TEST(StoreRoomList, OrderWithoutTheDeleteRightIsRefusedAndWritesNothing) {
    TBaseDataBook b(AllBeRights & ~(1 << 3));
    Ref<TAllStoreRoom> list = NewList(b);
    ASSERT_EQ(list->Get_StoreRoomCount(), 1);
    TScriptedUIService ui;
    RunMenuItem(*list, u"保存当前目录顺序(&Q)"_qs);
    ASSERT_EQ(ui.ShownOf(TUIKind::Info).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Info)[0].Text, u"设置数据默认顺序"_qs);
    EXPECT_EQ(b.Value(u"select Frequency from EStoreRoom;"_qs).ToInt(), 0);
}

TEST(StoreRoomList, FindsRoomsByPathAndIndexOnly) {
    TBaseDataBook b;
    const TGUID disabled = AddRoom(b, u"停用库"_qs, u"2020-01-01 08:00:00"_qs, BeStatusDisabled);
    Ref<TAllStoreRoom> list = NewList(b);
    // Not read yet: the room comes from the book.
    Ref<IStoreRoomElement> found =
        Supports<IStoreRoomElement>(list->GetAttrbute(Format(u"Items[%s]", {disabled.ToString()})));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Caption(), u"停用库"_qs);
    EXPECT_FALSE(found->IsEnabled());
    for (const QString& part : {Format(u"items[%s]", {CreateRandomGUID().ToString()}), u"items[不是GUID]"_qs,
                                Format(u"folders[%s]", {disabled.ToString()}), QString()})
        EXPECT_FALSE(list->GetAttrbute(part)) << part.toStdString();

    ASSERT_EQ(list->Get_StoreRoomCount(), 2); // the built-in room and the disabled one
    EXPECT_FALSE(list->Get_StoreRoom(-1));
    EXPECT_FALSE(list->Get_StoreRoom(2));
    // The disabled room was made first: it lists first, greyed.
    auto* row = dynamic_cast<TAdvStoreRoomElement*>(list->Get_StoreRoom(0).get());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Caption(), u"停用库"_qs);
    EXPECT_EQ(row->ColumnStyle(1), 0x10200000u);
    EXPECT_EQ(row->ColumnStyle(10), 0x80200000u);
    auto* builtIn = dynamic_cast<TAdvStoreRoomElement*>(list->Get_StoreRoom(1).get());
    EXPECT_EQ(builtIn->ColumnStyle(1), 0x10000000u);
    EXPECT_EQ(builtIn->Values(0).ToString(), u"0001"_qs);
}

TEST(StoreRoomList, ShowsAsACatalogueRowOfItsNameAndFolderType) {
    TBaseDataBook b;
    Ref<TAllStoreRoom> list = NewList(b);
    const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(static_cast<ICollection*>(list.get()));
    ASSERT_TRUE(row);
    ASSERT_EQ(row->ColumnCount(), 2);
    const QStringList captions{u"名称"_qs, u"类型"_qs}, values{u"库房目录"_qs, u"文件夹"_qs};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(row->Columns(i), captions[i]);
        EXPECT_EQ(row->Values(i).ToString(), values[i]);
        EXPECT_EQ(row->ColumnsPriority(i), 0);
        EXPECT_EQ(row->ColumnStyle(i), 0x10000000u);
    }
    EXPECT_EQ(row->ColumnsPriority(2), -1);
    EXPECT_EQ(row->Values(2).ToString(), QString());
}

TEST(StoreRoomList, RoomAnswersItsStockThroughTheReportsSlot) {
    TBaseDataBook b;
    Ref<TAllStoreRoom> list = NewList(b);
    Ref<IStoreRoomElement> room = list->Get_StoreRoom(0);
    auto* syntax = dynamic_cast<ISyntax*>(room.get());
    ASSERT_TRUE(syntax);
    EXPECT_FALSE(syntax->GetAttrbute(u"storage"_qs)); // no reports: nothing, no error
    Ref<IInterface> stock = MakeRef<TInterfaceList>();
    IStoreRoomElement* asked = nullptr;
    StoreRoomSlots().NewRealTimeStock = [&](IStoreRoomElement* Room) {
        asked = Room;
        return stock;
    };
    EXPECT_EQ(syntax->GetAttrbute(u"RealStorage"_qs).get(), stock.get());
    EXPECT_EQ(asked, room.get());
    EXPECT_FALSE(syntax->GetAttrbute(u"items"_qs));

    // The bar: the room's name, then the stock link that the same slot follows.
    Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    ASSERT_EQ(dynamic_cast<IViewElement2*>(room.get())->Init_NavBars(bar.get()), 1);
    ASSERT_GE(bar->Count(), 1);
    EXPECT_EQ(Supports<IElement>(bar->Get(0))->Caption(), u"默认库房"_qs);
    StoreRoomSlots() = {};
}

TEST(StoreRoomEditing, NewRoomsAreEnteredAndEditedThroughTheDialogs) {
    TBaseDataBook b;
    Ref<TAllStoreRoom> list = NewList(b);
    ASSERT_EQ(list->Get_StoreRoomCount(), 1);

    TScriptedUIService ui;
    // An empty name is refused at the name field; the dialog stays open for the name.
    ui.AnswerDialog([](QDialog& d) {
        TypeInto(d, u"ESerialCode"_qs, u"K02"_qs);
        ClickOK(d);
        ASSERT_TRUE(d.isVisible());
        TypeInto(d, u"EStoreRoomName"_qs, u"东区仓库"_qs);
        TypeInto(d, u"EPhone"_qs, u"0571-1234"_qs);
        ClickOK(d);
    });
    QList<QAction*> items;
    EXPECT_EQ(list->InitContextMenu(items, ICellView::InterfaceIID), S_OK) << "the cell view shows a menu answered 0";
    ASSERT_GE(items.size(), 5);
    EXPECT_EQ(items[1]->text(), u"新建 库房 (&N)"_qs);
    EXPECT_EQ(items.last()->text(), u"保存当前目录顺序(&Q)"_qs);
    qDeleteAll(items);
    RunMenuItem(*list, u"新建 库房 (&N)"_qs);
    ASSERT_EQ(ui.ShownOf(TUIKind::Balloon).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Balloon)[0].Caption, u"必录项"_qs);
    EXPECT_EQ(ui.ShownOf(TUIKind::Balloon)[0].Text, u"不能为空"_qs);

    ASSERT_EQ(list->GetElements()->Count(), 2);
    auto* room = dynamic_cast<TStoreRoomElement*>(list->GetElements()->Get(1).get());
    ASSERT_TRUE(room);
    EXPECT_EQ(b.Value(Format(u"select Phone from EStoreRoom where IID=%s;", {G(room->IID())})).ToString(),
              u"0571-1234"_qs);
    EXPECT_EQ(room->Detail.SerialCode, u"K02"_qs);

    ui.AnswerDialog(TypeAndOK({{u"EStoreRoomName"_qs, u"东区<仓库>"_qs}, {u"EAddress"_qs, u"杭州"_qs}}));
    ASSERT_EQ(room->Edit(), S_OK);
    EXPECT_EQ(
        b.Value(Format(u"select StoreRoomName from EStoreRoom where IID=%s;", {G(room->IID())})).ToString(),
        u"东区<仓库>"_qs);
    EXPECT_EQ(room->Get_OrganName(), u"东区<仓库>"_qs);
    // The page shows the name as text, never as markup.
    EXPECT_TRUE(room->Content().contains(u"东区&lt;仓库&gt;"_qs));
    EXPECT_TRUE(room->Content().contains(u"杭州"_qs));
}

// A room edited in its dialog, run modally, as the clerk works it (clicks and keys through the
// window system), while another user's program renames it and the list is read again: the
// clerk's save writes nothing over the other's name unasked. He goes back to the dialog with his
// name, saves again, and on his choice his name replaces the other's.
TEST(StoreRoomEditing, ASaveAfterAnotherProgramRenamedTheRoomAsksBeforeReplacingIt) {
    TBaseDataBook b;
    Ref<TAllStoreRoom> list = NewList(b);
    auto* room = dynamic_cast<TStoreRoomElement*>(list->Get_StoreRoom(0).get());
    ASSERT_TRUE(room);
    const QString row = Format(u" where IID=%s;", {G(room->IID())});
    TVoucherFile::TOpened other = b.File.Open(u"李四"_qs);
    TModalUIService ui;
    const auto clickOK = [](QDialog& d) {
        auto* ok = d.findChild<QPushButton*>(u"BtOK"_qs);
        ASSERT_TRUE(ok);
        ClickThroughWindow(*ok);
    };
    ui.AnswerModally([&](QDialog& d) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        ASSERT_EQ(other.Conn->ExecuteBatchSql(u"update EStoreRoom set StoreRoomName='他库',ModifiedTime=now()"_qs + row),
                  S_OK);
        ASSERT_EQ(list->Synchronization(0, nullptr), S_OK); // the list read again meanwhile
        auto* name = d.findChild<QLineEdit*>(u"EStoreRoomName"_qs);
        ASSERT_TRUE(name);
        ClickThroughWindow(*name);
        ASSERT_EQ(QApplication::focusWidget(), name);
        ASSERT_TRUE(KeyToFocusWindow(Qt::Key_A, Qt::ControlModifier));
        ASSERT_TRUE(KeyToFocusWindow(Qt::Key_Delete));
        // Chinese comes as the input method commits it, to the object that has the focus.
        QInputMethodEvent commit;
        commit.setCommitString(u"东区仓库"_qs);
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &commit);
        clickOK(d);
    });
    ui.AnswerQuestion(false); // back to the dialog
    ui.AnswerModally([&](QDialog& d) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        EXPECT_EQ(d.findChild<QLineEdit*>(u"EStoreRoomName"_qs)->text(), u"东区仓库"_qs) << "his name kept";
        EXPECT_EQ(b.Value(u"select StoreRoomName from EStoreRoom"_qs + row).ToString(), u"他库"_qs);
        d.grab().save(ShotPath(u"storeroom_renamed_meanwhile.png"_qs));
        clickOK(d);
    });
    ui.AnswerQuestion(true); // his name replaces the other's
    ASSERT_EQ(room->Edit(), S_OK);
    EXPECT_EQ(ui.Unused(), 0);
    const QString asked = u"信息东区仓库 在编辑期间已被其他用户修改,本次的修改没有保存。\r\n"
                          u"是否以本次的修改替换其他用户的修改?\r\n选择“否”返回编辑界面,本次的修改仍在其中。"_qs;
    const auto questions = ui.ShownOf(TUIKind::YesNo);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0].Text, asked);
    EXPECT_EQ(questions[1].Text, asked);
    EXPECT_EQ(b.Value(u"select StoreRoomName from EStoreRoom"_qs + row).ToString(), u"东区仓库"_qs);
    EXPECT_EQ(room->Get_OrganName(), u"东区仓库"_qs);
    QMessageBox shot(QMessageBox::Question, questions[0].Caption, questions[0].Text, QMessageBox::Yes | QMessageBox::No);
    shot.show();
    shot.grab().save(ShotPath(u"storeroom_renamed_question.png"_qs));
}

TEST(StoreRoomEditing, RoomWithStockRowsCannotBeDeleted) {
    TBaseDataBook b;
    Ref<TAllStoreRoom> list = NewList(b);
    auto* room = dynamic_cast<TStoreRoomElement*>(list->Get_StoreRoom(0).get());
    ASSERT_TRUE(room);
    b.Run(Format(u"update EStoreRoom set Internal=0;"_qs, {}));
    room->Refresh();
    EXPECT_FALSE(room->QueryIsReferenced());
    b.Run(Format(u"insert into RWareIn(IID,StoreRoomIID,Amount,PerPrice) values (%s,%s,1,1);",
                 {G(CreateRandomGUID()), G(BuiltInStoreRoomIID)}));
    TScriptedUIService ui;
    EXPECT_EQ(room->Delete(true), E_FAIL);
    EXPECT_EQ(b.Value(u"select Count(1) from EStoreRoom;"_qs).ToInt(), 1);
}

} // namespace
} // namespace kv::test
