// The print options of vouchers beside the preview: the option frames of the card, page and
// out-store options (TFrmCardPrintLayer, TFrmPagePrintLayer, TFrmOutStoreRoomPrintLayer), and
// the context that moves a voucher's options between its frame and the voucher. The frames
// hold no options of their own; the voucher keeps and stores them.
#pragma once

#include "core/uBaseClass.h"
#include "core/uUIdef.h"
#include "vouchers/Vr.VoucherPrint.h"

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QVBoxLayout;

namespace kv {

// "标题设置", "页头设置" and "排版布局" of a card.
class TFrmCardPrintLayer : public QWidget {
public:
    explicit TFrmCardPrintLayer(QWidget* Parent = nullptr);

    void ReadFrom(const TPrintLayerCardVoucher& Layer);
    void WriteTo(TPrintLayerCardVoucher& Layer) const;

    QCheckBox* EbCompanyName;
    QCheckBox* EbVrStatus;
    QCheckBox* Eblogo;
    QButtonGroup* ELayerIndex; // item i is layout i

protected:
    // Without the layout group when a larger frame places it itself.
    TFrmCardPrintLayer(QWidget* Parent, bool WithLayerIndex);
    QCheckBox* AddBox(const char* Name, const QString& Caption);
    void AddHeading(const QString& Text);
    void AddLayerIndex();
    QVBoxLayout* FLayout;
};

// The card's options, the page number, comments and footer lines.
class TFrmPagePrintLayer : public TFrmCardPrintLayer {
public:
    explicit TFrmPagePrintLayer(QWidget* Parent = nullptr);

    void ReadFrom(const TPrintLayerPageVoucher& Layer);
    void WriteTo(TPrintLayerPageVoucher& Layer) const;

    QCheckBox* EbPrintPageNum;
    QCheckBox* EPrintComents;
    QCheckBox* EbCompactPageFoot;
    QCheckBox* EbPrintAddress;
    QCheckBox* EbPrintAD;

protected:
    // Made with the employee box "打印经办人" in the page head.
    TFrmPagePrintLayer(QWidget* Parent, bool WithEmployee);
    QCheckBox* bEmployee = nullptr;
};

// The page options and "打印经办人".
class TFrmOutStoreRoomPrintLayer : public TFrmPagePrintLayer {
public:
    explicit TFrmOutStoreRoomPrintLayer(QWidget* Parent = nullptr);

    void ReadFrom(const TPrintLayerOutStoreroom& Layer);
    void WriteTo(TPrintLayerOutStoreroom& Layer) const;
    QCheckBox* EmployeeBox() const { return bEmployee; }
};

// The option page of one voucher: the frame is made on CreateUI and freed with the context
// (unless its parent went first); WriteTo hands the frame's options to the voucher, which
// draws its previews again and, with status 1, keeps them as the user's default.
template <class TFrame, class TLayer> class TLayerContext : public TLifeObject, public virtual ISynContext {
public:
    explicit TLayerContext(ILayerVoucher<TLayer>* Voucher) : V(Voucher) {}
    ~TLayerContext() override { delete Frm.data(); }

    bool CreateUI() override {
        if (!Frm) Frm = new TFrame;
        return true;
    }
    bool AttachUI(QWidget* Parent) override;
    void DetachUI() override;
    QString Get_Caption() override { return {}; }
    bool DoOK() override { return true; }
    HRESULT ReadFrom() override {
        CreateUI();
        Frm->ReadFrom(V->GetPrintLayer());
        return S_OK;
    }
    bool WriteTo(int Status) override {
        TLayer layer = V->GetPrintLayer();
        if (Frm) Frm->WriteTo(layer);
        V->SetPrintLayer(layer, Status);
        return false;
    }
    TFrame* Frame() const { return Frm; }

private:
    QPointer<TFrame> Frm;
    ILayerVoucher<TLayer>* V;
};

using TPageLayerContext = TLayerContext<TFrmPagePrintLayer, TPrintLayerPageVoucher>;
using TOutStoreRoomPrintOptionContext = TLayerContext<TFrmOutStoreRoomPrintLayer, TPrintLayerOutStoreroom>;
using TCardLayerContext = TLayerContext<TFrmCardPrintLayer, TPrintLayerCardVoucher>;

} // namespace kv
