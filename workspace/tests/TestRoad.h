// The program as a user starts it on fresh, empty data folders, and the hands that work its window:
// typing into edits and dates, choosing in combos and selection dialogs, clicks in the navigator,
// right clicks into lists, links on pages and grids, context commands, the task panel's tabs and
// buttons, and stock vouchers posted in their frames. Shared by the end-to-end tests.
#pragma once

#include "Core.UI/Mneyedit.h"
#include "Core.UI/Velm.GridEdit.h"
#include "Core.UI/tests/GridFixtures.h"
#include "Core.UI/tests/TestEdits.h"
#include "Core.UI/uElementEdit.h"
#include "Core.UI/uElmentListCombo.h"
#include "Core.UI/Velm.RgnPart.Tab.h"
#include "Core.UI/Velm.RgnPart.ToolBtn.h"
#include "Core.UI/uRgnGraphic.h"
#include "Core.UI/uTabs.h"
#include "basedata/B.Cust.Frm.h"
#include "basedata/B.Provider.Frm.h"
#include "basedata/B.StoreRoom.Frm.h"
#include "basedata/B.Ware.Frm.h"
#include "basedata/Kv.Account.Append.Frm.h"
#include "core/Velm.Prog.h"
#include "core/tests/TestShots.h"
#include "core/velm.ECS.h"
#include "product/Kv.def.h"
#include "reports/uFmMonthSettleWizard.h"
#include "views/Velm.GridView.h"
#include "views/Velm.ExcelOLE.h"
#include "views/Velm.ViewParams.h"
#include "views/tests/TestSelect.h"
#include "views/uCellView.h"
#include "vouchers/Vr.InStoreRoom.Frm.h"
#include "vouchers/Vr.MoveWare.Frm.h"
#include "vouchers/Vr.Order.Frm.h"
#include "vouchers/Vr.OutStoreRoom.Frm.h"
#include "workspace/Velm.FmMain.h"
#include "workspace/tests/TestProduct.h"
#include "workspace/uFolderView.h"
#include "workspace/uFrmTaskPanel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <memory>

namespace kv::test {

// Makes the dialog the active window at once. A dialog opened from a list's pop-up menu is
// made active without running the event loop: the menu's deferred deletion must wait until
// the menu's own click has returned, as it does under the program's event loop.
inline void ActivateNow(QDialog& Dialog) {
    Dialog.show();
    QApplication::setActiveWindow(&Dialog);
}

// Types into the edit as the user types: it takes the focus, its text is selected and
// replaced; Chinese arrives as an input method commits it.
inline void TypeInto(QWidget* Edit, const QString& Text) {
    Edit->setFocus();
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    TypeText(Edit, Text);
}

// The dialog's frame of that class (frames are plain widgets: no meta-object cast finds them).
template <class F> inline F* FrameIn(QDialog& Dialog) {
    for (QWidget* child : Dialog.findChildren<QWidget*>())
        if (auto* frame = dynamic_cast<F*>(child)) return frame;
    return nullptr;
}

inline void ClickOk(QDialog& Dialog) {
    QTest::mouseClick(Dialog.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
}

// Ticks or clears the append dialog's "保存后,继续新增" with a click, as needed.
inline void SetContinue(QDialog& Dialog, bool More) {
    auto* box = Dialog.findChild<QCheckBox*>(u"cbContinue"_qs);
    if (box && box->isChecked() != More) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
}

// Saves the append dialog once, "保存后,继续新增" cleared: the dialog closes.
inline void SaveOnce(QDialog& Dialog) {
    SetContinue(Dialog, false);
    ClickOk(Dialog);
    EXPECT_FALSE(Dialog.isVisible());
}

// Answers the next selection dialog as the user does: a double click on the row wanted.
inline void ChooseInSelection(TScriptedUIService& Ui, int Row = 0) {
    Ui.AnswerDialog([Row](QDialog& s) {
        auto& form = dynamic_cast<TFmSelect&>(s);
        ShowActive(&form);
        DoubleClickRow(form.LView, Row);
    });
}

// Picks the entry (a store room, a catalog) in the combo as the keyboard does it in an edit
// dialog (where the arrows move between the fields): Space opens its list, the arrows and
// Enter choose there.
inline void ChooseRoom(QComboBox* Rooms, const QString& Name) {
    const int row = Rooms->findText(Name);
    ASSERT_GE(row, 0) << Name.toStdString() << " is not offered";
    Rooms->setFocus();
    QTest::keyClick(Rooms, Qt::Key_Space);
    QAbstractItemView* list = Rooms->view();
    ASSERT_TRUE(list->isVisible());
    for (int i = 0; i < Rooms->count() && list->currentIndex().row() != row; ++i) QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    // The frame's window is active again once the closed pop-up's activation events are done.
    QTest::qWait(20);
    ShowActive(Rooms->window());
    EXPECT_EQ(Rooms->currentText(), Name);
}

// Types the date into the date box, section by section.
inline void TypeDate(QDateEdit* Date, const QString& Text) {
    Date->setFocus();
    QTest::keyClick(Date, Qt::Key_Home);
    QTest::keyClicks(Date, Text);
    EXPECT_EQ(Date->date().toString(u"yyyy-MM-dd"_qs), Text);
}

// A ware line typed as the user types it: part of the ware's number in the ware cell, Enter
// opens the wares found in the selection dialog, the row wanted is taken there, then the
// quantity and Enter.
inline void EnterLine(TScriptedUIService& Ui, QDialog& Frame, TFrmWareVoucher& F, int Line, const QString& Part, int Row,
               const QString& Quantity, int NumberCol = 5) {
    Ui.AnswerDialog([Row](QDialog& s) {
        ShowActive(&s);
        for (int i = 0; i < Row; ++i) PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Return);
    });
    F.DrawGrid1->setFocus();
    F.DrawGrid1->FocusCell(1, Line, true);
    QCoreApplication::processEvents();
    TypeKeys(Part);
    PressKey(Qt::Key_Return);
    ShowActive(&Frame);
    EXPECT_EQ(Ui.Unused(), 0) << "the wares found were offered in the selection dialog";
    EXPECT_EQ(F.DrawGrid1->Col(), NumberCol) << "on the quantity after the ware";
    TypeKeys(Quantity);
    PressKey(Qt::Key_Return);
}

// Works through the menu shown: each entry but the last is highlighted with the arrow keys and
// its submenu opened with the right arrow, the last is clicked. When an entry is missing or
// disabled the menus are closed and the failure names what the menu offered.
inline void ClickMenuPath(QMenu* Menu, const QStringList& Path) {
    QMenu* top = Menu;
    for (int i = 0; Menu && i < Path.size(); ++i) {
        QAction* found = nullptr;
        QStringList offered;
        for (QAction* action : Menu->actions())
            if (action->isEnabled() && action->isVisible() && !action->isSeparator()) {
                offered << action->text();
                if (action->text() == Path[i]) found = action;
            }
        if (!found) {
            ADD_FAILURE() << "the menu has no " << Path[i].toStdString() << "; it offers "
                          << offered.join(u", "_qs).toStdString();
            break;
        }
        if (i + 1 == Path.size())
            return QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(found).center());
        for (int k = 0; k < Menu->actions().size() && Menu->activeAction() != found; ++k)
            QTest::keyClick(Menu, Qt::Key_Down);
        QTest::keyClick(Menu, Qt::Key_Right);
        Menu = found->menu() && found->menu()->isVisible() ? found->menu() : nullptr;
        if (!Menu) ADD_FAILURE() << Path[i].toStdString() << " opens no submenu";
    }
    top->close();
}

// The program on fresh, empty data folders, started and closed as a user starts and closes it.
class TRoad {
public:
    QTemporaryDir Dir;
    QDir Shots;
    std::unique_ptr<TFmMain> Window;
    int Shot = 0;

    // Shots names the folder among the run's pictures that takes the screenshots.
    explicit TRoad(const QString& ShotFolder = u"EndToEnd"_qs) : Shots(ShotPath(ShotFolder)) {
        kv::TestApp();
        qputenv("XDG_DATA_HOME", Dir.filePath(u"data"_qs).toUtf8());
        qputenv("XDG_CONFIG_HOME", Dir.filePath(u"config"_qs).toUtf8());
        qputenv("ZEZER_MACHINE_CONFIG_DIR", Dir.filePath(u"machine"_qs).toUtf8());
        Shots.mkpath(u"."_qs);
    }
    ~TRoad() {
        if (Window) Close();
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("ZEZER_MACHINE_CONFIG_DIR");
    }

    // The program starts as its entry starts it, on the book of Address when one is given (as on
    // the command line), and the administrator logs in with the empty password; the login
    // dialog is answered as a user answers it.
    void Start(TScriptedUIService& Ui, const QString& Address = QString()) {
        InitKvProgram();
        Window = std::make_unique<TFmMain>();
        Window->resize(1200, 800);
        Window->InitOption();
        Window->show();
        Ui.AnswerDialog([this](QDialog& Dialog) {
            auto& login = dynamic_cast<TFmJetJLDLogin&>(Dialog);
            ShowActive(&login);
            EXPECT_EQ(login.EUserName->currentText(), u"Administrator"_qs);
            EXPECT_TRUE(login.EPassWrd->text().isEmpty());
            Snap(&login, "login");
            QTest::mouseClick(login.BtOk, Qt::LeftButton);
        });
        Window->StartUp(Address.isEmpty() ? QStringList{u"zezer"_qs} : QStringList{u"zezer"_qs, Address});
        ShowActive(Window.get());
    }
    // The user closes the window; the program ends.
    void Close() {
        Window->close();
        Window.reset();
        ReleaseKvProgram();
        ProgramSlots() = {};
        AccountBookSlots() = {};
        KvUncDriverSlots() = {};
        KvAccountBookSlots() = {};
    }

    // The navigator's node of that caption, below the node of the parent caption (any parent
    // when empty); the parent is opened first as the user opens it, by a double click.
    QTreeWidgetItem* NavigatorNode(const QString& Caption, const QString& Parent = QString()) {
        auto* tree = Window->findChild<TFolderView*>();
        if (!tree) return nullptr;
        for (QTreeWidgetItem* node : tree->findItems(Caption, Qt::MatchExactly | Qt::MatchRecursive)) {
            if (!Parent.isEmpty() && (!node->parent() || node->parent()->text(0) != Parent)) continue;
            return node;
        }
        return nullptr;
    }
    // A click on the node, as the user clicks it in the navigator: the window opens its element.
    void ClickNavigator(QTreeWidgetItem* Node) {
        if (!Node) return ADD_FAILURE() << "no such navigator node";
        QTreeWidget* tree = Node->treeWidget();
        if (Node->parent() && !Node->parent()->isExpanded()) {
            tree->scrollToItem(Node->parent());
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(Node->parent()).center());
        }
        tree->scrollToItem(Node);
        const QPoint at = tree->visualItemRect(Node).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    }

    // Opens the list of that caption in the navigator, below the node of the parent caption.
    void OpenList(const QString& Caption, const QString& Parent) {
        QTreeWidgetItem* node = NavigatorNode(Caption, Parent);
        if (!node) return ADD_FAILURE() << "no navigator node " << Caption.toStdString();
        ClickNavigator(node);
        const Ref<IElement> shown = Supports<IElement>(Window->Get_Route()->Current());
        EXPECT_EQ(shown ? shown->Caption() : QString(), Caption);
    }
    // The cell view of the page the window shows.
    TCellView* ShownList() {
        QWidget* page = Window->ViewStack()->currentWidget();
        return page ? page->findChild<TCellView*>() : nullptr;
    }
    // The row of the list the window shows in which a shown cell holds the text; -1 for none.
    int ShownRowOf(const QString& Text) {
        TCellView* list = ShownList();
        const Ref<ICellSet> cells = list ? list->GetCellset() : Ref<ICellSet>();
        for (int r = 0; cells && r < list->GetRowCount(); ++r)
            for (int c = 0; c < list->model()->columnCount(); ++c)
                if (cells->CellSet_Get_CellValue(c, r).ToString() == Text) return r;
        return -1;
    }
    bool ListShows(const QString& Text) { return ShownRowOf(Text) >= 0; }
    // The cell of the list the window shows in the row that holds RowText and the column
    // captioned Column; Unassigned when there is none.
    Variant ShownCell(const QString& RowText, const QString& Column) {
        const int row = ShownRowOf(RowText);
        if (row < 0) return {};
        const Ref<ICellSet> cells = ShownList()->GetCellset();
        const Ref<IColumnsAble> columns = cells->GetColumnsAble();
        for (int c = 0; columns && c < ShownList()->model()->columnCount(); ++c)
            if (columns->Get_VisibleCaption(c) == Column) return cells->CellSet_Get_CellValue(c, row);
        return {};
    }
    // A right click into the list the window shows, below its rows (or on the row that shows
    // OnRow), and a click on the item of the menu that pops up (a path of items goes through
    // submenus).
    void RunListMenu(const QStringList& Path, const QString& OnRow = QString()) {
        TCellView* list = ShownList();
        if (!list) return ADD_FAILURE() << "the window shows no list";
        QPoint at(20, list->viewport()->height() - 10);
        if (!OnRow.isEmpty()) {
            const int row = ShownRowOf(OnRow);
            if (row < 0) return ADD_FAILURE() << "the list shows no " << OnRow.toStdString();
            at = list->visualRect(list->model()->index(row, 0)).center();
        }
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &click);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return ADD_FAILURE() << "no menu popped up";
        ClickMenuPath(menu, Path);
    }
    void RunListMenu(const QString& Item) { RunListMenu(QStringList{Item}); }

    // A click on the link of that text on the HTML page the window shows.
    void ClickLink(const QString& Text) {
        QWidget* page = Window->ViewStack()->currentWidget();
        auto* browser = page ? page->findChild<QTextBrowser*>() : nullptr;
        if (!browser) return ADD_FAILURE() << "the window shows no HTML page";
        QTextCursor found = browser->document()->find(Text);
        if (found.isNull()) return ADD_FAILURE() << "the page has no link " << Text.toStdString();
        found.setPosition(found.selectionStart() + 1);
        const QPoint at = browser->cursorRect(found).center();
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
    }
    // The grid the window shows.
    TGridViewer* ShownGrid() {
        QWidget* page = Window->ViewStack()->currentWidget();
        return page ? page->findChild<TGridViewer*>() : nullptr;
    }
    // The visible column and the row of the grid's cell that holds the text; false for none.
    bool FindGridCell(const QString& Text, int& Column, int& Row) {
        TGridViewer* grid = ShownGrid();
        const Ref<ICellSet> cells = grid ? grid->Cellset() : Ref<ICellSet>();
        const Ref<IColumnsAble> columns = cells ? cells->GetColumnsAble() : Ref<IColumnsAble>();
        for (Row = 0; columns && Row < cells->Get_Elements()->Count(); ++Row)
            for (Column = 0; Column < columns->Get_VisibleCount(); ++Column)
                if (cells->CellSet_Get_CellValue(Column, Row).ToString() == Text) return true;
        return false;
    }
    // The cell of the grid the window shows in the row that holds RowText and the column
    // captioned Column; Unassigned when there is none.
    Variant GridCell(const QString& RowText, const QString& Column) {
        int column = 0, row = 0;
        if (!FindGridCell(RowText, column, row)) return {};
        const Ref<ICellSet> cells = ShownGrid()->Cellset();
        const Ref<IColumnsAble> columns = cells->GetColumnsAble();
        for (int c = 0; c < columns->Get_VisibleCount(); ++c)
            if (columns->Get_VisibleCaption(c) == Column) return cells->CellSet_Get_CellValue(c, row);
        return {};
    }
    bool GridShows(const QString& Text) {
        int column = 0, row = 0;
        return FindGridCell(Text, column, row);
    }
    // A click on the link cell of that text in the grid the window shows (its window active, as
    // the grid takes clicks only then).
    void ClickGridLink(const QString& Text) {
        ShowActive(Window.get());
        int column = 0, row = 0;
        if (!FindGridCell(Text, column, row)) return ADD_FAILURE() << "the grid has no cell " << Text.toStdString();
        const QRect cell = ShownGrid()->CellRect(column + 1, row + 1); // after the row numbers and the header
        ClickAt(*ShownGrid(), QPoint(cell.left() + 8, cell.center().y()));
    }
    // A click on the link cell Offset columns right of the cell that holds RowText, on its
    // right-aligned amount.
    void ClickGridLinkBeside(const QString& RowText, int Offset) {
        ShowActive(Window.get());
        int column = 0, row = 0;
        if (!FindGridCell(RowText, column, row)) return ADD_FAILURE() << "the grid has no cell " << RowText.toStdString();
        // The cell is brought into view as the arrow keys bring it.
        ShownGrid()->FocusCell(column + Offset + 1, row + 1, true);
        const QRect cell = ShownGrid()->CellRect(column + Offset + 1, row + 1);
        ClickAt(*ShownGrid(), QPoint(cell.right() - 12, cell.center().y()));
    }
    // The caption of the element the window shows.
    QString ShownCaption() {
        const Ref<IElement> shown = Supports<IElement>(Window->Get_Route()->Current());
        return shown ? shown->Caption() : QString();
    }
    // A click on "上下文命令" and then on the item of that text in the menu that drops down.
    void RunContextCommand(const QString& Item) { RunButtonMenu(u"上下文命令"_qs, Item); }
    // A click on the menu button of that text above the window ("文件(&F)", ...) and then on the
    // item of that text in the menu that drops down.
    // A path of items goes through submenus.
    void RunButtonMenu(const QString& Button, const QStringList& Path) {
        QToolButton* commands = nullptr;
        for (QToolButton* button : Window->findChildren<QToolButton*>())
            if (button->text() == Button) commands = button;
        if (!commands || !commands->isEnabled()) return ADD_FAILURE() << "no menu button " << Button.toStdString();
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            shown = true;
            ClickMenuPath(menu, Path);
        });
        QTest::mouseClick(commands, Qt::LeftButton);
        EXPECT_TRUE(shown) << Button.toStdString() << " dropped no menu";
    }
    void RunButtonMenu(const QString& Button, const QString& Item) {
        RunButtonMenu(Button, QStringList{Item});
    }
    // A click on the button of that caption in the command bar above the page ("打印", ...).
    void ClickBar(const QString& Caption) {
        TRgnGraphic* bar = Window->CommandBar();
        for (const Ref<IRgnPart>& part : bar->Rgns)
            if (auto* button = dynamic_cast<TBtnPart_ToolBtn*>(part.get()); button && button->Title == Caption) {
                const QPoint at = part->RgnRect().translated(part->GetRgnOrigin()).center();
                QTest::mouseMove(bar, at);
                QTest::mouseClick(bar, Qt::LeftButton, {}, at);
                return;
            }
        ADD_FAILURE() << "no command-bar button " << Caption.toStdString();
    }
    // A double click on the cell that holds the text in the list the window shows: the window
    // opens the row's element.
    void OpenListRow(const QString& Text) {
        TCellView* list = ShownList();
        const int row = ShownRowOf(Text);
        if (!list || row < 0) return ADD_FAILURE() << "the list shows no " << Text.toStdString();
        ShowActive(Window.get());
        const Ref<ICellSet> cells = list->GetCellset();
        for (int c = 0; c < list->model()->columnCount(); ++c)
            if (cells->CellSet_Get_CellValue(c, row).ToString() == Text) {
                const QRect cell = list->visualRect(list->model()->index(row, c));
                const QPoint at(cell.left() + 6, cell.center().y());
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
                QCoreApplication::processEvents();
                return;
            }
    }
    // A click on the page's link of that caption, in the navigation bar beside the page's caption.
    void ClickNavigationLink(const QString& Caption) {
        TRgnGraphic* bar = Window->NavigationBar();
        for (const Ref<IRgnPart>& part : bar->Rgns)
            if (auto* tab = dynamic_cast<TBtnPart_NormalTab*>(part.get()); tab && tab->Title == Caption) {
                const QPoint at = part->DrawRectInClient().center();
                QTest::mouseMove(bar, at);
                QTest::mouseClick(bar, Qt::LeftButton, {}, at);
                return;
            }
        ADD_FAILURE() << "the navigation bar has no " << Caption.toStdString();
    }
    // A click on the task panel's tab of that caption.
    void ClickTab(const QString& Caption) {
        TVelmTabControl* tabs = Window->Tabs();
        for (int i = 0; i < tabs->Tabs().Count(); ++i)
            if (tabs->Tabs()[i]->Caption() == Caption) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->Tabs()[i]->TabRect().center());
                return;
            }
        ADD_FAILURE() << "no tab " << Caption.toStdString();
    }
    // A click on the shown button of that caption: a voucher-making button ("制单" shows them),
    // "后退" above the window.
    void ClickButton(const QString& Caption) {
        for (QToolButton* button : Window->findChildren<QToolButton*>())
            if (button->text() == Caption && button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << Caption.toStdString();
    }

    // The voucher-making button of that caption on the task panel's "制单" tab.
    void MakeVoucher(const QString& Caption) {
        ClickTab(u"制单"_qs);
        ClickButton(Caption);
    }

    // A number the book file answers, read through the window's open book.
    int Count(const QString& Sql) {
        Variant n;
        Window->ActiveBook()->Get_SqlDataConn()->ExecuteOneValueSql(Sql, n);
        return n.ToInt();
    }

    // A picture of the widget, numbered in the order of the road.
    void Snap(QWidget* Widget, const char* Name) {
        Widget->grab().save(Shots.filePath(QString::asprintf("%02d-%s.png", ++Shot, Name)));
    }
};

// Two store rooms, two brake parts and a provider, written straight into the open book.
inline void AddRoomsWaresAndProvider(TRoad& road) {
    const Ref<ISqlDataConn> conn = road.Window->ActiveBook()->Get_SqlDataConn();
    ASSERT_EQ(conn->ExecuteBatchSql(
                  u"insert into EStoreRoom(IID,PathIID,Status,Comments,Internal,Frequency,EstablishTime,ModifiedTime,"
                  u"StoreRoomName,SerialCode) values ('{5A0C1E11-0000-4000-8000-000000000001}',"
                  u"'{00000000-0000-0000-0000-000000000000}',0,'',0,0,now(),now(),'一号库','');\r\r\n"
                  u"insert into EStoreRoom(IID,PathIID,Status,Comments,Internal,Frequency,EstablishTime,ModifiedTime,"
                  u"StoreRoomName,SerialCode) values ('{5A0C1E11-0000-4000-8000-000000000002}',"
                  u"'{00000000-0000-0000-0000-000000000000}',0,'',0,1,now(),now(),'二号库','');\r\r\n"
                  u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,InPrice,OutPrice,unitName) values "
                  u"('{5A0C1E11-0000-4000-8000-000000000003}','{406664D3-0A68-4747-8341-D719F84F29E9}',0,'BRK-01',"
                  u"'刹车片',12,20,'件');\r\r\n"
                  u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,InPrice,OutPrice,unitName) values "
                  u"('{5A0C1E11-0000-4000-8000-000000000005}','{406664D3-0A68-4747-8341-D719F84F29E9}',0,'BRK-02',"
                  u"'刹车盘',40,65,'件');\r\r\n"
                  u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName) values "
                  u"('{5A0C1E11-0000-4000-8000-000000000004}','{21FAD026-D034-4604-A3A7-E3E6001BAD34}',0,'P01',"
                  u"'东风配件');"_qs),
              S_OK);
}

// A ware line as typed: part of a ware number, the row taken in the selection dialog, the
// quantity.
struct TLineInput {
    QString Part;
    int Row;
    QString Quantity;
};

// A stock voucher entered and posted as the user does it: its button on the "制单" tab opens
// its frame; the partner is chosen in the selection dialog (and must be Partner), then the store
// room, the catalog when one is given, the date and the lines; "保存后,继续新增" cleared, OK,
// and the question to post answered Yes. Snapshot names the frame's picture. Answers the sum
// of the lines the frame showed.
inline Currency PostStockVoucher(TRoad& Road, TScriptedUIService& Ui, const QString& Button,
                                 const QString& Partner, const QString& Date, const QList<TLineInput>& Lines,
                                 const char* Snapshot, const QString& Catalog = QString()) {
    Currency sum;
    Ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        auto* f = FrameIn<TFrmStockVoucher>(d);
        ASSERT_TRUE(f);
        ChooseInSelection(Ui);
        QTest::mouseClick(f->bSelectOrgan, Qt::LeftButton);
        ShowActive(&d);
        EXPECT_EQ(f->EOrganElement->text(), Partner);
        ChooseRoom(f->EStoreRoomElement, u"一号库"_qs);
        if (!Catalog.isEmpty()) ChooseRoom(f->ECatalog, Catalog);
        TypeDate(f->EVrDate, Date);
        for (int i = 0; i < Lines.size(); ++i) EnterLine(Ui, d, *f, i + 1, Lines[i].Part, Lines[i].Row, Lines[i].Quantity);
        EXPECT_EQ(f->WareSet->GetWareLineCnt(), Lines.size());
        sum = f->WareSet->GetSum();
        Road.Snap(&d, Snapshot);
        SetContinue(d, false);
        Ui.AnswerQuestion(true);
        ClickOk(d);
        EXPECT_FALSE(d.isVisible());
    });
    Road.ClickTab(u"制单"_qs);
    Road.ClickButton(Button);
    return sum;
}

} // namespace kv::test
