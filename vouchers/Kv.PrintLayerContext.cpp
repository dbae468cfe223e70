// The voucher print-option frames and their contexts.
#include "vouchers/Kv.PrintLayerContext.h"

#include "core/velm.MsgBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

// Builds the option frames that show a voucher's print settings, and the contexts that place a
// frame in a parent widget. Each frame level adds its boxes in its constructor and then handles
// its own fields in ReadFrom and WriteTo after calling the level below. Widgets stand in the order
// they are added to FLayout, so construction order is the page's order. A context makes its frame
// on demand, fills it from the voucher and copies it back into a layer that the voucher takes
// over.
TFrmCardPrintLayer::TFrmCardPrintLayer(QWidget* Parent) : TFrmCardPrintLayer(Parent, true) {
    FLayout->addStretch(1);
}

// Adds no stretch at the end, so a derived frame can go on appending below. The button group is
// made even without its radio buttons, because AddLayerIndex fills it later.
TFrmCardPrintLayer::TFrmCardPrintLayer(QWidget* Parent, bool WithLayerIndex) : QWidget(Parent) {
    setObjectName(u"FrmCardPrintLayer"_qs);
    FLayout = new QVBoxLayout(this);
    AddHeading(u"标题设置"_qs);
    EbCompanyName = AddBox("EbCompanyName", u"含公司名称"_qs);
    EbVrStatus = AddBox("EbVrStatus", u"含单据状态"_qs);
    AddHeading(u"页头设置"_qs);
    Eblogo = AddBox("Eblogo", u"打印公司图标LOGO"_qs);
    ELayerIndex = new QButtonGroup(this);
    if (WithLayerIndex) AddLayerIndex();
}

void TFrmCardPrintLayer::AddHeading(const QString& Text) {
    auto* label = new QLabel(Text, this);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    FLayout->addWidget(label);
}

QCheckBox* TFrmCardPrintLayer::AddBox(const char* Name, const QString& Caption) {
    auto* box = new QCheckBox(Caption, this);
    box->setObjectName(QString::fromLatin1(Name));
    // Boxes start checked and stay so until ReadFrom brings the voucher's own values.
    box->setChecked(true);
    FLayout->addWidget(box);
    return box;
}

void TFrmCardPrintLayer::AddLayerIndex() {
    AddHeading(u"排版布局"_qs);
    const QString items[] = {u"最大字体"_qs, u"宽松"_qs, u"正常"_qs, u"紧凑"_qs, u"最大行数"_qs};
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(items[i], this);
        radio->setObjectName(QStringLiteral("ELayerIndex%1").arg(i));
        // The id i is what checkedId answers and what LayerIndex stores, so reordering the
        // captions changes the meaning of stored layouts.
        ELayerIndex->addButton(radio, i);
        FLayout->addWidget(radio);
    }
    // Layout 2, "正常", is the choice until ReadFrom sets another.
    ELayerIndex->button(2)->setChecked(true);
}

void TFrmCardPrintLayer::ReadFrom(const TPrintLayerCardVoucher& Layer) {
    EbCompanyName->setChecked(Layer.bTitle_CompanyName);
    EbVrStatus->setChecked(Layer.bTitle_VrStatus);
    Eblogo->setChecked(Layer.bPrintLogo);
    // An index without a button, such as 7, gives null here and leaves the present choice
    // standing.
    if (QAbstractButton* item = ELayerIndex->button(Layer.LayerIndex)) item->setChecked(true);
}

void TFrmCardPrintLayer::WriteTo(TPrintLayerCardVoucher& Layer) const {
    Layer.bTitle_CompanyName = EbCompanyName->isChecked();
    Layer.bTitle_VrStatus = EbVrStatus->isChecked();
    Layer.bPrintLogo = Eblogo->isChecked();
    // checkedId is -1 when nothing is chosen; the layer then keeps the index it came with.
    if (ELayerIndex->checkedId() >= 0) Layer.LayerIndex = ELayerIndex->checkedId();
}

TFrmPagePrintLayer::TFrmPagePrintLayer(QWidget* Parent) : TFrmPagePrintLayer(Parent, false) {}

// Passes false down so that the employee and page number boxes land under the page head, before
// the layout group that is added here.
TFrmPagePrintLayer::TFrmPagePrintLayer(QWidget* Parent, bool WithEmployee) : TFrmCardPrintLayer(Parent, false) {
    setObjectName(WithEmployee ? u"FrmOutStoreRoomPrintLayer"_qs : u"FrmPagePrintLayer"_qs);
    if (WithEmployee) bEmployee = AddBox("bEmployee", u"打印经办人"_qs);
    EbPrintPageNum = AddBox("EbPrintPageNum", u"多页打印页码"_qs);
    AddLayerIndex();
    AddHeading(u"页尾设置"_qs);
    EPrintComents = AddBox("EPrintComents", u"打印单据备注"_qs);
    AddHeading(u"页脚设置"_qs);
    EbCompactPageFoot = AddBox("EbCompactPageFoot", u"单页页脚紧跟正文"_qs);
    EbPrintAddress = AddBox("EbPrintAddress", u"地址、电话、打印人"_qs);
    EbPrintAD = AddBox("EbPrintAD", u"公司宣传语"_qs);
    FLayout->addStretch(1);
}

void TFrmPagePrintLayer::ReadFrom(const TPrintLayerPageVoucher& Layer) {
    // ReadFrom is not virtual and this one hides the base's, so the base part must be called by
    // its qualified name.
    TFrmCardPrintLayer::ReadFrom(Layer);
    EbPrintPageNum->setChecked(Layer.bPrintPageNum);
    EPrintComents->setChecked(Layer.bPrintComments);
    EbCompactPageFoot->setChecked(Layer.bCompactPageFoot);
    EbPrintAddress->setChecked(Layer.bPrintAddress);
    EbPrintAD->setChecked(Layer.bPrintAD);
}

void TFrmPagePrintLayer::WriteTo(TPrintLayerPageVoucher& Layer) const {
    TFrmCardPrintLayer::WriteTo(Layer);
    Layer.bPrintPageNum = EbPrintPageNum->isChecked();
    Layer.bPrintComments = EPrintComents->isChecked();
    Layer.bCompactPageFoot = EbCompactPageFoot->isChecked();
    Layer.bPrintAddress = EbPrintAddress->isChecked();
    Layer.bPrintAD = EbPrintAD->isChecked();
}

// The true makes bEmployee exist; ReadFrom and WriteTo below use it without a null check.
TFrmOutStoreRoomPrintLayer::TFrmOutStoreRoomPrintLayer(QWidget* Parent) : TFrmPagePrintLayer(Parent, true) {}

void TFrmOutStoreRoomPrintLayer::ReadFrom(const TPrintLayerOutStoreroom& Layer) {
    TFrmPagePrintLayer::ReadFrom(Layer);
    bEmployee->setChecked(Layer.bPrintEmployee);
}

void TFrmOutStoreRoomPrintLayer::WriteTo(TPrintLayerOutStoreroom& Layer) const {
    TFrmPagePrintLayer::WriteTo(Layer);
    Layer.bPrintEmployee = bEmployee->isChecked();
}

// ---- The contexts

template <class TFrame, class TLayer> bool TLayerContext<TFrame, TLayer>::AttachUI(QWidget* Parent) {
    CreateUI();
    ShowOnlyChild(Parent, Frm);
    Frm->show();
    return true;
}

template <class TFrame, class TLayer> void TLayerContext<TFrame, TLayer>::DetachUI() {
    // Frm is a QPointer: it is null before CreateUI and also after a parent has destroyed the
    // frame.
    if (!Frm) return;
    Frm->hide();
    // Without a parent the frame outlives the page it was shown on and keeps its settings for the
    // next AttachUI; the context's destructor then frees it.
    Frm->setParent(nullptr);
}

// AttachUI and DetachUI have their bodies in this source file, so a new frame and layer pair needs
// its own instantiation here.
template class TLayerContext<TFrmPagePrintLayer, TPrintLayerPageVoucher>;
template class TLayerContext<TFrmOutStoreRoomPrintLayer, TPrintLayerOutStoreroom>;
template class TLayerContext<TFrmCardPrintLayer, TPrintLayerCardVoucher>;

// The context keeps a plain pointer to the voucher, which must therefore outlive it. MakeRef's
// temporary lives to the end of the return statement, so the object still exists when the new Ref
// is built.
Ref<ISynContext> NewLayerContext(IPageLayerVoucher* Voucher) {
    return Ref<ISynContext>(MakeRef<TPageLayerContext>(Voucher).get());
}

Ref<ISynContext> NewLayerContext(IOutStoreLayerVoucher* Voucher) {
    return Ref<ISynContext>(MakeRef<TOutStoreRoomPrintOptionContext>(Voucher).get());
}

Ref<ISynContext> NewLayerContext(ICardLayerVoucher* Voucher) {
    return Ref<ISynContext>(MakeRef<TCardLayerContext>(Voucher).get());
}

} // namespace kv
