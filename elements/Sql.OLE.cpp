// The dialog loop of new elements and its refusal, result and window refresh.
#include "elements/Sql.OLE.h"

#include "accountbook/DataConn.Cause.h"
#include "core/UIService.h"
#include "core/velm.Editor.h"
#include "elements/Sql.DbAtomVrElement.h"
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
            outcome = Save ? Save() : SaveNewRow();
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
        FUnsure = false;
        if (!more) break;
    }
    return saved;
}

TSaveOutcome TAppendLoop::SaveNewRow() {
    const TSaveTexts texts{u"信息"_qs, Caption()};
    const auto tell = [](TUIKind Kind, const QString& Text) { UIService().MessageBox(Kind, u"保存"_qs, Text); };
    // The row under the buffer's IID is the one its own write left unknown inserted.
    const auto readAgain = [this] { return ReadSaveAgain(DataConn, RowSql, true, {}, {}).Found; };
    const auto unknown = [&] {
        tell(TUIKind::Error, WithFailureCause(texts.Unknown(), FUnsureFailure));
        return TSaveOutcome::EditAgain;
    };
    // After a write of this input that got no answer, the write inserts the row or writes over
    // the one that write stored (it counts the row under its IID): first it must be known.
    if (FUnsure && readAgain() == TSaveFound::Unknown) return unknown();
    if (Write() == S_OK) return TSaveOutcome::Saved;
    const TDataConnFailure failure = DataConn->Get_LastFailure();
    if (!failure.Unanswered) return TSaveOutcome::Failed;
    FUnsure = true;
    FUnsureFailure = failure;
    switch (readAgain()) {
    case TSaveFound::Yes:
        FUnsure = false;
        tell(TUIKind::Info, texts.Stored());
        return TSaveOutcome::Saved;
    case TSaveFound::No:
        tell(TUIKind::Warning, WithFailureCause(texts.NotStored(), failure));
        return TSaveOutcome::EditAgain;
    case TSaveFound::Changed: // not of an inserted row
    case TSaveFound::Gone:
    case TSaveFound::Unknown:
        break;
    }
    return unknown();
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
