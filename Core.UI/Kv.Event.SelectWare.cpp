// Ware selection in the line grid.
#include "Core.UI/Kv.Event.SelectWare.h"

#include "Core.UI/Velm.GridEdit.h"
#include "accountbook/Velm.AccountBook.def.h"
#include "core/velm.ProgressWorker.h"
#include "elements/Velm.Element.def.h"
#include "product/Kv.def.h"

namespace kv {

// Hands the editor's text to the row set's selection and sets each chosen ware on its own line,
// from the current one down. The text is copied before the grid moves, because its length decides
// at the end whether to step to the next line.
void TGridSelectBuilder::SelectWareExecute(int32_t Column) {
    if (!InputGrid || !InputGrid->RowSet() || !InputGrid->InplaceEditor()) return;
    Ref<IRowSet> rows = InputGrid->RowSet();
    const QString typed = InputGrid->InplaceEditor()->text();
    Ref<IInterface> manager =
        AccountBook ? AccountBook->QuerySyntaxObject(QString::fromUtf16(WareManagerPath)) : Ref<IInterface>();
    Ref<IInterfaceList> chosen = rows->SelectNewElements(manager.get(), typed);
    if (!chosen) return;
    // Grid rows count one higher than the set's: with the grid on row 3, three chosen wares go to
    // set rows 2, 3 and 4.
    const int ir = InputGrid->Row() - 1;
    InputGrid->SetCol(Column);
    auto fill = [&](int i) {
        Ref<IWareElement> ware = Supports<IWareElement>(chosen->Get(i));
        if (!ware) return; // its line is left as it is
        Ref<IWareRow> line = Supports<IWareRow>(rows->Get_Row(ir + i));
        if (!line) line = Supports<IWareRow>(rows->NewRow());
        if (line) line->Set_WareElement(ware.get());
    };
    const int n = chosen->Count();
    if (n < 2) {
        for (int i = 0; i < n; ++i) fill(i);
        InputGrid->UpdateGridScrollRange();
    } else {
        TProgressWorker worker;
        worker.TaskName = u"配件列"_qs;
        worker.RuningTxt = u"填充"_qs;
        worker.pTaskCB = rows->NewProgressCallback();
        worker.ForLoop(0, n - 1, fill);
        InputGrid->UpdateGridScrollRange();
        InputGrid->InvalidateGrid();
    }
    InputGrid->ReadLines();
    InputGrid->InvalidateGrid();
    InputGrid->UpdateInplaceEditContents();
    // Asked for again and tested, because the moves and refreshes above came after the first test.
    if (TVelmInplaceEdit* editor = InputGrid->InplaceEditor()) editor->selectAll();
    // Two wares chosen for one code leave the cursor where it is.
    if (n == 1 && typed.size() == 13) {
        InputGrid->SetRow(InputGrid->Row() + 1);
        InputGrid->SetCol(1);
    }
}

} // namespace kv
