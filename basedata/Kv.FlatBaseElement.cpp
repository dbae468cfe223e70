// The flat base-data element's order number and the order command of flat lists.
#include "basedata/Kv.FlatBaseElement.h"

#include "accountbook/Velm.Power.h"
#include "core/Velm.Prog.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.MsgBox.h"
#include "core/velm.Progress.types.h"

#include <QAction>

namespace kv {

// Stores a list's order as a descending number in each row. SaveFlatListOrder checks the user's
// rights, then walks the rows and calls SetFrequency on each that supports it, which runs one
// update statement per row. The menu helper and the progress factory supply the command that
// starts this.
HRESULT TKvBaseElement::SetFrequency(int Frequency) {
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    const Ref<ISqlMaker> maker = conn->Get_SqlMaker();
    int affected = 0;
    return conn->ExecuteEffectSql(
        Format(u"update %2:s Set Frequency=%1:s where IID=%0:s;",
               {maker->GUIDToSql(PremDetail.IID), QString::number(Frequency), Get_TbName()}),
        affected);
}

HRESULT SaveFlatListOrder(ISqlAccountBookElement* Book, const TGUID& Kind, IInterfaceList* Rows,
                          const QString& TaskName, IProgressTaskCallback* PtaskCB) {
    const TPower power{Book};
    // Both rights are tested before the task opens, so a refusal leaves no row partly renumbered.
    if (!power.HasPower(Kind, 3) || !power.HasPower(Kind, 0)) {
        TMsgBox{QString(), u"设置数据默认顺序"_qs}.Info();
        return S_FALSE;
    }
    TTaskScope task(PtaskCB, TaskName);
    TTimeTriger trigger;
    trigger.Init(20);
    TProgressPostion position;
    // A null list counts as empty: the loop is skipped and the result is S_OK.
    const int count = Rows ? Rows->Count() : 0;
    for (int i = 0; i < count; ++i) {
        // Three rows get 3, 2 and 1, which a reading by descending Frequency returns in the same
        // sequence.
        if (const Ref<IFrequencyBaseElement> row = Supports<IFrequencyBaseElement>(Rows->Get(i)))
            row->SetFrequency(count - i);
        // A stop request is looked at only when the timer fires, after the current row was already
        // written.
        if (!PtaskCB || !trigger.Triggered()) continue;
        position.SetValue(i + 1, count);
        PtaskCB->ShowPosition(position.Text(u"设置"_qs), trigger.ElapsedMS(), position.Percent());
        if (PtaskCB->QueryStoped()) return S_FALSE;
    }
    return S_OK;
}

void AppendSaveOrderItems(QList<QAction*>& Items, std::function<void()> Save) {
    Items.append(NewSeparatorItem());
    Items.append(
        TMenuMaker{u"保存当前目录顺序(&Q)"_qs, [Save = std::move(Save)](QObject*) { Save(); }}.Build());
}

Ref<IProgressTaskCallback> NewOrderProgress() {
    IProgram* prog = GetProgram();
    return prog ? prog->NewWindowProgressCallback() : Ref<IProgressTaskCallback>();
}

} // namespace kv
