// The stock frames' controls, catalog list, pick lists and commands; the edit contexts' shared
// steps.
#include "vouchers/Vr.StockVoucher.Frm.h"

#include "Core.UI/Kv.Event.SelectWare.h"
#include "Core.UI/Velm.GridEdit.h"
#include "Core.UI/uElementEdit.h"
#include "Core.UI/uElmentListCombo.h"
#include "core/UIService.h"
#include "elements/Sql.Voucher.Func.h"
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

namespace kv {

namespace {

QLabel* Caption(const QString& Text, QWidget* Parent) { return new QLabel(Text, Parent); }

} // namespace

TFrmStockVoucher::TFrmStockVoucher(const TStockFrameFace& Face, QWidget* Parent)
    : QWidget(Parent), FCatalogs(Face.CatalogIIDs), FTbName(Face.TbName) {
    setObjectName(Face.ObjectName);
    resize(660, 400);
    QFont font(u"宋体"_qs);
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
    bSelectOrgan = new QToolButton(this);
    bSelectOrgan->setText(Face.OrganButton);
    bSelectOrgan->setToolTip(u"单击选择..."_qs);
    bSelectOrgan->setAutoRaise(true);
    EOrganElement = new TElementEdit(this);
    EOrganElement->setObjectName(Face.OrganEditName);
    EOrganElement->SetHasElementColor(QColor(0xA6, 0xCA, 0xF0));
    EStoreRoomElement = new TElmentListCombo(this);
    EStoreRoomElement->setObjectName(u"EStoreRoomElement"_qs);
    EVrDate = new QDateEdit(this);
    EVrDate->setObjectName(u"EVrDate"_qs);
    EVrDate->setCalendarPopup(true);
    EVrDate->setDisplayFormat(u"yyyy-MM-dd"_qs);
    EEmployee_Name = new QComboBox(this);
    EEmployee_Name->setObjectName(u"EEmployee_Name"_qs);
    EEmployee_Name->setEditable(true);
    EEmployee_Name->lineEdit()->setMaxLength(50);
    ECatalog = new QComboBox(this);
    ECatalog->setObjectName(u"ECatalog"_qs);
    ECatalog->addItems(Face.Catalogs);
    ECatalog->setCurrentIndex(0);
    LbPriceRate = new QLabel(Face.PriceRate, this);
    LbPriceRate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    DrawGrid1 = new TAdvDrawGrid(this);
    DrawGrid1->setObjectName(u"DrawGrid1"_qs);
    DrawGrid1->SetDefaultRowHeight(20);
    DrawGrid1->SetOptions(TVelmCustomGrid::goVertLine | TVelmCustomGrid::goHorzLine | TVelmCustomGrid::goColSizing |
                          TVelmCustomGrid::goEditing);
    DrawGrid1->SetReturnAsTab(true);
    DrawGrid1->SetShowFoot(true);
    DrawGrid1->SetColCount(8);
    const int widths[] = {15, 108, 108, 60, 50, 64, 78, 80};
    for (int c = 0; c < 8; ++c) DrawGrid1->SetColWidths(c, widths[c]);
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
    connect(DrawGrid1, &QWidget::customContextMenuRequested, this, &TFrmStockVoucher::GridContextMenu);
    ppmUnknown = new QMenu(this);

    EComments = new QPlainTextEdit(this);
    EComments->setObjectName(u"EComments"_qs);
    EComments->setFixedHeight(40);
    EisDraft = new QCheckBox(u"草稿?"_qs, this);
    EisDraft->setObjectName(u"EisDraft"_qs);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(4);
    grid->addWidget(LbTitle, 0, 0, 1, 6);
    grid->addWidget(Lsn, 1, 0);
    grid->addWidget(ESN, 1, 1);
    grid->addWidget(bSelectOrgan, 1, 2);
    grid->addWidget(EOrganElement, 1, 3);
    grid->addWidget(Caption(Face.RoomLabel, this), 1, 4);
    grid->addWidget(EStoreRoomElement, 1, 5);
    grid->addWidget(Caption(Face.DateLabel, this), 2, 0);
    grid->addWidget(EVrDate, 2, 1);
    grid->addWidget(Caption(u"经办人"_qs, this), 2, 2);
    grid->addWidget(EEmployee_Name, 2, 3);
    grid->addWidget(Caption(Face.CatalogLabel, this), 2, 4);
    grid->addWidget(ECatalog, 2, 5);
    grid->addWidget(LbPriceRate, 3, 0, 1, 6);
    grid->addWidget(DrawGrid1, 4, 0, 1, 6);
    grid->addWidget(Caption(u"备注"_qs, this), 5, 0);
    grid->addWidget(EComments, 5, 1, 1, 4);
    grid->addWidget(EisDraft, 5, 5);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);

    setTabOrder(ESN, EOrganElement);
    setTabOrder(EOrganElement, EStoreRoomElement);
    setTabOrder(EStoreRoomElement, EVrDate);
    setTabOrder(EVrDate, EEmployee_Name);
    setTabOrder(EEmployee_Name, EComments);
    setTabOrder(EComments, EisDraft);
    setTabOrder(EisDraft, DrawGrid1);
    setTabOrder(DrawGrid1, ECatalog);

    connect(Lsn, &QToolButton::clicked, this, [this] { SetSN(); });
    connect(bSelectOrgan, &QToolButton::clicked, this, [this] { EOrganElement->DoSelectElement(); });
}

TFrmStockVoucher::~TFrmStockVoucher() = default;

TGUID TFrmStockVoucher::GetCatalogIID() const {
    const int index = ECatalog->currentIndex();
    return index >= 0 && index < FCatalogs.size() ? FCatalogs[index] : CatalogCashSaleIID;
}

void TFrmStockVoucher::SetCatalogIID(const TGUID& Value) {
    const int index = int(FCatalogs.indexOf(Value));
    ECatalog->setCurrentIndex(index < 0 ? 0 : index);
}

Ref<IWareElement> TFrmStockVoucher::RowWare(int GridRow) {
    const Ref<IInterfaceList> lines = WareSet ? WareSet->Get_Elements() : Ref<IInterfaceList>();
    if (!lines || GridRow < 1 || GridRow > lines->Count()) return {};
    const Ref<IWareRow> row = Supports<IWareRow>(lines->Get(GridRow - 1));
    return row ? row->Get_WareElement() : Ref<IWareElement>();
}

bool TFrmStockVoucher::GetPickList(int Kind, int GridRow, QStringList& Items) {
    if (Kind != 5) return false;
    const Ref<IWareElement> ware = RowWare(GridRow);
    if (!ware) return false;
    Items = ware->QueryStorckNumListTxt().split(u'\n', Qt::SkipEmptyParts);
    for (QString& item : Items) item = item.trimmed();
    return true;
}

void TFrmStockVoucher::SetSN() {
    const TVelmDataView::VoucherPrem header = BackHeader();
    ESN->setText(TDBVoucherFunc{FTbName, BackConn()}.CreateAutSN(header.IID, header.VrDate));
}

void TFrmStockVoucher::SelectWare() {
    TGridSelectBuilder builder;
    builder.InputGrid = DrawGrid1;
    builder.AccountBook = AccountBook;
    builder.SelectWareExecute(5);
}

void TFrmStockVoucher::GridContextMenu(const QPoint& ViewportPos) {
    QList<QAction*> items;
    const QPoint client = DrawGrid1->WidgetToClient(DrawGrid1->viewport()->mapTo(DrawGrid1, ViewportPos));
    ppmUnknown->clear();
    if (DrawGrid1->InitContextMenu(client, items) || !HasOfferedItems(items)) {
        qDeleteAll(items);
        return;
    }
    for (QAction* item : items) {
        item->setParent(ppmUnknown);
        ppmUnknown->addAction(item);
    }
    ppmUnknown->popup(DrawGrid1->viewport()->mapToGlobal(ViewportPos));
}

// ---- The edit contexts' shared steps

void ReadStockVoucher(TFrmStockVoucher& F, TStockVoucherElement* Element, bool AlwaysEmptyLine) {
    F.AccountBook = Element->Get_AccountBook();
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(F.AccountBook);
    const TStockVoucherFields fields = Element->Fields();
    F.EisDraft->setChecked(Element->GetVrStatus() == -1);
    F.ESN->setText(Element->GetSN());
    F.EVrDate->setDate(ToQDateTime(Element->GetVrDate()).date());
    F.EComments->setPlainText(Element->GetComments());

    if (book) {
        F.EStoreRoomElement->Init_ItemElementList(book->Get_StoreRooms().get());
        F.EStoreRoomElement->SetIndexGUID(fields.StoreRoomIID);
    }
    if (F.EStoreRoomElement->currentIndex() < 0 && F.EStoreRoomElement->count() > 0)
        F.EStoreRoomElement->setCurrentIndex(0);
    F.SetCatalogIID(fields.CatalogIID);
    F.EEmployee_Name->clear();
    F.EEmployee_Name->addItems(Element->Init_EmployeeNames());
    F.EEmployee_Name->setEditText(fields.EmployeeName);

    TFrmStockVoucher* frame = &F;
    F.WareSet = Supports<IWareSet>(Element->WareToRowset());
    if (F.WareSet)
        F.WareSet->SetOnGetPerPriceEvent(
            [frame](IWareElement* Ware, Currency& PerPrice) { return frame->OnGetPerPrice(Ware, PerPrice); });
    // The grid edits lines that exist: an empty line to type the next ware into.
    if (auto* set = dynamic_cast<TWareSet*>(F.WareSet.get());
        set && (AlwaysEmptyLine || set->Get_Elements()->Count() == 0))
        set->Get_Elements()->Add(Ref<IInterface>(static_cast<IWareRow*>(set->NewEmptyRow().get())));
    F.DrawGrid1->SetRowSet(Supports<IRowSet>(F.WareSet));
}

void WriteStockVoucherHeader(TFrmStockVoucher& F, TStockVoucherElement* Element) {
    Element->SetVrStatus(F.EisDraft->isChecked() ? -1 : 0);
    Element->PremDetail.Comments = F.EComments->toPlainText();
    Element->PremDetail.SN = F.ESN->text();
    Element->PremDetail.VrDate = FromQDateTime(QDateTime(F.EVrDate->date(), QTime()));
}

TStockVoucherInput ReadStockVoucherInput(TFrmStockVoucher& F) {
    TStockVoucherInput in;
    in.StoreRoomIID = F.EStoreRoomElement->IndexGUID();
    in.CatalogIID = F.GetCatalogIID();
    in.EmployeeName = F.EEmployee_Name->currentText();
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

void CheckStockVoucherInput(TFrmStockVoucher& F, const QString& OrganCaption) {
    TValidCheck::Check_AutoSN(F.ESN, u"单据编号"_qs);
    TValidCheck::Check_DupValue(F.ESN, u"单据编号"_qs, [&](const QString& SN) {
        const Ref<ISqlDataConn> conn = F.AccountBook ? F.AccountBook->Get_SqlDataConn() : F.BackConn();
        return TDBVoucherFunc{F.FTbName, conn}.QueryIsSnDuplited(SN, F.BackHeader().IID);
    });
    TValidCheck::Check_BlankEdit(F.EOrganElement, OrganCaption);
    TKvValidCheck::CheckWareset(F.DrawGrid1);
}

bool ConfirmStockPost(TFrmStockVoucher& F, const QString& Caption, const QString& Text) {
    if (UIService().MessageBox(TUIKind::OkCancel, Caption, Text)) return true;
    F.EisDraft->setFocus();
    return false;
}

} // namespace kv
