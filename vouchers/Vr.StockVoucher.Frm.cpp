// The ware-line frame base and the stock part: controls, catalog list, pick lists and commands;
// the edit contexts' shared steps.
#include "vouchers/Vr.StockVoucher.Frm.h"

#include "Core.UI/Kv.Event.SelectWare.h"
#include "Core.UI/Velm.GridEdit.h"
#include "Core.UI/uElementEdit.h"
#include "Core.UI/uElmentListCombo.h"
#include "basedata/B.Ware.PriceList.h"
#include "core/UIService.h"
#include "core/Velm.Fonts.h"
#include "core/uinterface.h"
#include "core/velm.HoldMenu.h"
#include "elements/Sql.DbVoucher.h"
#include "elements/Sql.Voucher.Func.h"
#include "elements/Velm.Cellset.def.h"
#include "product/Kv.AccountBook.DataStruct.h"
#include "product/Kv.AdvWareRow.h"
#include "product/Kv.WareSet.h"
#include "product/Kv.def.h"
#include "views/Velm.ViewParams.h"
#include "vouchers/Kv.ValidCheck.h"
#include "vouchers/Vr.StockVoucher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

// ---- TFrmWareVoucher

TFrmWareVoucher::TFrmWareVoucher(const TWareFrameFace& Face, QWidget* Parent)
    : QWidget(Parent), FTbName(Face.TbName), FNumberColumn(Face.NumberColumn) {
    setObjectName(Face.ObjectName);
    resize(660, 400);
    QFont font = ProgramFont(u"宋体"_qs);
    font.setPixelSize(12);
    setFont(font);

    LbTitle = new QLabel(Face.Title, this);
    QFont title = font;
    title.setPixelSize(21);
    title.setBold(true);
    title.setUnderline(true);
    LbTitle->setFont(title);
    LbTitle->setAlignment(Qt::AlignCenter);

    Lsn = new QToolButton(this);
    Lsn->setText(u"单据编号>>"_qs);
    Lsn->setToolTip(u"单击自动生成编号"_qs);
    Lsn->setAutoRaise(true);
    ESN = new QLineEdit(this);
    ESN->setObjectName(u"ESN"_qs);
    ESN->setMaxLength(50);
    EVrDate = new QDateEdit(this);
    EVrDate->setObjectName(u"EVrDate"_qs);
    EVrDate->setCalendarPopup(true);
    EVrDate->setDisplayFormat(u"yyyy-MM-dd"_qs);

    DrawGrid1 = new TAdvDrawGrid(this);
    DrawGrid1->setObjectName(u"DrawGrid1"_qs);
    DrawGrid1->SetDefaultRowHeight(20);
    DrawGrid1->SetOptions(TVelmCustomGrid::goVertLine | TVelmCustomGrid::goHorzLine | TVelmCustomGrid::goColSizing |
                          TVelmCustomGrid::goEditing);
    DrawGrid1->SetReturnAsTab(true);
    DrawGrid1->SetShowFoot(true);
    // The width list alone fixes how many columns the grid has. Its position is the column number
    // that NumberColumn and GetPickList use, so adding a width in the middle shifts both.
    DrawGrid1->SetColCount(int(Face.ColWidths.size()));
    for (int c = 0; c < Face.ColWidths.size(); ++c) DrawGrid1->SetColWidths(c, Face.ColWidths[c]);
    // The editor's handlers run when the user edits, not during construction, so the virtual
    // GetPickList reaches the derived frame's version. Answering false there means the cell has no
    // pick list.
    DrawGrid1->OnCreateEditorEvent = [this](TAdvDrawGrid* Grid) {
        auto* editor = new TAdvInplaceEdit(Grid);
        editor->setFont(Grid->font());
        editor->OnEditButtonClick = [this](TAdvDrawGrid*) { SelectWare(); };
        editor->OnGetPickListItems = [this](int32_t ACol, int32_t ARow, QStringList& Items) {
            return GetPickList(ACol, ARow, Items);
        };
        return editor;
    };
    DrawGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DrawGrid1, &QWidget::customContextMenuRequested, this,
            Guarded([this](const QPoint& Pos) { GridContextMenu(Pos); }));
    ppmUnknown = new QMenu(this);

    EComments = new QPlainTextEdit(this);
    EComments->setObjectName(u"EComments"_qs);
    EComments->setFixedHeight(40);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 4);
    outer->setSpacing(4);
    outer->addWidget(LbTitle);
    // HeadGrid and FootRow get their place in the layout here, but HeadGrid stays empty: the
    // derived constructor fills it and may append to FootRow. Number, date and the ">>" button are
    // created above without a place, so a derived frame must add them itself.
    HeadGrid = new QGridLayout;
    HeadGrid->setVerticalSpacing(4);
    outer->addLayout(HeadGrid);
    outer->addWidget(DrawGrid1, 1);
    FootRow = new QHBoxLayout;
    FootRow->addWidget(NewCaption(u"备注"_qs));
    FootRow->addWidget(EComments, 1);
    outer->addLayout(FootRow);

    // SetSN calls BackHeader and BackConn, which are pure virtual in this class. Connecting it to
    // a click is fine, but calling it from this constructor would not be.
    connect(Lsn, &QToolButton::clicked, this, Guarded([this] { SetSN(); }));
}

TFrmWareVoucher::~TFrmWareVoucher() = default;

QLabel* TFrmWareVoucher::NewCaption(const QString& Text) { return new QLabel(Text, this); }

// Hands back two widgets: the edit as the result and the button through the reference. The edit is
// the context object of the connection, so the click handler, which holds a bare pointer to it, is
// dropped when the edit is destroyed.
TElementEdit* TFrmWareVoucher::NewOrganEdit(const QString& ButtonText, const QString& EditName, QToolButton*& Button) {
    Button = new QToolButton(this);
    Button->setText(ButtonText);
    Button->setToolTip(u"单击选择..."_qs);
    Button->setAutoRaise(true);
    auto* edit = new TElementEdit(this);
    edit->setObjectName(EditName);
    edit->SetHasElementColor(QColor(0xA6, 0xCA, 0xF0));
    connect(Button, &QToolButton::clicked, edit, Guarded([edit] { edit->DoSelectElement(); }));
    return edit;
}

QComboBox* TFrmWareVoucher::NewEmployeeCombo() {
    auto* combo = new QComboBox(this);
    combo->setObjectName(u"EEmployee_Name"_qs);
    // Must come before the length limit: a combo box has no line edit until it is editable, and
    // lineEdit() would return null.
    combo->setEditable(true);
    combo->lineEdit()->setMaxLength(50);
    return combo;
}

// Links neighbours pairwise: for A, B, C it sets A to B, then B to C. A list of fewer than two
// widgets changes nothing.
void TFrmWareVoucher::SetTabChain(const QList<QWidget*>& Widgets) {
    for (int i = 1; i < Widgets.size(); ++i) setTabOrder(Widgets[i - 1], Widgets[i]);
}

// Grid row 0 is the heading, so row n is line n - 1. With three lines, row 3 reads element 2,
// while rows 0 and 4 give null. The pick lists rely on this null instead of checking the row
// themselves.
Ref<IWareElement> TFrmWareVoucher::RowWare(int GridRow) {
    const Ref<IInterfaceList> lines = WareSet ? WareSet->Get_Elements() : Ref<IInterfaceList>();
    if (!lines || GridRow < 1 || GridRow > lines->Count()) return {};
    const Ref<IWareRow> row = Supports<IWareRow>(lines->Get(GridRow - 1));
    return row ? row->Get_WareElement() : Ref<IWareElement>();
}

bool TFrmWareVoucher::GetPickList(int, int, QStringList&) { return false; }

bool TFrmWareVoucher::StockPickList(int GridRow, QStringList& Items) {
    const Ref<IWareElement> ware = RowWare(GridRow);
    if (!ware) return false;
    // The text holds one item per line. Splitting at the line feed alone and trimming afterwards
    // also removes a carriage return left at an item's end. A ware whose text is empty still
    // answers true, with an empty list.
    Items = ware->QueryStorckNumListTxt().split(u'\n', Qt::SkipEmptyParts);
    for (QString& item : Items) item = item.trimmed();
    return true;
}

// Every condition is checked before Items is assigned, so a false answer leaves the caller's list
// as it was. The guide is a replaceable function and may be unset, and AccountBook is null until
// ReadWareVoucher has run.
bool TFrmWareVoucher::PriceGuidePickList(int GridRow, IInterface* Organ, const TGUID& Kind, QStringList& Items) {
    const Ref<IWareElement> ware = RowWare(GridRow);
    const auto& guide = WareLinePages().GetPriceGuide;
    if (!ware || !guide || !AccountBook) return false;
    const Ref<ITextAble> text = Supports<ITextAble>(guide(AccountBook.get(), ware.get(), Organ, Kind));
    QString lines;
    if (!text || text->TextValue(nullptr, lines) != S_OK) return false;
    Items = lines.split(u"\r\n"_qs, Qt::SkipEmptyParts);
    return true;
}

void TFrmWareVoucher::SetSN() {
    // IID and date come from the header as it was read, not from the controls: a day newly picked
    // in EVrDate does not enter the number proposed here.
    const TVelmDataView::VoucherPrem header = BackHeader();
    ESN->setText(TDBVoucherFunc{FTbName, BackConn()}.CreateAutSN(header.IID, header.VrDate));
}

bool TFrmWareVoucher::SNTaken() {
    // The book is set only once a voucher has been read into the frame; before that the connection
    // of the voucher's own header serves. Passing the header's IID lets the query leave out this
    // voucher's own number.
    const Ref<ISqlDataConn> conn = AccountBook ? AccountBook->Get_SqlDataConn() : BackConn();
    return TDBVoucherFunc{FTbName, conn}.QueryIsSnDuplited(ESN->text(), BackHeader().IID);
}

void TFrmWareVoucher::SelectWare() {
    TGridSelectBuilder builder;
    builder.InputGrid = DrawGrid1;
    builder.AccountBook = AccountBook;
    builder.SelectWareExecute(FNumberColumn);
}

void TFrmWareVoucher::GridContextMenu(const QPoint& ViewportPos) {
    QList<QAction*> items;
    // The position arrives in viewport coordinates. It is mapped to the grid widget and then to
    // the client coordinates InitContextMenu expects; the popup below needs the same point in
    // screen coordinates.
    const QPoint client = DrawGrid1->WidgetToClient(DrawGrid1->viewport()->mapTo(DrawGrid1, ViewportPos));
    // A nonzero result or a list without offered items means no menu. Actions may have been added
    // to the list by then, so they are deleted here before the list is emptied.
    if (DrawGrid1->InitContextMenu(client, items) || !HasOfferedItems(items)) {
        qDeleteAll(items);
        items.clear();
    }
    RefillMenu(ppmUnknown, items);
    if (!items.isEmpty()) ppmUnknown->popup(DrawGrid1->viewport()->mapToGlobal(ViewportPos));
}

// ---- TFrmStockVoucher

TFrmStockVoucher::TFrmStockVoucher(const TStockFrameFace& Face, QWidget* Parent)
    : TFrmWareVoucher({Face.ObjectName, Face.Title, Face.TbName, {15, 108, 108, 60, 50, 64, 78, 80}}, Parent),
      FCatalogs(Face.CatalogIIDs),
      // A frame that books purchases prices its lines by the purchase guide.
      FGuideKind(Face.CatalogIIDs.contains(CatalogCreditPurchaseIID) ? InStoreRoomElementIID : OutStoreRoomElementIID) {
    // The call also sets bSelectOrgan through its reference parameter, so it has to precede the
    // layout code that places that button.
    EOrganElement = NewOrganEdit(Face.OrganButton, Face.OrganEditName, bSelectOrgan);
    EStoreRoomElement = new TElmentListCombo(this);
    EStoreRoomElement->setObjectName(u"EStoreRoomElement"_qs);
    EEmployee_Name = NewEmployeeCombo();
    ECatalog = new QComboBox(this);
    ECatalog->setObjectName(u"ECatalog"_qs);
    // Catalogs and CatalogIIDs run in parallel: the position chosen here indexes FCatalogs. Both
    // lists of the face need the same length and order, or a text would stand for another kind.
    ECatalog->addItems(Face.Catalogs);
    ECatalog->setCurrentIndex(0);
    LbPriceRate = new QLabel(Face.PriceRate, this);
    LbPriceRate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EisDraft = new QCheckBox(u"草稿?"_qs, this);
    EisDraft->setObjectName(u"EisDraft"_qs);

    QGridLayout* grid = HeadGrid;
    grid->addWidget(Lsn, 0, 0);
    grid->addWidget(ESN, 0, 1);
    grid->addWidget(bSelectOrgan, 0, 2);
    grid->addWidget(EOrganElement, 0, 3);
    grid->addWidget(NewCaption(Face.RoomLabel), 0, 4);
    grid->addWidget(EStoreRoomElement, 0, 5);
    grid->addWidget(NewCaption(Face.DateLabel), 1, 0);
    grid->addWidget(EVrDate, 1, 1);
    grid->addWidget(NewCaption(u"经办人"_qs), 1, 2);
    grid->addWidget(EEmployee_Name, 1, 3);
    grid->addWidget(NewCaption(Face.CatalogLabel), 1, 4);
    grid->addWidget(ECatalog, 1, 5);
    grid->addWidget(LbPriceRate, 2, 0, 1, 6);
    // Columns 1, 3 and 5 hold the inputs and share the spare width equally; the caption columns
    // between them keep their natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    FootRow->addWidget(EisDraft);

    SetTabChain({ESN, EOrganElement, EStoreRoomElement, EVrDate, EEmployee_Name, EComments, EisDraft, DrawGrid1,
                 ECatalog});
}

TGUID TFrmStockVoucher::GetCatalogIID() const {
    const int index = ECatalog->currentIndex();
    // With three kinds, index 1 gives FCatalogs[1]; with no selection the index is -1 and the
    // fallback applies.
    return index >= 0 && index < FCatalogs.size() ? FCatalogs[index] : CatalogCashSaleIID;
}

void TFrmStockVoucher::SetCatalogIID(const TGUID& Value) {
    // indexOf gives -1 for a kind the frame does not offer. Passing that on would clear the
    // selection, and GetCatalogIID would then answer the cash sale even in a frame that does not
    // list it.
    const int index = int(FCatalogs.indexOf(Value));
    ECatalog->setCurrentIndex(index < 0 ? 0 : index);
}

bool TFrmStockVoucher::GetPickList(int Kind, int GridRow, QStringList& Items) {
    // 5 and 6 are positions in the width list given to the base constructor, counted from the
    // row-number column 0. Column 5 is also the default NumberColumn, where the ware lookup lands.
    if (Kind == 5) return StockPickList(GridRow, Items);
    if (Kind == 6) return PriceGuidePickList(GridRow, EOrganElement->LinkeElement().get(), FGuideKind, Items);
    return false;
}

// ---- The edit contexts' shared steps

void ReadWareVoucher(TFrmWareVoucher& F, TDBVoucher* Element, const QString& LinesXml,
                     const std::function<Ref<IInterface>()>& NewLines, bool AlwaysEmptyLine) {
    // The dialog shown again over the same voucher (after a save that did not end) keeps the
    // lines it shows when they are the voucher's: with the wares and figures read for them, it
    // draws as before without asking the book, which may not answer then.
    auto* shown = dynamic_cast<TWareSet*>(F.WareSet.get());
    const Ref<ISqlAccountBookElement> book = Element->Get_AccountBook();
    // Compares with the book the frame still holds, so it must run before F.AccountBook is
    // replaced below. The same text from another book does not count as the same lines.
    const bool keep = shown && F.AccountBook.get() == book.get() && shown->XmlText() == LinesXml;
    // NewLines is called only when the lines are not kept, so showing an unchanged voucher again
    // builds no new set.
    const Ref<IInterface> Lines = keep ? Ref<IInterface>(F.WareSet) : NewLines();
    F.AccountBook = book;
    F.ESN->setText(Element->GetSN());
    F.EVrDate->setDate(ToQDateTime(Element->GetVrDate()).date());
    F.EComments->setPlainText(Element->GetComments());

    // The handler outlives this call, so it captures a pointer to the frame. It is set on kept
    // lines too: ReadObj may have handed a new frame the set written from an earlier one, whose
    // handler would still point to that earlier frame.
    TFrmWareVoucher* frame = &F;
    F.WareSet = Supports<IWareSet>(Lines);
    if (F.WareSet)
        F.WareSet->SetOnGetPerPriceEvent(
            [frame](IWareElement* Ware, Currency& PerPrice) { return frame->OnGetPerPrice(Ware, PerPrice); });
    // The grid edits lines that exist: an empty line to type the next ware into.
    if (auto* set = dynamic_cast<TWareSet*>(F.WareSet.get());
        set && !keep && (AlwaysEmptyLine || set->Get_Elements()->Count() == 0))
        set->Get_Elements()->Add(Ref<IInterface>(static_cast<IWareRow*>(set->NewEmptyRow().get())));
    // The grid gets its rows last, once the price handler and any empty line are in place. Kept
    // lines receive no further empty line; otherwise, with AlwaysEmptyLine, each showing of the
    // dialog would add one more.
    F.DrawGrid1->SetRowSet(Supports<IRowSet>(F.WareSet));
}

void WriteWareVoucherHeader(TFrmWareVoucher& F, TDBVoucher* Element) {
    Element->PremDetail.Comments = F.EComments->toPlainText();
    Element->PremDetail.SN = F.ESN->text();
    // The invalid QTime becomes midnight, so only the day survives: a voucher read with 14:20 is
    // written back with 00:00.
    Element->PremDetail.VrDate = FromQDateTime(QDateTime(F.EVrDate->date(), QTime()));
}

// Text, summary, sum, quantity and count are taken together from one set, so the record's figures
// match its lines. Without a set HasLines stays false, and WriteLinesTo then leaves the record's
// existing lines untouched.
TWareLinesInput ReadWareLinesInput(TFrmWareVoucher& F) {
    TWareLinesInput in;
    in.HasLines = bool(F.WareSet);
    if (auto* set = dynamic_cast<TWareSet*>(F.WareSet.get())) {
        in.WareSetXML = set->XmlText();
        in.WareSetSummary = set->Hint();
        in.WareSum = set->GetSum();
        in.WareNumber = set->GetWareNumber();
        in.WareLineCnt = set->GetWareLineCnt();
    }
    return in;
}

void CheckVoucherSN(TFrmWareVoucher& F) { TValidCheck::Check_AutoSN(F.ESN, u"单据编号"_qs); }

void ReadStockVoucher(TFrmStockVoucher& F, TStockVoucherElement* Element, bool AlwaysEmptyLine) {
    // This call sets F.AccountBook, which the store room list below depends on. The lines are
    // passed as a function so that WareToRowset runs only if the shown lines cannot be kept.
    ReadWareVoucher(F, Element, Element->LineFields().WareSetXML, [Element] { return Element->WareToRowset(); },
                    AlwaysEmptyLine);
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(F.AccountBook);
    const TStockVoucherFields fields = Element->Fields();
    F.EisDraft->setChecked(Element->GetVrStatus() == -1);
    if (book) {
        F.EStoreRoomElement->Init_ItemElementList(book->Get_StoreRooms().get());
        // The list must be filled first, since the voucher's room is looked up among its items.
        F.EStoreRoomElement->SetIndexGUID(fields.StoreRoomIID);
    }
    // Covers a voucher whose room is not in the list. The count check leaves an empty list without
    // a selection.
    if (F.EStoreRoomElement->currentIndex() < 0 && F.EStoreRoomElement->count() > 0)
        F.EStoreRoomElement->setCurrentIndex(0);
    F.SetCatalogIID(fields.CatalogIID);
    F.EEmployee_Name->clear();
    F.EEmployee_Name->addItems(Element->Init_EmployeeNames());
    // Comes after addItems, because filling an empty combo box selects its first item and puts
    // that name into the edit field, which would replace the voucher's employee.
    F.EEmployee_Name->setEditText(fields.EmployeeName);
}

void WriteStockVoucherHeader(TFrmStockVoucher& F, TStockVoucherElement* Element) {
    // The box knows only -1 and 0. When the dialog ends through a status button,
    // WriteObjWithStatus sets the status again after WriteTo, so the button overrides the box.
    Element->SetVrStatus(F.EisDraft->isChecked() ? -1 : 0);
    WriteWareVoucherHeader(F, Element);
}

TStockVoucherInput ReadStockVoucherInput(TFrmStockVoucher& F) {
    TStockVoucherInput in;
    // Assigns only the base part of the input; room, catalog and employee follow. WareSum is the
    // sum before any discount, and the struct's WriteTo puts it into WareAmountbeforeDiscount.
    static_cast<TWareLinesInput&>(in) = ReadWareLinesInput(F);
    in.StoreRoomIID = F.EStoreRoomElement->IndexGUID();
    in.CatalogIID = F.GetCatalogIID();
    in.EmployeeName = F.EEmployee_Name->currentText();
    return in;
}

void CheckStockVoucherInput(TFrmStockVoucher& F, const QString& OrganCaption) {
    CheckVoucherSN(F);
    // Runs after the check for an empty number, so the database is asked only about a number that
    // was given. The callback ignores its argument because SNTaken reads ESN itself.
    TValidCheck::Check_DupValue(F.ESN, u"单据编号"_qs, [&](const QString&) { return F.SNTaken(); });
    TValidCheck::Check_BlankEdit(F.EOrganElement, OrganCaption);
    TKvValidCheck::CheckWareset(F.DrawGrid1);
}

bool ConfirmStockPost(TFrmStockVoucher& F, const QString& Caption, const QString& Text) {
    if (UIService().MessageBox(TUIKind::OkCancel, Caption, Text)) return true;
    // Ticking this box makes WriteStockVoucherHeader write -1 instead of 0. Nothing is undone
    // here: the caller has to end the save when the answer is false.
    F.EisDraft->setFocus();
    return false;
}

} // namespace kv
