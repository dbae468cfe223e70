// The print-layout frame.
#include "views/Velm.PrintLayer.Frm.h"

#include "core/UIService.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

// Hosts the option page of one ISynContext between two buttons and passes their clicks to that
// context. SetSynContext swaps pages: the old context detaches before the new one builds, fills
// and attaches its page inside PlDocLayer. Both buttons call WriteTo on the held context and
// differ only in the argument, 0 or 1.
TFrmPrintLayer::TFrmPrintLayer(QWidget* Parent) : QWidget(Parent) {
    setObjectName(u"FrmPrintLayer"_qs);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    bApply = new QPushButton(u"应用"_qs, this);
    bApply->setObjectName(u"bApply"_qs);
    PlDocLayer = new QWidget(this);
    PlDocLayer->setObjectName(u"PlDocLayer"_qs);
    PlDocLayer->setLayout(new QVBoxLayout);
    PlDocLayer->layout()->setContentsMargins(0, 0, 0, 0);
    btn1 = new QPushButton(u"设为默认"_qs, this);
    btn1->setObjectName(u"btn1"_qs);
    layout->addWidget(bApply);
    layout->addWidget(PlDocLayer, 1);
    layout->addWidget(btn1);
    connect(bApply, &QPushButton::clicked, this, Guarded([this] { bApplyClick(); }));
    connect(btn1, &QPushButton::clicked, this, Guarded([this] { btn1Click(); }));
}

TFrmPrintLayer::~TFrmPrintLayer() {
    // PlDocLayer still exists here, because child widgets are deleted later by the QWidget base
    // destructor.
    if (FSynContext) FSynContext->DetachUI();
}

void TFrmPrintLayer::SetSynContext(const Ref<ISynContext>& Context) {
    // Setting the context already shown must not run ReadFrom again over the open page.
    if (Context.get() == FSynContext.get()) return;
    if (FSynContext) FSynContext->DetachUI();
    FSynContext = Context;
    if (!FSynContext) return;
    FSynContext->CreateUI();
    FSynContext->ReadFrom();
    FSynContext->AttachUI(PlDocLayer);
}

void TFrmPrintLayer::bApplyClick() {
    if (FSynContext) FSynContext->WriteTo(0);
}

void TFrmPrintLayer::btn1Click() {
    if (FSynContext) FSynContext->WriteTo(1);
}

} // namespace kv
