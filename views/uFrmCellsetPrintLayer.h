// The print options of lists: the option page TFrmCellsetPrintLayer, the context that moves
// the options of a list between that page and the list, and the list's printed pages (title,
// filter texts, the table page by page, the company's logo and footer lines, page marks).
// RegisterCellsetPrinting fills the list print slots with them.
#pragma once

#include "core/uBaseClass.h"
#include "core/uUIdef.h"

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QCheckBox;

namespace kv {

class TCellsetOP;

class TFrmCellsetPrintLayer : public QWidget {
    Q_OBJECT

public:
    explicit TFrmCellsetPrintLayer(QWidget* Parent = nullptr);

    void ReadFrom(const TPrintLayer::Cellset& Layer);
    void WriteTo(TPrintLayer::Cellset& Layer) const;

    QCheckBox* Eblogo;
    QCheckBox* EbPrintPageNum;
    QCheckBox* EbPrintAddress;
    QCheckBox* EbPrintAD;
    QCheckBox* EbCompactPageFoot;
    QCheckBox* EPrintComents;
    QButtonGroup* ELayerIndex; // item i is layout i
};

// The option page of one list. The frame is made on CreateUI and freed with the context
// (unless its parent went first).
class TCellsetPrintOptionContext : public TLifeObject, public virtual ISynContext {
public:
    explicit TCellsetPrintOptionContext(TCellsetOP* Op) : CellsetOpElement(Op) {}
    ~TCellsetPrintOptionContext() override;

    bool CreateUI() override;
    bool AttachUI(QWidget* Parent) override;
    void DetachUI() override;
    QString Get_Caption() override { return {}; }
    bool DoOK() override { return true; }
    HRESULT ReadFrom() override;
    // The page into the list's options and its previews drawn again; "设为默认" (kind 1)
    // keeps nothing beyond that. False.
    bool WriteTo(int Kind) override;

    TFrmCellsetPrintLayer* Frame() const { return Frm; }

private:
    QPointer<TFrmCellsetPrintLayer> Frm;
    TCellsetOP* CellsetOpElement;
};

// The list's pages on its paper (turned for landscape) with its print options.
bool CellsetToWMF(TCellsetOP& Op, TWmfPages& Pages, IProgressTaskCallback* Callback);

// What a list's pages are drawn from: the table, the title over it, the paper, the print
// options and the element whose filter texts are drawn under the title (when it answers
// ICauseElement).
struct TCellsetPrintJob {
    Ref<ICellSet> Cells;
    QString Title;
    const TPrintPaperInfo& Paper;
    const TPrintLayer::Cellset& Layer;
    Ref<IInterface> Cause;
};
// The pages of a list as CellsetToWMF draws them, from the job's parts.
bool CellsetPagesToWMF(const TCellsetPrintJob& Job, TWmfPages& Pages, IProgressTaskCallback* Callback);

void RegisterCellsetPrinting();

} // namespace kv
