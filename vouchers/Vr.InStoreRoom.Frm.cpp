// The in-store frame's controls, its catalog list, line prices, pick lists and commands.
#include "vouchers/Vr.InStoreRoom.Frm.h"

#include "Core.UI/Kv.Event.SelectWare.h"
#include "Core.UI/Velm.GridEdit.h"
#include "Core.UI/uElementEdit.h"
#include "Core.UI/uElmentListCombo.h"
#include "elements/Sql.Voucher.Func.h"
#include "product/Kv.def.h"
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

#include <cstdlib>

namespace kv {

namespace {

const TGUID CatalogOfIndex[] = {CatalogCreditPurchaseIID, CatalogCashPurchaseIID, CatalogWarrantyInIID, CatalogGiftInIID,
                                CatalogInitStockIID};

// The amount rounded to two decimals, half to even.
Currency RoundToCentsHalfEven(Currency Value) {
    const int64_t raw = Value.Raw();
    int64_t cents = raw / 100;
    const int64_t rest = std::llabs(raw % 100);
    if (rest > 50 || (rest == 50 && (cents % 2) != 0)) cents += raw < 0 ? -1 : 1;
    return Currency::FromRaw(cents * 100);
}

QLabel* Caption(const QString& Text, QWidget* Parent) { return new QLabel(Text, Parent); }

} // namespace

TFrmInStoreRoom::TFrmInStoreRoom(QWidget* Parent) : QWidget(Parent) {
    setObjectName(u"FrmInStoreRoom"_qs);
    resize(660, 400);
    QFont font(u"宋体"_qs);
    font.setPixelSize(12);
    setFont(font);

    LbTitle = new QLabel(u"配件入库单"_qs, this);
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
    bSelectProvider = new QToolButton(this);
    bSelectProvider->setText(u"供货商...  "_qs);
    bSelectProvider->setToolTip(u"单击选择..."_qs);
    bSelectProvider->setAutoRaise(true);
    EProviderElement = new TElementEdit(this);
    EProviderElement->setObjectName(u"EProviderElement"_qs);
    EProviderElement->SetHasElementColor(QColor(0xA6, 0xCA, 0xF0));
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
    ECatalog->addItems({u"挂账购入"_qs, u"现款购入"_qs, u"三包入库"_qs, u"赠送入库"_qs, u"期初库存"_qs});
    ECatalog->setCurrentIndex(0);
    LbPriceRate = new QLabel(u"单价=参考进价"_qs, this);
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
    connect(DrawGrid1, &QWidget::customContextMenuRequested, this, &TFrmInStoreRoom::GridContextMenu);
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
    grid->addWidget(bSelectProvider, 1, 2);
    grid->addWidget(EProviderElement, 1, 3);
    grid->addWidget(Caption(u"库房"_qs, this), 1, 4);
    grid->addWidget(EStoreRoomElement, 1, 5);
    grid->addWidget(Caption(u"入库日期"_qs, this), 2, 0);
    grid->addWidget(EVrDate, 2, 1);
    grid->addWidget(Caption(u"经办人"_qs, this), 2, 2);
    grid->addWidget(EEmployee_Name, 2, 3);
    grid->addWidget(Caption(u"入库类型"_qs, this), 2, 4);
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

    setTabOrder(ESN, EProviderElement);
    setTabOrder(EProviderElement, EStoreRoomElement);
    setTabOrder(EStoreRoomElement, EVrDate);
    setTabOrder(EVrDate, EEmployee_Name);
    setTabOrder(EEmployee_Name, EComments);
    setTabOrder(EComments, EisDraft);
    setTabOrder(EisDraft, DrawGrid1);
    setTabOrder(DrawGrid1, ECatalog);

    connect(Lsn, &QToolButton::clicked, this, [this] { SetSN(); });
    connect(bSelectProvider, &QToolButton::clicked, this, [this] { EProviderElement->DoSelectElement(); });
}

TGUID TFrmInStoreRoom::GetCatalogIID() const {
    const int index = ECatalog->currentIndex();
    return index >= 0 && index < 5 ? CatalogOfIndex[index] : CatalogCashSaleIID;
}

void TFrmInStoreRoom::SetCatalogIID(const TGUID& Value) {
    for (int i = 0; i < 5; ++i)
        if (CatalogOfIndex[i] == Value) return ECatalog->setCurrentIndex(i);
    ECatalog->setCurrentIndex(0);
}

bool TFrmInStoreRoom::OnGetPerPrice(IWareElement* Ware, Currency& PerPrice) {
    PerPrice = EProviderElement->HasElement() ? RoundToCentsHalfEven(Ware->Query_InLastPrice())
                                              : Ware->Get_InStandPrice();
    return true;
}

bool TFrmInStoreRoom::GetPickList(int Kind, int GridRow, QStringList& Items) {
    if (Kind != 5 || !WareSet) return false;
    const Ref<IInterfaceList> lines = WareSet->Get_Elements();
    if (!lines || GridRow < 1 || GridRow > lines->Count()) return false;
    const Ref<IWareRow> row = Supports<IWareRow>(lines->Get(GridRow - 1));
    const Ref<IWareElement> ware = row ? row->Get_WareElement() : Ref<IWareElement>();
    if (!ware) return false;
    Items = ware->QueryStorckNumListTxt().split(u'\n', Qt::SkipEmptyParts);
    for (QString& item : Items) item = item.trimmed();
    return true;
}

void TFrmInStoreRoom::SetSN() {
    ESN->setText(TDBVoucherFunc{QString::fromUtf16(InStoreRoomTbName), BackBuff.DataConn}.CreateAutSN(
        BackBuff.PremDetail.IID, BackBuff.PremDetail.VrDate));
}

void TFrmInStoreRoom::SelectWare() {
    TGridSelectBuilder builder;
    builder.InputGrid = DrawGrid1;
    builder.AccountBook = AccountBook;
    builder.SelectWareExecute(5);
}

void TFrmInStoreRoom::ShowsLastPrice() { LbPriceRate->setText(u"单价=最近进价"_qs); }

void TFrmInStoreRoom::GridContextMenu(const QPoint& ViewportPos) {
    QList<QAction*> items;
    const QPoint client = DrawGrid1->WidgetToClient(DrawGrid1->viewport()->mapTo(DrawGrid1, ViewportPos));
    ppmUnknown->clear();
    if (DrawGrid1->InitContextMenu(client, items) || items.isEmpty()) {
        qDeleteAll(items);
        return;
    }
    for (QAction* item : items) {
        item->setParent(ppmUnknown);
        ppmUnknown->addAction(item);
    }
    ppmUnknown->popup(DrawGrid1->viewport()->mapToGlobal(ViewportPos));
}

} // namespace kv
