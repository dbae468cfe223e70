// Selected rows: their menu, their copy and the batch run of a command over them.
#include "elements/Velm.SelectedRange.h"

#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.MsgBox.h"
#include "core/velm.ProgressWorker.h"
#include "elements/Velm.CellsetOp.h"
#include "elements/velm.ActionsTarget.h"

#include <QAction>

namespace kv {

// TBatchDo

bool TBatchDo::Init(IInterfaceList* Rows) {
    // InitContextMenu calls this on the same TBatchDo whenever a menu is built, so the three lists
    // start empty; otherwise the rows and commands of an earlier menu would be added to.
    FElements.clear();
    CmdIIDs.clear();
    Actions.clear();
    // A null Rows fails the loop's condition before Count is called and is treated like an empty
    // list: no first row, so the result is false.
    for (int i = 0; Rows && i < Rows->Count(); ++i) FElements << Rows->Get(i);
    const Ref<IActionsTarget> first = FElements.isEmpty() ? Ref<IActionsTarget>()
                                                          : Supports<IActionsTarget>(FElements.first());
    // What the refused call may have put into CmdIIDs is dropped, so that BatchDo's range check
    // turns down whatever index it is given afterwards.
    if (!first || !first->GetCmdIIDs(CmdIIDs)) {
        CmdIIDs.clear();
        return false;
    }
    // One item goes in per command, so Actions[i] describes CmdIIDs[i]; the menu and BatchDo use
    // one index for both lists, and neither may be sorted or filtered alone.
    for (const TGUID& cmd : CmdIIDs) {
        TActionItem item{cmd, {}, 0};
        first->GetCmdInfo(cmd, item.Title, item.CatalogID);
        Actions << item;
    }
    return !CmdIIDs.isEmpty();
}

HRESULT TBatchDo::BatchDo(int Index, IProgressTaskCallback* Callback) {
    // With three commands the indexes 0 to 2 pass and 3 is refused. The check for no rows must
    // come before FElements.first() below, which needs a row.
    if (Index < 0 || Index >= CmdIIDs.size() || FElements.isEmpty()) return S_FALSE;
    const TGUID cmd = CmdIIDs[Index];
    const Ref<IActionsTarget> first = Supports<IActionsTarget>(FElements.first());
    const Ref<IInterfaceList> rows = MakeRef<TInterfaceList>();
    for (const Ref<IInterface>& row : FElements) rows->Add(row);
    Ref<IInterface> param;
    // BeginBatch may fill param, which then goes to the rows' ExecuteCmd and to EndBatch. A
    // refusal returns before the guard below exists, so a batch that did not begin is not ended.
    if (!first || !first->BeginBatch(cmd, rows.get(), param)) return S_FALSE;

    int succeeded = 0;
    TProgressWorker worker;
    worker.TaskName = Actions.value(Index).Title;
    worker.RuningTxt = u"执行"_qs;
    worker.pTaskCB = Ref<IProgressTaskCallback>(Callback);
    // Declared outside the block, because the block's end is what ends the batch, and that has to
    // happen before the message is shown.
    HRESULT result = S_OK;
    {
        // The batch ends on the target that began it, however the loop ends.
        struct TEnd {
            // Plain pointers are enough: first and param are declared before the guard and so
            // outlive it.
            IActionsTarget* Target;
            IInterface* Param;
            ~TEnd() {
                try {
                    Target->EndBatch(Param);
                } catch (const Exception&) {
                    // A destructor raises nothing: each command of the batch has told its own
                    // outcome, and the end only refreshes what shows them.
                }
            }
        } end{first.get(), param.get()};
        // The second bound is the last index, not the count: five rows give 0 and 4.
        result = worker.ForLoop(0, int(FElements.size()) - 1, [&](int i) {
            // A row without a command table, with the command disabled or with a result other than
            // S_OK is just not counted; the lambda returns nothing, so such a row does not stop
            // the loop.
            const Ref<IActionsTarget> target = Supports<IActionsTarget>(FElements[i]);
            if (target && target->QueryCmdEnabled(cmd) && target->ExecuteCmd(cmd, param.get(), Callback) == S_OK)
                ++succeeded;
        });
    }
    // Found by subtraction, so rows never reached are included: five rows, stopped after three of
    // which one refused, give 2 succeeded and 3 failed.
    const int failed = int(FElements.size()) - succeeded;
    if (failed > 0) TMsgBox{u"执行统计"_qs, Format(u"执行 成功%d条,失败%d条", {succeeded, failed})}.Info();
    // Refusals alone do not change the result; it follows the loop's own outcome, with whatever is
    // not S_OK told as S_FALSE.
    return result == S_OK ? S_OK : S_FALSE;
}

// TSelectedRange

Ref<ICopyToClipboardAAble> TSelectedRange::CopyAble() {
    const Ref<IInterfaceList> rows = GetElements();
    // One row that cannot copy itself falls through to the table, as several rows do.
    if (rows->Count() == 1)
        if (Ref<ICopyToClipboardAAble> own = Supports<ICopyToClipboardAAble>(rows->Get(0))) return own;
    Ref<IInterface> table;
    // The base class is named on purpose: this class's own QueryInterface answers this IID by
    // calling CopyAble, and the two would call each other without end.
    if (TFilterByCellViewCollection::QueryInterface(ICopyToClipboardAAble::InterfaceIID, table) != S_OK) return {};
    return Supports<ICopyToClipboardAAble>(table);
}

HRESULT TSelectedRange::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    if (IID == ICopyToClipboardAAble::InterfaceIID) {
        const Ref<ICopyToClipboardAAble> able = CopyAble();
        if (!able) return E_NOINTERFACE;
        Out = Ref<IInterface>(static_cast<IInterface*>(able.get()));
        return S_OK;
    }
    return TFilterByCellViewCollection::QueryInterface(IID, Out);
}

HRESULT TSelectedRange::InitContextMenu(QList<QAction*>& Items, const TGUID&) {
    const Ref<TSelectedRange> self(this); // the items keep the range alive
    if (BatchDo.Init(GetElements().get())) {
        QList<QAction*> commands;
        for (int i = 0; i < BatchDo.Actions.size(); ++i) {
            // Only neighbours are compared: catalogs 1, 1, 2 give one separator, before the third
            // command, while 1, 2, 1 would give two.
            if (i > 0 && BatchDo.Actions[i].CatalogID != BatchDo.Actions[i - 1].CatalogID)
                commands << NewSeparatorItem();
            // The title is fixed now, but the item keeps only the index i; the command and the
            // rows are looked up in the range's BatchDo when the item is clicked.
            commands << TMenuMaker{BatchDo.Actions[i].Title, [self, i](QObject*) {
                                       IProgram* prog = GetProgram();
                                       const Ref<IProgressTaskCallback> callback =
                                           prog ? prog->NewWindowProgressCallback() : Ref<IProgressTaskCallback>();
                                       self->BatchDo.BatchDo(i, callback.get());
                                   }}
                            .Build();
        }
        Items << NewSubMenuItem(u"多行操作"_qs, commands) << NewSeparatorItem();
    }
    // Asked here only to enable or grey the item; a click asks CopyAble again and so copies what
    // the range holds by then.
    const Ref<ICopyToClipboardAAble> copy = CopyAble();
    TMenuMaker copyItem{u"复制"_qs, [self](QObject*) {
                            if (const Ref<ICopyToClipboardAAble> able = self->CopyAble()) able->CopyToClipboard();
                        }};
    copyItem.Enabled = bool(copy);
    Items << copyItem.Build();
    // The spreadsheet outputs of the range, whatever its number of rows, as far as supplied.
    const TCellsetExcelSlots& excel = CellsetExcelSlots();
    // A plain pointer that holds nothing; the output items below capture self beside it, which
    // keeps the object it points to alive.
    IInterface* controller = static_cast<IViewElement*>(this);
    QList<QAction*> outputs;
    if (const auto& analyse = excel.ByExcel)
        outputs << TMenuMaker{u"用 Microsoft Excel 分析(&E)"_qs, [self, controller, analyse](QObject*) { analyse(controller); }}
                       .Build();
    if (const auto& save = excel.SaveAsExcelXMLFmt)
        outputs << TMenuMaker{u"保存为Excel Xml电子表格(&S)"_qs, [self, controller, save](QObject*) { save(controller); }}
                       .Build();
    if (!outputs.isEmpty()) Items << NewSeparatorItem() << outputs;
    return S_OK;
}

Ref<TSelectedRange> NewSelectedRange(IInterfaceList* Rows, IColumnsAble* Columns) {
    const Ref<TSelectedRange> range = MakeRef<TSelectedRange>();
    range->AddRows(Rows);
    if (Columns) range->CopyColumns(Columns->Get_AllCellCounms());
    return range;
}

} // namespace kv
