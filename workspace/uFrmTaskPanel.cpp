// The search panel and the voucher-making buttons of the task panel.
#include "workspace/uFrmTaskPanel.h"

#include "accountbook/Velm.AccountBook.def.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/uinterface.h"
#include "core/velm.XMLWriter.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Velm.Cellset.def.h"
#include "elements/Velm.ListItemCollection.h"
#include "workspace/ActiveLabel.h"
#include "workspace/Kv.Navigator.h"
#include "workspace/Velm.AccountBook.BarList.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// The number is 0xFAEDE3 with blue in the high byte, so red is 0xE3, green 0xED and blue 0xFA. The
// next colour is turned round the same way: 14410210 is 0xDBE1E2.
const QColor ButtonListColor = QColor::fromRgb(0xE3, 0xED, 0xFA); // 16444899 as BGR
const QColor ButtonColor = QColor::fromRgb(0xE2, 0xE1, 0xDB);     // 14410210 as BGR
const QSize SearchImageSize(20, 20);

// A bold heading over a line.
QWidget* Heading(const QString& Text) {
    // Made without a parent; the layout it is added to gives it one, and with it an owner.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 4);
    auto* label = new QLabel(Text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(label);
    layout->addWidget(line);
    return box;
}

// A search sheet: the heading over a scrolling column; answers the column's layout to fill.
QVBoxLayout* SearchSheetColumn(QWidget* Sheet, const QString& Title) {
    auto* layout = new QVBoxLayout(Sheet);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(Heading(Title));
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the column follow the width of the scroll area instead of keeping its own size.
    scroll->setWidgetResizable(true);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    // The column has its layout before it is handed over. A layout added to the widget afterwards
    // would leave it invisible in the scroll area.
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);
    return columnLayout;
}

// Runs the action when Enter is pressed in the edit.
void EnterRuns(QLineEdit* Edit, QAction* Action) {
    // Enter goes through the action like the search button does, so both run the same handler, and
    // a disabled action does nothing.
    QObject::connect(Edit, &QLineEdit::returnPressed, Action, &QAction::trigger);
}

// The picture of the range switch: a small arrow.
QIcon RangeIcon() {
    QPixmap pixmap(SearchImageSize);
    // A new pixmap has undefined content, so it is cleared before the arrow is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x30, 0x60, 0xC0));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({QPoint(6, 4), QPoint(15, 10), QPoint(6, 16)}));
    return QIcon(pixmap);
}

} // namespace

QIcon VoucherPicture(QChar Mark, const QColor& Colour, int Size) {
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn on a grid of 48 by 48 units, whatever the Size. With Size 24 the
    // scale is 0.5, and the label at 14, 26 lands at 7, 13.
    painter.scale(Size / 48.0, Size / 48.0);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    painter.setBrush(Qt::white);
    // The outline lies on half units so that the pen, one unit wide, covers whole pixels at Size
    // 48. The top right corner is cut off, and the polyline after it draws the folded edge.
    painter.drawPolygon(QPolygonF({QPointF(8.5, 3.5), QPointF(32.5, 3.5), QPointF(40.5, 11.5), QPointF(40.5, 44.5),
                                   QPointF(8.5, 44.5)}));
    painter.drawPolyline(QPolygonF({QPointF(32.5, 3.5), QPointF(32.5, 11.5), QPointF(40.5, 11.5)}));
    painter.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
    // Three lines, at 16, 20 and 24, which end just above the label that starts at 26.
    for (int y = 16; y <= 24; y += 4) painter.drawLine(13, y, 36, y);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colour);
    painter.drawRoundedRect(QRectF(14, 26, 30, 20), 4, 4);
    QFont font = painter.font();
    // The font size is in grid units too and is scaled with the rest, so the mark keeps its
    // proportion to the label.
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(14, 26, 30, 20), Qt::AlignCenter, QString(Mark));
    return QIcon(pixmap);
}

// ---- TCategoryButtons

TCategoryButtons::TCategoryButtons(QWidget* parent) : QWidget(parent), FLayout(new QVBoxLayout(this)) {
    FLayout->setContentsMargins(2, 2, 2, 2);
    FLayout->setSpacing(4);
    // The stretch stays last, as categories are inserted at index 0, and so keeps them together at
    // the top.
    FLayout->addStretch(1);
    // A plain child widget does not fill its background by itself; without this the Window colour
    // set below would not show.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ButtonListColor);
    setPalette(p);
}

// Answers -1 when no category has the caption. An index holds only until the next InsertCategory,
// which moves the categories already there up by one.
int TCategoryButtons::IndexOfCategory(const QString& Caption) const {
    for (int i = 0; i < FCategories.size(); ++i)
        if (FCategories[i].Caption == Caption) return i;
    return -1;
}

// The new category goes in front, both in the layout and in FCategories, which must keep the same
// order. Its index is therefore 0, and categories show in the reverse order of their insertion.
int TCategoryButtons::InsertCategory(const QString& Caption) {
    auto* box = new QWidget;
    auto* outer = new QHBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    auto* caption = new QLabel;
    // Splitting on an empty separator gives the single characters with an empty piece at either
    // end. "配件" joins to a line break, 配, a line break, 件 and a line break; trimmed() takes off
    // the outer two.
    caption->setText(Caption.split(QString()).join(u'\n').trimmed()); // written top to bottom
    caption->setAlignment(Qt::AlignCenter);
    caption->setFrameShape(QFrame::Box);
    // Wide enough for one full-width character and a margin, as the caption has one character per
    // line.
    caption->setFixedWidth(caption->fontMetrics().horizontalAdvance(u'中') + 8);
    outer->addWidget(caption);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(2);
    outer->addLayout(buttons, 1);
    FLayout->insertWidget(0, box);
    FCategories.insert(0, {Caption, box, buttons});
    return 0;
}

QToolButton* TCategoryButtons::InsertButton(int Category, QAction* Action) {
    auto* button = new QToolButton;
    // The button takes text, icon, tool tip and enabled state from the action and follows later
    // changes, such as the new caption ActionOfRight gives AcOrder.
    button->setDefaultAction(Action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(48, 48));
    button->setFixedHeight(48);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAutoRaise(false);
    QPalette p = button->palette();
    p.setColor(QPalette::Button, ButtonColor);
    button->setPalette(p);
    // Buttons go in front as well, so the last one inserted is on top. Category must be a current
    // index, as it is not checked here.
    FCategories[Category].Buttons->insertWidget(0, button);
    return button;
}

QList<QToolButton*> TCategoryButtons::ButtonsOf(int Category) const {
    QList<QToolButton*> buttons;
    QVBoxLayout* layout = FCategories[Category].Buttons;
    // Top to bottom. A layout item without a widget gives null, which the cast passes on, so it is
    // skipped.
    for (int i = 0; i < layout->count(); ++i)
        if (auto* button = qobject_cast<QToolButton*>(layout->itemAt(i)->widget())) buttons.append(button);
    return buttons;
}

void TCategoryButtons::Clear() {
    // Deleting the box takes its caption, layouts and buttons with it and removes it from FLayout.
    // The actions belong to the panel and live on, ready for new buttons.
    for (const TCategory& category : FCategories) delete category.Box;
    FCategories.clear();
}

// ---- TFrmTaskPanel

TFrmTaskPanel::TFrmTaskPanel(QWidget* parent) : QWidget(parent) {
    NoteBook = new QTabWidget(this);
    auto* frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(NoteBook);
    SheetSearch = new QWidget;
    SheetInput = new QWidget;
    NoteBook->addTab(SheetSearch, u"搜索"_qs);
    NoteBook->addTab(SheetInput, u"制单"_qs);
    // Both sheets get their layout here, because the code below and disConnectUI add the controls
    // through layout().
    for (QWidget* sheet : {SheetSearch, SheetInput}) new QVBoxLayout(sheet);

    // The search panel.
    PlSearch = new QWidget(SheetSearch);
    PlSearch->setAutoFillBackground(true);
    PlSearch->setBackgroundRole(QPalette::Base);
    SheetSearch->layout()->setContentsMargins(0, 0, 0, 0);
    SheetSearch->layout()->addWidget(PlSearch);
    auto* searchLayout = new QVBoxLayout(PlSearch);
    searchLayout->setContentsMargins(4, 8, 4, 4);

    AcSearchBaseInfo = new QAction(u"开始搜索(&S)"_qs, this);
    AcSearchVoucher = new QAction(u"开始搜索(&S)"_qs, this);
    acSearchRangeDesign = new QAction(u"自定义搜索范围 >>"_qs, this);
    acSearchRangeDesign->setCheckable(true);
    acSearchRangeDesign->setIcon(RangeIcon());
    connect(AcSearchBaseInfo, &QAction::triggered, this, Guarded([this] { SearchBaseInfo(); }));
    connect(AcSearchVoucher, &QAction::triggered, this, Guarded([this] { SearchVoucher(); }));
    // triggered is not sent when code calls setChecked, so such code has to call
    // SearchRangeDesignChanged itself.
    connect(acSearchRangeDesign, &QAction::triggered, this, [this] { SearchRangeDesignChanged(); });

    ComboBox1 = new QComboBox;
    // The order is a contract: item 0 belongs to the first page of NoteBook2 and AcSearchBaseInfo,
    // item 1 to the second page and AcSearchVoucher. SelectSearchPage relies on it.
    ComboBox1->addItems({u"搜索基本信息"_qs, u"通过编号搜索单据"_qs});
    searchLayout->addWidget(ComboBox1);

    NoteBook2 = new QTabWidget;
    searchLayout->addWidget(NoteBook2, 1);

    TsheetBaseInfo = new QWidget;
    {
        QVBoxLayout* innerLayout = SearchSheetColumn(TsheetBaseInfo, u"搜索基本数据"_qs);
        innerLayout->addWidget(new QLabel(u"索引文字或拼音缩写"_qs));
        EIndexWord = new QLineEdit;
        innerLayout->addWidget(EIndexWord);
        auto* range = new QGroupBox(u"类型"_qs);
        auto* rangeLayout = new QVBoxLayout(range);
        EBaseRange = new QButtonGroup(this);
        const QStringList items{u"配件目录"_qs, u"客户目录"_qs, u"供货商目录"_qs, u"库房目录"_qs};
        for (int i = 0; i < items.size(); ++i) {
            auto* radio = new QRadioButton(items[i]);
            // The id is the position in the list, and SearchBaseInfo turns it into a catalog: 1
            // customers, 2 providers, 3 store rooms, otherwise wares. Reordering the items means
            // changing that switch too.
            EBaseRange->addButton(radio, i);
            rangeLayout->addWidget(radio);
        }
        // The group is exclusive, so once one button is checked the user can only move the choice,
        // not clear it.
        EBaseRange->button(0)->setChecked(true);
        innerLayout->addWidget(range);
        innerLayout->addStretch(1);
    }
    NoteBook2->addTab(TsheetBaseInfo, u"基本信息"_qs);

    TsheetVr = new QWidget;
    {
        QVBoxLayout* innerLayout = SearchSheetColumn(TsheetVr, u"搜索往来单据"_qs);
        innerLayout->addWidget(new QLabel(u"单据编号"_qs));
        CbOP = new QComboBox;
        // SearchVoucher compares the current index with 1 to search for a part of the number, so
        // "包含" has to stay second.
        CbOP->addItems({u"等于"_qs, u"包含"_qs});
        CbOP->setCurrentIndex(1);
        innerLayout->addWidget(CbOP);
        EVoucherSN = new QLineEdit;
        innerLayout->addWidget(EVoucherSN);
        LbSearchRange = new TActiveLabel;
        LbSearchRange->setFixedHeight(27);
        LbSearchRange->setAutoFillBackground(true);
        LbSearchRange->setBackgroundRole(QPalette::Window); // its own colours, not the panel's
        LbSearchRange->SetAction(acSearchRangeDesign, SearchImageSize);
        innerLayout->addWidget(LbSearchRange);
        clSearchRangeDesign = new QListWidget;
        clSearchRangeDesign->setStyleSheet(u"QListWidget::item { height: 16px; }"_qs);
        clSearchRangeDesign->hide();
        innerLayout->addWidget(clSearchRangeDesign);
        innerLayout->addStretch(1);
    }
    NoteBook2->addTab(TsheetVr, u"单据"_qs);

    btBeginSearch = new QPushButton;
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(btBeginSearch);
    searchLayout->addLayout(buttonRow);
    // The button has no search of its own; it triggers whatever action SetSearchAction stored
    // last.
    connect(btBeginSearch, &QPushButton::clicked, this, [this] {
        if (FButtonAction) FButtonAction->trigger();
    });
    // Only now, since it writes to btBeginSearch. The call after it likewise needs LbSearchRange
    // and the range list to exist.
    SetSearchAction(AcSearchBaseInfo);
    SearchRangeDesignChanged(); // the unchecked look
    // Each edit is bound to its own search, independent of the action the button holds at the
    // moment.
    EnterRuns(EIndexWord, AcSearchBaseInfo);
    EnterRuns(EVoucherSN, AcSearchVoucher);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int Index) { SelectSearchPage(Index); });

    // The voucher-making buttons.
    CategoryButtons1 = new TCategoryButtons(SheetInput);
    SheetInput->layout()->setContentsMargins(0, 0, 0, 0);
    SheetInput->layout()->addWidget(CategoryButtons1);
    // The destructor and disConnectUI test these two before they touch the controls, which may be
    // lent to a page outside this panel.
    FSearch = PlSearch;
    FButtons = CategoryButtons1;
    // A shortcut acts while its button shows: an action the user may not run has no button.
    const struct {
        // Address of the panel's member, so the loop below can store the new action in it.
        QAction** Field;
        const char16_t* Caption;
        const char16_t* Hint;
        // Serves both ways: NewVoucher finds the manager with it, and ActionOfRight finds the
        // action that belongs to a right.
        TGUID Type;
        int Digit; // of the shortcut Ctrl+digit; 0 for none
        char16_t Mark;
        QRgb Colour;
    } actions[] = {
        {&acInStoreRoom, u"配件入库单", u"录入入库单,包括供货单位、配件清单等信息", KvInStoreTypeIID, 1, u'入', 0x2E7D32},
        {&acOutStoreRoom, u"配件出库单", u"录入出库单,包括提货单位、配件清单等信息", KvOutStoreTypeIID, 2, u'出', 0xC62828},
        {&acReceiveMoney, u"配件收款单", u"收款单,包括付款单位名称，收款金额，用途等信息", KvReceiptTypeIID, 3, u'收', 0xEF6C00},
        {&acPayMoney, u"配件付款单", u"付款单,包括收款单位名称，付款金额，用途等信息", KvPaymentTypeIID, 4, u'付', 0x6A1B9A},
        {&acMoveWare, u"配件调拨单", u"将货品从一个仓库调往另一个仓库", KvTransferTypeIID, 6, u'调', 0x00838F},
        {&AcQuotation, u"销售报价单", u"对用户快速报价,该单据不参与销售数据统计", KvQuotationTypeIID, 7, u'报', 0x1565C0},
        {&acCommJournalAccount, u"资金凭证", u"录入在经营活动中发生的费用", KvCommJournalTypeIID, 8, u'资', 0x5D4037},
        {&AcOrder, u"配件询价单", u"", KvOrderTypeIID, 0, u'订', 0x283593},
    };
    for (const auto& a : actions) {
        auto* action = new QAction(QString::fromUtf16(a.Caption), this);
        const QString hint = QString::fromUtf16(a.Hint);
        // An empty hint, as AcOrder has, falls back to the caption; the status tip then stays
        // empty.
        action->setToolTip(hint.isEmpty() ? action->text() : hint);
        action->setStatusTip(hint);
        action->setIcon(VoucherPicture(QChar(a.Mark), QColor::fromRgb(a.Colour)));
        // The digit keys have consecutive codes, so 3 gives Key_3 and Ctrl+3. With 0 the action
        // gets no shortcut.
        if (a.Digit) action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + a.Digit)));
        // Copied, because the lambda outlives the local table that the loop variable refers to.
        const TGUID type = a.Type;
        connect(action, &QAction::triggered, this, Guarded([this, type] { NewVoucher(type); }));
        *a.Field = action;
        // ActionOfRight searches this list, and disConnectUI uses it to take the shortcuts off the
        // window.
        FVoucherActions.append({action, a.Type});
    }
}

TFrmTaskPanel::~TFrmTaskPanel() {
    // A control still lent to a window page goes with the frame.
    if (FSearch && FSearch->parentWidget() != SheetSearch) delete FSearch.data();
    if (FButtons && FButtons->parentWidget() != SheetInput) delete FButtons.data();
}

void TFrmTaskPanel::SetAccountBookWindow(IInterface* Window) {
    // Comes before the window is forgotten: the lent controls return to their sheets and the
    // shortcuts leave the window they were added to.
    if (!Window) disConnectUI();
    // Must be set before the loop below, since ActionOfRight looks for the book through this
    // member.
    FAccountBookWindow = Window;
    auto* window = dynamic_cast<QWidget*>(Window);
    const Ref<IVelmAccountBookElement> book = WindowAccountBook(Window);
    const Ref<IAccountElement> account = book ? book->Get_ActiveAccountElement() : Ref<IAccountElement>();
    const Ref<IInterfaceList> items = account ? account->Get_AuthorityElements() : Ref<IInterfaceList>();
    // Without a widget, or without an active account and its rights, no shortcut is added; the
    // window itself is kept all the same.
    if (!window || !items) return;
    // Remembered so that disConnectUI removes the actions from the same window.
    FShortcutWindow = window;
    // An action added to the window answers to its shortcut while that window is active. The
    // filter is the one InitInputer uses, so shortcuts and buttons cover the same vouchers.
    for (int i = 0; i < items->Count(); ++i)
        if (QAction* action = ActionOfRight(items->Get(i).get())) window->addAction(action);
}

void TFrmTaskPanel::Init_Search() {
    // The temporary reference keeps the book until the call returns. Without a book InitSearch
    // gets null and leaves the range list empty.
    InitSearch(WindowAccountBook(FAccountBookWindow).get());
}

void TFrmTaskPanel::Init_Inputer() {
    Ref<IVelmAccountBookElement> book = WindowAccountBook(FAccountBookWindow);
    // Null, when there is no book or no active account, makes InitInputer set the font and add no
    // buttons.
    InitInputer(book ? book->Get_ActiveAccountElement().get() : nullptr);
}

int TFrmTaskPanel::disConnectUI() {
    // Acts only on a control that is away from its sheet, so a second call changes nothing. The
    // new parent takes it out of the foreign page, and the layout then places it again.
    if (FSearch && PlSearch->parentWidget() != SheetSearch) {
        PlSearch->setParent(SheetSearch);
        SheetSearch->layout()->addWidget(PlSearch);
    }
    if (FButtons && CategoryButtons1->parentWidget() != SheetInput) {
        CategoryButtons1->setParent(SheetInput);
        SheetInput->layout()->addWidget(CategoryButtons1);
    }
    // Goes over all voucher actions, also those never added to this window, as removeAction
    // ignores them.
    if (FShortcutWindow)
        for (const TVoucherAction& a : FVoucherActions) FShortcutWindow->removeAction(a.Action);
    FShortcutWindow = nullptr;
    FAccountBookWindow = nullptr;
    return 0;
}

void TFrmTaskPanel::InitSearch(IVelmAccountBookElement* AccountBook) {
    // ComboBox1 chooses the page, so the tabs are not needed.
    NoteBook2->tabBar()->hide();
    // Emptied first, so that another call does not list the searchable objects twice.
    clSearchRangeDesign->clear();
    if (AccountBook) {
        const Ref<IInterfaceList> tops = AccountBook->Get_TopSyntaxObjects();
        for (int i = 0; tops && i < tops->Count(); ++i) {
            Ref<IVSearchAble> searchable = Supports<IVSearchAble>(tops->Get(i));
            // Objects that are not searchable get no row, so a row number is not an index into the
            // book's list. SearchVoucher counts in the same way to match the two.
            if (!searchable) continue;
            auto* item = new QListWidgetItem(searchable->Caption(), clSearchRangeDesign);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Setting a state is also what gives the row its check box. Nothing is ticked at
            // first.
            item->setCheckState(Qt::Unchecked);
        }
    }
    NoteBook2->setCurrentIndex(0);
}

void TFrmTaskPanel::SelectSearchPage(int Index) {
    // An index without a page, such as -1 when nothing is selected, leaves the page as it is; the
    // line below then sets no action.
    if (Index >= 0 && Index < NoteBook2->count()) NoteBook2->setCurrentIndex(Index);
    SetSearchAction(Index == 0 ? AcSearchBaseInfo : Index == 1 ? AcSearchVoucher : nullptr);
}

void TFrmTaskPanel::SetSearchAction(QAction* Action) {
    FButtonAction = Action;
    // The text is copied once, unlike that of a tool button with a default action. Without an
    // action the button is blank and disabled.
    btBeginSearch->setText(Action ? Action->text() : QString());
    btBeginSearch->setEnabled(Action != nullptr);
}

void TFrmTaskPanel::SearchRangeDesignChanged() {
    const bool open = acSearchRangeDesign->isChecked();
    acSearchRangeDesign->setText(open ? u"自定义搜索范围 <<"_qs : u"自定义搜索范围 >>"_qs);
    clSearchRangeDesign->setVisible(open);
    QPalette p = LbSearchRange->palette();
    // Taken from the panel's palette, not the label's, since the label's own entries are the ones
    // overwritten here and would not lead back to the original colours.
    p.setColor(QPalette::Window, palette().color(open ? QPalette::Highlight : QPalette::Base));
    p.setColor(QPalette::WindowText, open ? palette().color(QPalette::Base) : QColor(Qt::blue));
    LbSearchRange->setPalette(p);
    QFont font = LbSearchRange->font();
    // Closed, the label looks like a link, blue and underlined; open, it looks like a selected
    // heading.
    font.setUnderline(!open);
    LbSearchRange->setFont(font);
}

void TFrmTaskPanel::SearchVoucher() {
    Ref<IVelmAccountBookElement> book = WindowAccountBook(FAccountBookWindow);
    if (!book) return;
    const Ref<IInterfaceList> tops = book->Get_TopSyntaxObjects();
    Ref<IInterfaceList> kept = MakeRef<TInterfaceList>();
    const bool chosen = acSearchRangeDesign->isChecked();
    // Here i runs over all top objects and n only over the searchable ones, which matches the rows
    // of InitSearch. If the first and third of three are searchable, the third has i = 2 but row
    // 1.
    for (int i = 0, n = 0; tops && i < tops->Count(); ++i) {
        if (!Supports<IVSearchAble>(tops->Get(i))) continue;
        const int index = n++;
        // With the range switch off every searchable object is kept. With it on only ticked rows
        // count, so no tick means an empty list, and an object beyond the last row is left out.
        if (chosen && !(index < clSearchRangeDesign->count() &&
                        clSearchRangeDesign->item(index)->checkState() == Qt::Checked))
            continue;
        kept->Add(tops->Get(i));
    }
    TKvSearchResult result;
    SearchVouchers(kept.get(), EVoucherSN->text(), CbOP->currentIndex() == 1, WindowProgress(FAccountBookWindow).get(),
                   result.Hits);
    // The result view opens even when there are no hits.
    OpenInWindow(FAccountBookWindow, static_cast<IViewElement*>(MakeRef<TSearchResultList>(result).get()));
}

void TFrmTaskPanel::SearchBaseInfo() {
    Ref<IVelmAccountBookElement> book = WindowAccountBook(FAccountBookWindow);
    if (!book) return;
    TGUID catalogIID;
    // The ids are those given in the constructor. The default takes id 0 and also -1, which the
    // group answers when no button is checked.
    switch (EBaseRange->checkedId()) {
    case 1: catalogIID = KvCustTypeIID; break;
    case 2: catalogIID = KvProviderTypeIID; break;
    case 3: catalogIID = KvStoreRoomsIID; break;
    default: catalogIID = KvWareTypeIID; break;
    }
    const QString word = EIndexWord->text();
    TKvSearchResult result;
    // When SearchCatalog answers false, no result view is opened.
    if (!SearchCatalog(book.get(), catalogIID, word, WindowProgress(FAccountBookWindow).get(), result)) return;
    QAbstractButton* range = EBaseRange->checkedButton();
    // With the customer range and the word abc the title reads "客户目录 (abc)".
    result.Title = Format(u"%s (%s)"_qs, {range ? range->text() : QString(), word});
    OpenInWindow(FAccountBookWindow, static_cast<IViewElement*>(MakeRef<TSearchResultList>(result).get()));
}

void TFrmTaskPanel::InitInputer(IAccountElement* Account) {
    // The font is set before the test for an account, so the list is bold even when it stays
    // empty.
    QFont font = CategoryButtons1->font();
    font.setBold(true);
    CategoryButtons1->setFont(font);
    if (!Account) return;
    const Ref<IInterfaceList> items = Account->Get_AuthorityElements();
    if (!items) return;
    for (int i = 0; i < items->Count(); ++i) {
        Ref<IAuthorityELement> item = Supports<IAuthorityELement>(items->Get(i));
        if (!item) continue;
        QAction* action = ActionOfRight(item.get());
        // A right without the new-voucher bit, without a manager that makes vouchers, or of a kind
        // that has no action here gets no button, and no empty category either.
        if (!action) continue;
        int category = CategoryButtons1->IndexOfCategory(item->Catalog());
        // Looked up for each right, as an insertion shifts the indexes. New items go in front, so
        // of two rights in the same catalog the later one has the upper button.
        if (category < 0) category = CategoryButtons1->InsertCategory(item->Catalog());
        CategoryButtons1->InsertButton(category, action);
    }
}

QAction* TFrmTaskPanel::ActionOfRight(IInterface* Item) {
    Ref<IAuthorityELement> item = Supports<IAuthorityELement>(Item);
    // Tests one bit, whatever else is set: 2 and 3 pass, 1 and 4 do not.
    if (!item || !(item->Get_Ops() & 2)) return nullptr; // "新建"
    const TGUID iid = item->IID();
    // Offered only when the book has a manager of the kind that makes new vouchers: a kind
    // whose library registered none gets no button.
    const Ref<IVelmAccountBookElement> book = WindowAccountBook(FAccountBookWindow);
    if (!book || !Supports<INewable>(book->QuerySyntaxObject(iid.ToString()))) return nullptr;
    for (const TVoucherAction& a : FVoucherActions) {
        if (a.TypeIID != iid) continue;
        // The action was created as "配件询价单" and takes this caption once a right offers it. A
        // button that already holds the action changes with it.
        if (a.Action == AcOrder) a.Action->setText(u"配件订购单"_qs);
        return a.Action;
    }
    return nullptr;
}

void TFrmTaskPanel::NewVoucher(const TGUID& TypeIID) {
    // Asked anew on each trigger, because the actions outlive the window: after disConnectUI there
    // is none, and nothing happens.
    Ref<IVelmAccountBookElement> book = WindowAccountBook(FAccountBookWindow);
    if (!book) return;
    Ref<INewable> manager = Supports<INewable>(book->QuerySyntaxObject(TypeIID.ToString()));
    // The manager is tested again although ActionOfRight did so when it offered the action, as the
    // book may be another one by now.
    if (!manager) return;
    Ref<IViewElement> element = Supports<IViewElement>(manager->NewElement());
    // A new element that cannot be viewed is not opened.
    if (element) OpenInWindow(FAccountBookWindow, element.get());
}

} // namespace kv
