// The column model of a cellset: which columns are shown, in which order and under which
// captions, the sort column with its direction and click sequence, and the default sum
// column; a user's layout is kept per list kind in the option store as a tagged text. It
// lives inside its list (the controller) and never reads rows.
#pragma once

#include "core/velm.XmlAttrOp.h"
#include "elements/Velm.Cellset.def.h"

#include <functional>
#include <memory>

namespace kv {

// The caption a column shows: the user's, else the row class's.
QString ShownCaption(const TCellColumn& Column);

// Column array routines.
void SwapCellColumns(TCellColumns& Columns, int Index1, int Index2);
// Parses each line of the text; false at the first line that is no integer, true for "".
bool LinesToIntegers(const QString& Text, QList<int>& Values);

// The column menu of Columns (IColumnsAble::Init) with the items of the shown columns in the
// order a view displays them: DisplayOrder holds, per display position, the visible position
// shown there. Hidden columns keep their places; each item still toggles its own column. An
// order that is not one entry per visible column leaves the model's order.
HRESULT InitColumnMenu(IColumnsAble* Columns, QList<QAction*>& Items, const QList<int>& DisplayOrder);

// The column design dialog, supplied by the user interface at start-up: edits the model,
// answers 0 when accepted (the model holds the result) and 1 when cancelled; AsDefault
// tells whether the user asked to keep the layout. Empty: DesignColumns answers 1.
using TColumnDesignDialog = std::function<int(IColumnsAble* Model, bool CanSave, bool& AsDefault)>;
TColumnDesignDialog& ColumnDesignDialogSlot();

// Saved layout: the tag text ("<name>value</name>" lines joined by CR LF) of the attributes
//   0 AbsoluteIndexSequence  AbsoluteIndex of each column in display order, one per line
//   1 DisplayCaptions        DispCaption of each column, one per line (empty lines kept)
//   2 Captions               Caption of each column (written only)
//   3 VisibleSet             bit i set when column i is visible (columns 0..31)
// under the save key in the option store's ColumnOption section.
// Invariants:
//  1. A saved part that does not fit the current columns (other count, not a permutation,
//     no number) is ignored; the default layout stands for it.
//  2. The columns count as initialised after a default layout that answered 0, a saved
//     layout whose sequence parsed, or Set_AllCellCounms with columns.
//  3. Column indexes out of range are ignored by setters and read as false, -1, 0 or "".
//  4. The sort sequence holds the clicked columns most recent first; clicking the first
//     again toggles the direction, clicking another starts ascending.
class TColumnsAbleOp : public TContainedObject,
                       public virtual IColumnsAble,
                       public virtual ISynchronizationAble,
                       public virtual IXmlAttrObject,
                       public virtual IContextMenuAble {
public:
    explicit TColumnsAbleOp(IInterface* Controller);
    ~TColumnsAbleOp() override;

    // IColumnsAble
    QString Get_ColumnModeCaption() override;
    TCellColumns Get_AllCellCounms() override { return FAllCellColumns; }
    void Set_AllCellCounms(const TCellColumns& Columns) override;
    bool Get_ColumnVisible(int Index) override;
    void Set_ColumnVisible(int Index, bool Visible) override;
    int Get_SortIndex() override { return FSortIndex; }
    int GetVisibleSortIndex() override;
    void SetVisibleSortIndex(int VisibleIndex) override;
    TUpDownDirection GetSortDirection() override { return FSortDirection; }
    QList<int> Get_SortSequence() override { return FSortSequence; }
    int Get_DefaultSumColumnIndex() override { return FDefaultSumColumnIndex; }
    void Set_DefaultSumColumnIndex(int Index) override { FDefaultSumColumnIndex = Index; }
    QString GetSumCaption() override;
    HRESULT IniTCellColumnsWithSaved() override;
    HRESULT IniTCellColumns() override;
    int ClearCellColumnsOption() override;
    void ShowAll() override;
    HRESULT Init(QList<QAction*>& Items) override;
    Ref<IContextMenuAble> Get_ContextMenuAble() override { return Ref<IContextMenuAble>(this); }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return Ref<ISynchronizationAble>(this); }
    int DesignColumns() override;
    int Get_VisibleCount() override;
    QString Get_VisibleCaption(int VisibleIndex) override;
    QString Get_SaveKey() override;
    int Get_AbsolteCounmIndex(int VisibleIndex) override;

    // The column record at a visible position (empty when none) and its array index (-1).
    TCellColumn Get_SequenceCellColumn(int VisibleIndex);
    int Get_SequenceCounmIndex(int VisibleIndex);
    // A header click on an absolute column.
    void SetSortIndex(int AbsoluteIndex);
    void SetSortDirection(TUpDownDirection Value) { FSortDirection = Value; }

    // ISynchronizationAble: 0 loads the saved layout, 1 saves it.
    HRESULT Synchronization(int Direction, IProgressTaskCallback* PtaskCB) override;
    int Get_Synstatus() override { return FCellColumnsInited ? 1 : 0; }
    void Set_SynStatus(int) override {}
    bool QueryIsDirty() override { return false; }

    // IXmlAttrObject: the saved layout.
    QString Get_TagName() override;
    QString Get_AttrName(int Index) override;
    Variant Get_AttrValue(int Index) override;
    void Set_AttrValue(int Index, const Variant& Value) override;
    int Get_AttrCount() override { return 4; }

    // IContextMenuAble: the column menu.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;

    // 0 when applied, 1 without a program, option store or saved text.
    HRESULT LoadSavedLayout();
    void SaveLayout();
    // Tells the views of the list to show the changed columns.
    void ReloadColumnViews(bool OnlyCellAndHtml = false);
    bool IsInited() const { return FCellColumnsInited; }

protected:
    int FSortIndex = -1;
    TUpDownDirection FSortDirection = updNone;
    int FDefaultSumColumnIndex = -1;
    TCellColumns FAllCellColumns;
    QList<int> FSortSequence;
    bool FCellColumnsInited = false;

private:
    Ref<IProgramOption> Options();

    std::unique_ptr<TTagXmlOp> FTagXmlOp;
    bool FSequenceParsed = false; // while loading: the saved sequence was read
};

// The model of a designable cellset: its default layout has one column per column of the
// controller's IDesignAbleCellset, shown when its priority is 0, sorted by the cellset's
// defaults. E_FAIL without such a controller, 1 when it has no columns.
class TDesignAbleCellsetColumnsAbleOp : public TColumnsAbleOp {
public:
    using TColumnsAbleOp::TColumnsAbleOp;
    HRESULT IniTCellColumnsWithDefault() override;
};

// A model that switches between the layouts of other models (a folder's view shows its
// documents one way and its subfolders another): its default layout is the chosen model's.
// Choosing another layout makes the next use read the columns again.
class TMutiColumnsAbleOp : public TColumnsAbleOp {
public:
    using TColumnsAbleOp::TColumnsAbleOp;

    // 1 when no layout is chosen (the index names none).
    HRESULT IniTCellColumnsWithDefault() override;
    int Get_ItemIndex() const { return FItemIndex; }
    void Set_ItemIndex(int Value);

    QList<Ref<IColumnsAble>> FColumnsAbles;
    bool FAutoDetectedColumnsAble = true;

private:
    int FItemIndex = 0;
};

} // namespace kv
