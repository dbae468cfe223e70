// The print-layout frame beside the preview: an option page of the shown object (its
// ISynContext) between "应用" (apply to the document at hand) and "设为默认" (apply and keep
// as the default, where the object keeps defaults).
#pragma once

#include "core/uUIdef.h"

#include <QWidget>

class QPushButton;

namespace kv {

class TFrmPrintLayer : public QWidget {
public:
    explicit TFrmPrintLayer(QWidget* Parent = nullptr);
    ~TFrmPrintLayer() override;

    // Detaches the page shown, then builds, fills and shows the context's page; null shows none.
    void SetSynContext(const Ref<ISynContext>& Context);
    Ref<ISynContext> SynContext() const { return FSynContext; }
    void bApplyClick();
    void btn1Click();

    QPushButton* bApply; // "应用"
    QWidget* PlDocLayer;
    QPushButton* btn1; // "设为默认"

private:
    Ref<ISynContext> FSynContext;
};

} // namespace kv
