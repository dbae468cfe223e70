// The line-editing grid over ware lines, worked as a user works it: typing binds wares (a lookup
// that raises shows its error and typing goes on), the step below the last line appends one,
// line commands, the foot, paste, the pick list and its keys, the first input-method commit,
// and ware selection from the typed text.
#include "Core.UI/Velm.GridEdit.h"

#include "Core.UI/Kv.Event.SelectWare.h"
#include "core/tests/TestShots.h"
#include "GridFixtures.h"
#include "ImageProbe.h"
#include "core/Exception.h"
#include "core/UIService.h"
#include "core/Velm.PaintReport.h"
#include "core/uCommClass.h"
#include "product/Kv.AdvWareRow.h"
#include "product/tests/TestWares.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The product's book whose path resolver finds the ware manager.
class TSelectBook : public TFakeKvBook {
public:
    QStringList Paths;
    Ref<TFakeElement> Manager = MakeRef<TFakeElement>(u"配件"_qs);
    bool Lost = false; // the link to the book is lost: looking a ware up raises, as its read does
    Ref<IInterface> QuerySyntaxObject(const QString& Path) override {
        Paths << Path;
        return Manager;
    }
    Ref<IWareElement> GetWareBySN(const QString& Text) override {
        if (Lost) throw Exception(u"账套连接已断开"_qs);
        return TFakeKvBook::GetWareBySN(Text);
    }
};

// In-store lines whose ware cell offers the ware manager for the default selection, whose
// car-model cell is a check box and whose unit cell a check box with its caption.
class TCheckSet : public TWareSet {
public:
    Ref<IInterface> Manager;
    bool RichText = false; // the ware cell's rich value is a text, not the manager
    TCheckSet() : TWareSet(TAdvWareRowClass::Of<TInAdvWareRow>()) {}
    Variant Get_CellRichValue(int Column, int Row) override {
        if (Column == 0) return RichText ? Variant(u"配件"_qs) : Variant(Manager);
        return TWareSet::Get_CellRichValue(Column, Row);
    }
    Variant Get_CellValue(int Column, int Row) override {
        ++CellReads;
        return TWareSet::Get_CellValue(Column, Row);
    }
    uint32_t Get_CellStyle(int Column, int Row) override {
        ++CellReads;
        // The style of a price reads the ware's average price from the book: refused, as a read
        // after the command's stop or while the link is down is.
        if (Column == FailingColumn && Row == FailingRow) Abort();
        if (Column == 2) return ecsBoolean;
        if (Column == 3) return ecsBoolean | ecsBoolCaption;
        if (Column == MarkedColumn) return TWareSet::Get_CellStyle(Column, Row) | ecsMarkError;
        return TWareSet::Get_CellStyle(Column, Row);
    }
    int MarkedColumn = -1; // a column whose cells carry the error mark
    int FailingColumn = -1, FailingRow = -1; // the cell whose style cannot be read
    int CellReads = 0;                       // cell values and styles read
};

class TGridEditTest : public testing::Test {
protected:
    TProgramScope Program;
    Ref<TSelectBook> Book = MakeRef<TSelectBook>();
    Ref<TFakeWare> Bolt = AddWare(u"B-100"_qs, u"螺栓"_qs);
    Ref<TFakeWare> Lamp = AddWare(u"L-200"_qs, u"大灯"_qs);
    Ref<TFakeWare> Belt = AddWare(u"T-300"_qs, u"皮带"_qs);
    Ref<TWareSet> Set;
    std::unique_ptr<TAdvDrawGrid> Grid;
    // What the selection window was asked, and what it answers (null: cancelled).
    QStringList Asked;
    Ref<IInterfaceList> Chosen;
    // The set is a TCheckSet and the editor has no button command of the form.
    bool Checks = false;

    Ref<TFakeWare> AddWare(const QString& sn, const QString& name) {
        Ref<TFakeWare> ware = NewWare(sn, name, u"捷达"_qs);
        Book->Wares << ware;
        return ware;
    }

    void SetUp() override {
        ProgramSlots().SelectElements = [this](IProgram*, IInterface* container, const QString& text) {
            Asked << Supports<IElement>(container)->Caption() + u'|' + text;
            return Chosen;
        };
    }
    void TearDown() override {
        Grid.reset();
        QApplication::clipboard()->clear();
    }

    // A voucher grid over lines of the kind holding the wares (none for a null), then empty lines.
    template <class TRow = TInAdvWareRow> void Open(const QList<TFakeWare*>& wares, int empty = 0) {
        if (Checks) {
            Ref<TCheckSet> set = MakeRef<TCheckSet>();
            set->Manager = Book->Manager;
            Set = set;
        } else {
            Set = MakeRef<TWareSet>(TAdvWareRowClass::Of<TRow>());
        }
        Set->Set_AccountBook(Book.get());
        for (int i = 0; i < wares.size(); ++i) Set->NewRow();
        for (int i = 0; i < wares.size(); ++i)
            if (wares[i]) Line(i)->Set_WareElement(wares[i]);
        for (int i = 0; i < empty; ++i) Set->NewRow();
        Grid = MakeGrid<TAdvDrawGrid>(620, 260);
        Grid->SetDefaultColWidth(15);
        Grid->SetDefaultRowHeight(20);
        Grid->SetDefaultDrawing(false);
        Grid->SetOptions(TVelmCustomGrid::goVertLine | TVelmCustomGrid::goHorzLine | TVelmCustomGrid::goRowSizing |
                         TVelmCustomGrid::goColSizing | TVelmCustomGrid::goEditing);
        Grid->SetReturnAsTab(true);
        Grid->SetShowFoot(true);
        Grid->OnCreateEditorEvent = [this](TAdvDrawGrid* grid) {
            auto* editor = new TAdvInplaceEdit(grid);
            editor->OnGetPickListItems = [](int32_t col, int32_t, QStringList& items) {
                if (col != 5) return false; // the quantity column of the in-store line
                items = {u"一=1"_qs, u"二=2"_qs, u"三=3"_qs};
                return true;
            };
            if (!Checks) editor->OnEditButtonClick = [this](TAdvDrawGrid* grid) {
                TGridSelectBuilder builder;
                builder.InputGrid = grid;
                builder.AccountBook = Book;
                builder.SelectWareExecute(5);
            };
            return editor;
        };
        Grid->SetColCount(8);
        const int widths[] = {15, 108, 108, 60, 50, 64, 78, 80};
        for (int c = 0; c < 8; ++c) Grid->SetColWidths(c, widths[c]);
        Grid->SetRowSet(Set);
        ShowActive(Grid.get());
        Grid->setFocus();
        QCoreApplication::processEvents();
    }
    Ref<TWareRow> Line(int i) { return Ref<TWareRow>(dynamic_cast<TWareRow*>(Set->Get_Elements()->Get(i).get())); }
    int Lines() { return Set->Get_Elements()->Count(); }
    TAdvInplaceEdit* Editor() { return qobject_cast<TAdvInplaceEdit*>(Grid->InplaceEditor()); }
    QString Cell(int col, int row) { return Set->Get_CellValue(col - 1, row - 1).ToString(); }
    // Moves to a cell and gives the editor the focus.
    void GoTo(int col, int row) {
        Grid->FocusCell(col, row, true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(Editor() && Editor()->isVisible());
        ASSERT_EQ(QApplication::focusWidget(), Editor());
    }
    void Key(int key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    }
    QPoint ClientCenter(int col, int row) { return Grid->CellRect(col, row).center(); }
    static Ref<IInterfaceList> ListOf(const QList<Ref<IInterface>>& items) {
        Ref<IInterfaceList> list = MakeRef<TInterfaceList>();
        for (const Ref<IInterface>& item : items) list->Add(item);
        return list;
    }
};

} // namespace

TEST_F(TGridEditTest, TypingANumberBindsTheWareAndTheStepBelowTheLastLineAppendsOne) {
    Open({}, 1);
    EXPECT_EQ(Grid->ColCount(), Set->Get_ColumnCount() + 1);
    EXPECT_EQ(Grid->Get_RowCount(), 1 + Grid->Get_PageRowCount() / 2);
    ASSERT_TRUE(Editor() && Editor()->isVisible()) << "the editor waits on the first cell before any key";
    EXPECT_EQ(QApplication::focusWidget(), Editor());

    QTest::keyClicks(Editor(), u"B-100"_qs);
    EXPECT_EQ(Line(0)->Get_WareIID(), Bolt->IID()) << "every keystroke is written to the line";
    EXPECT_EQ(Cell(2, 1), u"螺栓"_qs);
    EXPECT_EQ(Editor()->text(), u"B-100"_qs);
    EXPECT_EQ(Editor()->cursorPosition(), 5) << "the write-back never re-seeds the editor";

    Key(Qt::Key_Down);
    EXPECT_EQ(Lines(), 2) << "stepping off a filled last line appends a line";
    EXPECT_EQ(Grid->Row(), 2);
    Key(Qt::Key_Down);
    EXPECT_EQ(Grid->Row(), 2) << "no step below an empty last line";
    EXPECT_EQ(Lines(), 2);

    // Binding nothing keeps the lines.
    Grid->SetRowSet(nullptr);
    EXPECT_EQ(Grid->RowSet().get(), static_cast<IRowSet*>(Set.get()));
}

TEST_F(TGridEditTest, AKeystrokeWhoseWareLookupRaisesShowsTheErrorAndTypingGoesOn) {
    Open({}, 1);
    TScriptedUIService ui;
    Book->Lost = true;
    QTest::keyClicks(Editor(), u"B"_qs);
    ASSERT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Error).first().Text, u"账套连接已断开"_qs);
    EXPECT_EQ(Editor()->text(), u"B"_qs) << "the key typed stays in the editor";
    EXPECT_FALSE(Line(0)->IsAssigned());

    Book->Lost = false;
    QTest::keyClicks(Editor(), u"-100"_qs);
    EXPECT_EQ(Line(0)->Get_WareIID(), Bolt->IID()) << "the next keys bind the ware once the book answers";
    EXPECT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
}

TEST_F(TGridEditTest, AnInputMethodCommitLandsInTheCellFromTheFirstKey) {
    Open({}, 1);
    GoTo(3, 1); // the car-model column, plain text
    QInputMethodEvent commit;
    commit.setCommitString(u"捷达"_qs);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &commit);
    EXPECT_EQ(Line(0)->Detail.Applycar, u"捷达"_qs);
    EXPECT_EQ(Editor()->text(), u"捷达"_qs);
}

TEST_F(TGridEditTest, EnterMovesToTheNextColumnOrDownAndRunsTheEllipsisCommand) {
    Open({Bolt.get()}, 1);
    GoTo(3, 1);
    Key(Qt::Key_Return);
    EXPECT_EQ(Grid->Col(), 4) << "Enter is Tab in a voucher grid";
    Grid->SetReturnAsTab(false);
    Key(Qt::Key_Return);
    EXPECT_EQ(Grid->Col(), 4);
    EXPECT_EQ(Grid->Row(), 2);

    // The Enter that moves leaves the new cell's text selected, so that typing replaces it; an
    // Enter that stays (no line below an empty last one) takes the selection away, and selects
    // the whole text again.
    Grid->SetReturnAsTab(true);
    GoTo(2, 1);
    Key(Qt::Key_Return);
    ASSERT_EQ(Grid->Col(), 3);
    ASSERT_FALSE(Editor()->text().isEmpty());
    EXPECT_EQ(Editor()->selectedText(), Editor()->text());
    Grid->SetReturnAsTab(false);
    GoTo(3, 2);
    Editor()->setText(u"捷达"_qs);
    Editor()->selectAll();
    Key(Qt::Key_Return);
    ASSERT_EQ(Grid->Row(), 2);
    EXPECT_FALSE(Editor()->hasSelectedText());
    Key(Qt::Key_Return);
    EXPECT_EQ(Editor()->selectedText(), u"捷达"_qs);
    Grid->SetReturnAsTab(true);

    // The empty ware-number cell of line 2 carries the ellipsis: Enter selects, and stays.
    GoTo(1, 2);
    ASSERT_EQ(Editor()->EditStyle(), esEllipsis);
    Chosen.reset();
    Key(Qt::Key_Return);
    EXPECT_EQ(Asked, QStringList{u"配件|"_qs});
    EXPECT_EQ(Book->Paths, QStringList{QString::fromUtf16(WareManagerPath)});
    EXPECT_EQ(Grid->Col(), 1);
    EXPECT_EQ(Grid->Row(), 2);
}

TEST_F(TGridEditTest, WareSelectionFillsLinesFromTheCurrentOneDown) {
    struct TCase {
        const char* Name;
        int Lines;          // lines before: line 2 empty, the others holding Bolt
        QString Typed;      // on line 2
        int ChosenCount;    // -1: cancelled
        int LinesAfter;
        QList<TFakeWare*> Wares; // lines 2.. after
        TGridCoord Cell;
    };
    const QString code13 = u"6901234567892"_qs, code12 = u"690123456789"_qs;
    const TCase cases[] = {
        {"13 characters, one ware: on to the next line", 2, code13, 1, 3, {Lamp.get()}, {1, 3}},
        {"12 characters, one ware: stays in column 5", 2, code12, 1, 2, {Lamp.get()}, {5, 2}},
        {"three wares over four lines replace lines 3 and 4", 4, code12, 3, 4,
         {Lamp.get(), Belt.get(), Bolt.get()}, {5, 2}},
        {"three wares over two lines append lines 3 and 4", 2, code12, 3, 4,
         {Lamp.get(), Belt.get(), Bolt.get()}, {5, 2}},
        {"cancelled: nothing changes", 2, code12, -1, 2, {nullptr}, {1, 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QList<TFakeWare*> before;
        for (int i = 0; i < c.Lines; ++i) before << (i == 1 ? nullptr : Bolt.get());
        Open(before);
        GoTo(1, 2);
        ASSERT_EQ(Editor()->EditStyle(), esEllipsis);
        QTest::keyClicks(Editor(), c.Typed);
        QList<Ref<IInterface>> items = {Lamp, Belt, Bolt};
        Chosen = c.ChosenCount < 0 ? nullptr : ListOf(items.mid(0, c.ChosenCount));
        Key(Qt::Key_Return);
        EXPECT_EQ(Lines(), c.LinesAfter);
        for (int i = 0; i < c.Wares.size(); ++i)
            EXPECT_EQ(Line(1 + i)->Get_WareIID(), c.Wares[i] ? c.Wares[i]->IID() : GUID_NULL) << "line " << i + 2;
        EXPECT_EQ(Line(0)->Get_WareIID(), Bolt->IID());
        EXPECT_EQ(Grid->Col(), c.Cell.X);
        EXPECT_EQ(Grid->Row(), c.Cell.Y);
        EXPECT_EQ(Asked.last(), u"配件|"_qs + c.Typed);
    }
}

TEST_F(TGridEditTest, LineCommandsInsertDeleteAndClearTheLineChosenByItsNumber) {
    Open({Bolt.get(), Lamp.get(), Belt.get()});
    QList<QAction*> items;
    EXPECT_TRUE(Grid->InitContextMenu(ClientCenter(2, 2), items)) << "no menu on a line that is not chosen";
    EXPECT_TRUE(items.isEmpty());

    ClickAt(*Grid, ClientCenter(0, 2));
    EXPECT_EQ(Grid->RowSelectIndex(), 2);
    EXPECT_EQ(Grid->Row(), 2) << "a press on a number moves to its line";
    EXPECT_FALSE(Grid->InitContextMenu(ClientCenter(3, 2), items));
    QStringList captions;
    for (QAction* a : items) captions << (a->isSeparator() ? u"-"_qs : a->text());
    EXPECT_EQ(captions, (QStringList{u"插入(&I)"_qs, u"删除(&D)"_qs, u"清除内容(&N) "_qs, u"-"_qs}));
    items[1]->trigger(); // delete line 2
    qDeleteAll(items);
    ASSERT_EQ(Lines(), 2);
    EXPECT_EQ(Line(1)->Get_WareIID(), Belt->IID()) << "the lines below move up";
    EXPECT_EQ(Grid->Row(), 2);
    EXPECT_EQ(Grid->RowSelectIndex(), -1);

    Grid->SelectLine(1);
    Grid->InsertGridRowEvent();
    ASSERT_EQ(Lines(), 3);
    EXPECT_FALSE(Line(0)->IsAssigned());
    EXPECT_EQ(Line(1)->Get_WareIID(), Bolt->IID());
    Grid->SelectLine(2);
    Grid->ClearGridRowEvent();
    EXPECT_EQ(Lines(), 3);
    EXPECT_FALSE(Line(1)->IsAssigned());

    // Outside the lines nothing happens; the only line deleted leaves an empty one.
    Grid->SelectLine(9);
    Grid->DelGridRowEvent();
    EXPECT_EQ(Lines(), 3);
    for (int i = 0; i < 3; ++i) {
        Grid->SelectLine(1);
        Grid->DelGridRowEvent();
    }
    ASSERT_EQ(Lines(), 1);
    EXPECT_FALSE(Line(0)->IsAssigned());
}

TEST_F(TGridEditTest, TheFootIsReadAfterWritesNotWhilePainting) {
    Open({Bolt.get(), Lamp.get()});
    Line(0)->Set_Number(Currency(2));
    Grid->ReadLines();
    const int reads = Grid->LineReads();
    (void)Grid->grab();
    (void)Grid->grab();
    EXPECT_EQ(Grid->LineReads(), reads) << "painting reads no sums";
    GoTo(5, 2); // quantity of line 2
    Editor()->selectAll();
    QTest::keyClicks(Editor(), u"4"_qs);
    EXPECT_EQ(Set->Get_ColumnSum(4).ToCurrency(), Currency(6));
    EXPECT_GT(Grid->LineReads(), reads) << "a typed quantity reads the sums again";
}

// Painting never reads a cell: the lines are read when bound and after a change, and kept. A
// cell whose read fails (its ware's figure refused by the book) shows "未能读取" while every
// other cell shows its value, and is read again with the next change; the paint itself ends
// whole (the tests' main fails on a paint that throws).
TEST_F(TGridEditTest, PaintingReadsNoCellAndACellWhoseReadFailedSaysSo) {
    Checks = true;
    Open({Bolt.get(), Lamp.get(), Belt.get()});
    auto* set = dynamic_cast<TCheckSet*>(Set.get());
    ASSERT_TRUE(set);
    Set->Set_CellValue(5, 1, 12);
    set->FailingColumn = 5;
    set->FailingRow = 1;
    Grid->ReadLines();
    EXPECT_EQ(Grid->KeptText(6, 2), TAdvDrawGrid::NotReadText);
    EXPECT_EQ(Grid->KeptText(6, 1), Grid->KeptText(6, 3)) << "the other lines' prices read";
    EXPECT_EQ(Grid->KeptText(2, 2), u"大灯"_qs) << "the line's other cells read";
    set->CellReads = 0;
    const QImage image = Grid->viewport()->grab().toImage();
    image.save(ShotPath(u"gridedit_notread.png"_qs));
    EXPECT_EQ(set->CellReads, 0) << "painting reads no cell";
    const QPoint origin = Grid->viewport()->mapFrom(Grid.get(), QPoint());
    for (int row = 1; row <= 3; ++row)
        for (int col = 1; col < Grid->ColCount(); ++col) {
            SCOPED_TRACE(testing::Message() << "line " << row << ", column " << col);
            const QRect cell = Grid->CellRect(col, row).translated(origin).adjusted(1, 1, -1, -1);
            EXPECT_GT(InkBounds(image, cell, [](QRgb p) { return qGray(p) > 200; }).width(), cell.width() / 2)
                << "the cell is drawn on its light fill, not left black";
        }
    const QRect notRead = Grid->CellRect(6, 2).translated(origin);
    EXPECT_FALSE(InkBounds(image, notRead, [](QRgb p) { return qGray(p) < 200; }).isEmpty())
        << "未能读取 shows";
    set->FailingRow = -1;
    GoTo(5, 2);
    Editor()->selectAll();
    QTest::keyClicks(Editor(), u"3"_qs);
    EXPECT_EQ(Grid->KeptText(6, 2), u"12.00"_qs) << "read again with the next change";
}

// A cell drawing that throws, EAbort included, is reported (the program logs it; the tests fail
// on it), not left as a half-drawn grid in silence.
TEST(TAdvDrawGrid, ACellDrawingThatThrowsIsReported) {
    auto grid = MakeGrid<TVelmDrawGrid>(300, 120);
    grid->setObjectName(u"Lines"_qs);
    grid->OnDrawCell = [](int32_t ACol, int32_t ARow, const QRect&, TGridDrawState) {
        if (ACol == 1 && ARow == 1) Abort();
    };
    QStringList reports;
    const TPaintFailureHandler before = SetPaintFailureHandler([&](const QString& Text) { reports << Text; });
    (void)grid->viewport()->grab();
    SetPaintFailureHandler(before);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_TRUE(reports[0].contains(u"Lines"_qs)) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(u"EAbort"_qs)) << reports[0].toStdString();
}

TEST_F(TGridEditTest, PasteWritesElementListsOverTheLinesAndTextLinesDownTheColumn) {
    Open({Bolt.get(), Bolt.get()});
    GoTo(1, 2);
    QApplication::clipboard()->setMimeData(new TInterfaceListMimeData(ListOf({Lamp, Belt})));
    Grid->PasteFromClipboard();
    ASSERT_EQ(Lines(), 3);
    EXPECT_EQ(Line(0)->Get_WareIID(), Bolt->IID());
    EXPECT_EQ(Line(1)->Get_WareIID(), Lamp->IID());
    EXPECT_EQ(Line(2)->Get_WareIID(), Belt->IID());
    EXPECT_TRUE(Grid->CanEdit());
    EXPECT_EQ(Editor()->text(), u"L-200"_qs) << "the editor shows the pasted cell";

    // Text of several lines pasted in the editor goes to the grid, one line per row.
    GoTo(3, 2);
    QApplication::clipboard()->setText(u"桑塔纳\r\n捷达\r\n富康\r\n"_qs);
    Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Lines(), 4);
    EXPECT_EQ(Line(1)->Detail.Applycar, u"桑塔纳"_qs);
    EXPECT_EQ(Line(3)->Detail.Applycar, u"富康"_qs);
    // One line stays in the editor.
    QApplication::clipboard()->setText(u"夏利"_qs);
    Editor()->selectAll();
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Line(1)->Detail.Applycar, u"夏利"_qs);
    EXPECT_EQ(Lines(), 4);
}

TEST_F(TGridEditTest, ThePickListOpensWithoutFocusAndTakesItsKeysFromTheEditor) {
    Open({Bolt.get(), Lamp.get(), Belt.get()});
    GoTo(5, 1); // quantity: a pick list of "一=1", "二=2", "三=3"
    ASSERT_EQ(Editor()->EditStyle(), esPickList);
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Editor()->ListVisible());
    TAdvPopupListbox* list = Editor()->PickList();
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(list->windowFlags() & Qt::Tool);
    EXPECT_TRUE(list->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(QApplication::focusWidget(), Editor()) << "the focus stays in the editor";
    EXPECT_EQ(list->currentRow(), 0) << "the text 1 names the item 一=1";
    EXPECT_EQ(list->height(), 3 * 20 + 4);
    Key(Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    Key(Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(Line(0)->Get_Number(), Currency(2)) << "the part after = is written";
    EXPECT_EQ(Grid->Col(), 5) << "Enter on the open list only closes it";

    // Typed characters search the open list; Esc closes it without taking anything.
    Key(Qt::Key_Down, Qt::AltModifier);
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, u"三"_qs);
    QCoreApplication::sendEvent(Editor(), &typed);
    EXPECT_EQ(list->currentRow(), 2);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Editor()->ListVisible());
    EXPECT_EQ(Line(0)->Get_Number(), Currency(2));

    // A double click takes the next item, wrapping.
    Editor()->SetTextQuietly(u"2"_qs);
    QTest::mouseDClick(Editor(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Line(0)->Get_Number(), Currency(3));
    QTest::mouseDClick(Editor(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Line(0)->Get_Number(), Currency(1));

    // The list shown for the picture with a few lines.
    Key(Qt::Key_Down, Qt::AltModifier);
    QImage shot = Grid->window()->grab().toImage();
    QPainter p(&shot);
    p.drawPixmap(list->mapToGlobal(QPoint(0, 0)) - Grid->mapToGlobal(QPoint(0, 0)), list->grab());
    p.end();
    shot.save(ShotPath(QStringLiteral("grid_edit.png")));
    Key(Qt::Key_Escape);
}

// A right click on a line number, the header or the corner reaches the grid's menu handler at
// that point (the voucher frame opens the line menu from it), as one on the cells does.
TEST_F(TGridEditTest, RightClicksOnThePinnedPartsReachTheMenuHandler) {
    Open({Bolt.get(), Lamp.get()});
    ShowActive(Grid.get());
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QList<QPoint> asked;
    QObject::connect(Grid.get(), &QWidget::customContextMenuRequested, [&](const QPoint& ViewportPos) {
        const QPoint client = Grid->WidgetToClient(Grid->viewport()->mapTo(Grid.get(), ViewportPos));
        const TGridCoord cell = Grid->MouseCoord(client.x(), client.y());
        asked << QPoint(cell.X, cell.Y);
    });
    for (const QPoint cell : {QPoint(0, 2), QPoint(3, 0), QPoint(0, 0), QPoint(3, 1)}) {
        const QPoint at = Grid->ClientToWidget(ClientCenter(cell.x(), cell.y()));
        QWidget* under = Grid->childAt(at);
        ASSERT_TRUE(under);
        const QPoint local = under->mapFrom(Grid.get(), at);
        QContextMenuEvent click(QContextMenuEvent::Mouse, local, under->mapToGlobal(local));
        QApplication::sendEvent(under, &click);
    }
    EXPECT_EQ(asked, (QList<QPoint>{QPoint(0, 2), QPoint(3, 0), QPoint(0, 0), QPoint(3, 1)}));
}

TEST_F(TGridEditTest, TheDefaultSelectionFillsTheCellAndAppendsLinesBelow) {
    Checks = true;
    Open({Bolt.get(), nullptr});
    GoTo(1, 2);
    ASSERT_EQ(Editor()->EditStyle(), esEllipsis);
    Chosen = ListOf({Lamp, Belt, Bolt});
    Key(Qt::Key_Return);
    EXPECT_EQ(Asked, QStringList{u"配件|"_qs});
    ASSERT_EQ(Lines(), 5) << "lines 2, 3 and 4 filled, and an empty line 5";
    EXPECT_EQ(Line(1)->Get_WareIID(), Lamp->IID());
    EXPECT_EQ(Line(2)->Get_WareIID(), Belt->IID());
    EXPECT_EQ(Line(3)->Get_WareIID(), Bolt->IID());
    EXPECT_FALSE(Line(4)->IsAssigned());
    EXPECT_EQ(Editor()->text(), u"L-200"_qs);

    // Cancelled: nothing changes.
    Chosen.reset();
    Key(Qt::Key_Return);
    EXPECT_EQ(Lines(), 5);
    EXPECT_EQ(Line(1)->Get_WareIID(), Lamp->IID());

    // A cell whose rich value is a text offers nothing to select from: nothing happens.
    TScriptedUIService ui;
    static_cast<TCheckSet*>(Set.get())->RichText = true;
    Chosen = ListOf({Belt});
    Asked.clear();
    Key(Qt::Key_Return);
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_TRUE(ui.Shown.isEmpty()) << "no error box";
    EXPECT_EQ(Line(1)->Get_WareIID(), Lamp->IID());
}

TEST_F(TGridEditTest, CheckBoxCellsFlipBySpaceAndPressIgnoreTabAndLeaveByEnter) {
    Checks = true;
    Open({Bolt.get()});
    GoTo(3, 1);
    ASSERT_EQ(Editor()->EditStyle(), esBoolean);
    EXPECT_FALSE(Editor()->IsCheckText()) << "a text that is no check value shows greyed";
    Key(Qt::Key_Space);
    EXPECT_EQ(Line(0)->Detail.Applycar, u"-1"_qs);
    Key(Qt::Key_Tab);
    EXPECT_EQ(Grid->Col(), 3) << "Tab does nothing in a check box";
    QTest::mouseClick(Editor(), Qt::LeftButton, {}, Editor()->rect().center());
    EXPECT_EQ(Line(0)->Detail.Applycar, u"0"_qs);
    QTest::keyClicks(Editor(), u"x"_qs);
    EXPECT_EQ(Line(0)->Detail.Applycar, u"0"_qs) << "other characters are swallowed";
    Key(Qt::Key_Return);
    EXPECT_EQ(Grid->Col(), 4) << "Enter leaves as Tab";
    ASSERT_EQ(Editor()->EditStyle(), esCaptionBoolean);
    EXPECT_EQ(Editor()->BooleanCaption(), u"单位"_qs);
    EXPECT_TRUE(Editor()->IsOverCheckBox(QPoint(4, 4)));
    EXPECT_FALSE(Editor()->IsOverCheckBox(QPoint(Editor()->width() - 4, 4)));
}

// Lines away from the editor are drawn by their style words: the captioned check box, the red
// mark under a price that is out of line and the amount on ledger paper.
TEST_F(TGridEditTest, LinesShowCaptionedCheckBoxesAndMarkedPrices) {
    Checks = true;
    Open({Bolt.get(), Lamp.get()});
    auto* set = dynamic_cast<TCheckSet*>(Set.get());
    ASSERT_TRUE(set);
    set->MarkedColumn = 5;
    Set->Set_CellValue(5, 1, 12);
    Grid->ReadLines(); // changed outside the grid
    GoTo(2, 1);
    const QImage image = Grid->viewport()->grab().toImage();
    const QPoint origin = Grid->viewport()->mapFrom(Grid.get(), QPoint());
    const QRect unit = Grid->CellRect(4, 2).translated(origin);
    const QRect caption = InkBounds(image, unit.adjusted(unit.height(), 2, -2, -2), [](QRgb p) { return qGray(p) < 128; });
    EXPECT_FALSE(caption.isEmpty()) << "the caption beside the box";
    const QRect marked = Grid->CellRect(6, 2).translated(origin);
    EXPECT_FALSE(InkBounds(image, marked, [](QRgb p) { return p == qRgb(255, 0, 0); }).isEmpty());
    const QRect plain = Grid->CellRect(5, 2).translated(origin);
    EXPECT_TRUE(InkBounds(image, plain, [](QRgb p) { return p == qRgb(255, 0, 0); }).isEmpty());
    const QRect amount = Grid->CellRect(7, 2).translated(origin);
    EXPECT_EQ(InkBounds(image, amount, [](QRgb p) { return p == qRgb(255, 0, 0); }).height(), amount.height() - 1)
        << "the decimal-point line of the ledger, the grid line below it";
}

TEST(TAdvDrawGrid, FootValuesTakeTheirColourAndPlaceFromTheStyleWord) {
    kv::TestApp();
    TAdvDrawGrid grid;
    const QRect cell(0, 0, 120, 24);
    struct TCase {
        const char* Name;
        uint32_t Style;
        Variant Value;
        bool Red;
        bool Right;
    };
    const TCase cases[] = {
        {"negative money is red, right", ecsCurrency | ecsSum, Variant(Currency(-12)), true, true},
        {"positive money is black, right", ecsCurrency | ecsSum, Variant(Currency(12)), false, true},
        {"the red bit", ecsNumber | ecsSum | ecsColorRed, Variant(Currency(3)), true, true},
        {"text by its alignment bits", ecsText | ecsSum, Variant(u"合计"_qs), false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage image = PaintedImage(cell.width(), cell.height(), [&](QPainter& p) {
            grid.DrawFootECSRect(p, cell, c.Style, c.Value);
        });
        const QRect ink = InkBounds(image, cell);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_EQ(ink.left() > cell.width() / 2, c.Right);
        EXPECT_GE(ink.left(), 6);
        EXPECT_LE(ink.right(), cell.width() - 7);
        const QColor darkest(DarkestPixel(image, cell));
        EXPECT_EQ(darkest.red() > 150 && darkest.green() < 100, c.Red);
    }
}
