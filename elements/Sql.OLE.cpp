// The dialog loop of new elements and its refusal, result and window refresh.
#include "elements/Sql.OLE.h"

#include "accountbook/DataConn.Cause.h"
#include "core/UIService.h"
#include "core/velm.Editor.h"
#include "elements/Sql.DbListItemCollection.h"
#include "elements/Sql.ElementCommand.h"

namespace kv {

QList<Ref<IInterface>> TAppendLoop::Run() {
    QList<Ref<IInterface>> saved;
    for (;;) {
        bool more = false;
        if (!TEditEngine::DoAppend(Buffer, Context, HoldMask, more)) break;
        TSaveOutcome outcome;
        try {
            outcome = Save();
        } catch (const Exception&) {
            outcome = TSaveOutcome::Failed;
        }
        if (outcome == TSaveOutcome::EditAgain) continue;
        if (outcome == TSaveOutcome::Failed) {
            if (AskYesNo({QStringLiteral("保存"), WithFailureCause(FailureText(), DataConn.get())})) continue;
            break;
        }
        // The element is stored: a read back that failed leaves it out of the result only, and
        // the lists show it at their next read; "not known" here changes nothing stored.
        Ref<IInterface> element;
        try {
            element = ReadBack();
        } catch (const Exception&) {
        }
        if (element) {
            saved << element;
            if (Saved) Saved(element);
        }
        Restart(HoldMask);
        if (!more) break;
    }
    return saved;
}

QString ElementReadFailedText(const QString& ClassName, const TGUID& IID, ISqlAccountBookElement* Book) {
    const QString text = Format(u"%s %s 未能从账套中读取", {ClassName, IID.ToString()});
    const Ref<ISqlDataConn> conn = Book ? Book->Get_SqlDataConn() : nullptr;
    return conn ? WithFailureCause(text, conn.get()) : text;
}

bool RefuseNoAppendContext(const QString& Text, const QString& ClassName) {
    UIService().MessageBox(TUIKind::Error, QStringLiteral("新建终止"), Format(Text, {ClassName}));
    return false;
}

void DisActiveWindowRoute(ISqlAccountBookElement* Book) {
    const Ref<IViewWindow> window = Supports<IViewWindow>(Book->Get_AccountBookWindow());
    if (!window) return;
    if (const Ref<IRoute> route = window->Get_Route()) route->DisActiveAll();
}

Ref<IInterface> EnteredResult(const QList<Ref<IInterface>>& Entered) {
    if (Entered.isEmpty()) return {};
    if (Entered.size() == 1) return Entered.first();
    const Ref<TRecentElementList> list = MakeRef<TRecentElementList>();
    for (const Ref<IInterface>& element : Entered)
        list->GetElements()->Add(element);
    return Ref<IInterface>(static_cast<ICollection*>(list.get()));
}

} // namespace kv
