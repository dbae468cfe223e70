// The save of a base-data row or a user account over its baseline: its guarded, marked write
// and the read again of a write refused at its guard or left without an answer.
#include "elements/Sql.RowSave.h"

#include "elements/Sql.AccountBook.SqlMaker.h"
#include "elements/Sql.DbAtomBeElement.h"
#include "elements/Sql.DbAtomVrElement.h"

#include "accountbook/DataConn.Cause.h"
#include "accountbook/JetTranslator.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/velm.MsgBox.h"

namespace kv {

void TRowSave::StartEdit(const TRowSeen& Row) {
    Stop();
    FBase = Row;
}

void TRowSave::Stop() {
    FBase.reset();
    FWrote = {};
    FUnsureSigns.clear();
    FUnsureFailure = {};
    FUnsureInsert = false;
}

QString TRowSave::WriteSql(const Ref<ISqlDataConn>& Conn, TBeCmdSqlMaker Row,
                           const std::function<QString(const TRowSeen&)>& Guard, const std::function<QString()>& Insert,
                           const std::function<QString()>& Update) {
    FWrote = {};
    if (!FBase->Exists) return Insert();
    QList<Variant> read; // the row's count, the book's time and the row's ModifiedTime
    if (!Conn->ExecuteColArrySql(Row.ExistCountAndNowSql(), read) || read.size() < 3)
        throw Exception(Format(u"%s: the count of the row answered no row", {Row.TbName}));
    const TDateTime mark = WriteMark(read[1].ToDateTime(), read[2], TakenMarks(FUnsureSigns, FBase->Modified));
    const QString batch = Conn->Get_SqlMaker()->JoinSqls({Guard(*FBase), Update(), Row.MarkSql(mark)});
    FWrote = {DateTimeToDbText(mark), Row.HeldSql(mark, batch)};
    return batch;
}

HRESULT TRowSave::Write(const TRowSaveHost& Host) {
    const HRESULT result = Host.Write();
    if (result == S_OK) return result;
    // A write whose answer did not come may be stored: its mark tells it later.
    const TDataConnFailure failure = Host.Conn->Get_LastFailure();
    if (failure.Unanswered) {
        if (!FWrote.Mark.isEmpty()) FUnsureSigns << FWrote;
        if (!FBase->Exists) FUnsureInsert = true;
        FUnsureFailure = failure;
    }
    return result;
}

bool TRowSave::ReplaceOtherWriter(const TRowSaveHost& Host, const TSaveReadAgain& Found, bool Lost) {
    const TRowSeen& now = Found.Row;
    QString verb = u"修改"_qs;
    if (!now.Exists)
        verb = u"删除"_qs;
    else if (now.Status != FBase->Status)
        verb = now.Status == BeStatusDisabled ? u"禁用"_qs : now.Status == BeStatusInUse ? u"启用"_qs : verb;
    const TSaveTexts texts{u"信息"_qs, Host.Caption()};
    const QString text = texts.OtherWriter(verb, Lost) + texts.ReplaceQuestion(!now.Exists);
    if (!TMsgBox{u"保存"_qs, Lost ? WithFailureCause(text, FUnsureFailure) : text}.YesNo()) return false;
    FBase = now;
    return true;
}

TSaveOutcome TRowSave::Save(const TRowSaveHost& Host) {
    const Ref<ISqlDataConn>& conn = Host.Conn;
    const TSaveTexts texts{u"信息"_qs, Host.Caption()};
    if (FUnsureInsert && !FBase->Exists) {
        // An earlier insert of this save got no answer: a row there is that insert's, and the
        // save goes on over it.
        const TSaveReadAgain found = ReadSaveAgain(conn, Host.ReadSql, true, {}, FBase);
        if (found.Found == TSaveFound::Unknown) {
            TMsgBox{u"保存"_qs, WithFailureCause(texts.Unknown(), FUnsureFailure)}.Error();
            return TSaveOutcome::EditAgain;
        }
        if (found.Found == TSaveFound::Yes) FBase = found.Row;
        FUnsureInsert = false;
    }
    for (;;) {
        if (Write(Host) == S_OK) return TSaveOutcome::Saved;
        const bool refused = Host.RefusedAtGuard();
        const bool lost = !refused && conn->Get_LastFailure().Unanswered;
        if (!refused && !lost) return TSaveOutcome::Failed;
        // An insert stores the row under its own IID: the row there is that write's.
        const bool inserted = !FBase->Exists;
        const QString wrote = FWrote.Mark;
        const TSaveReadAgain found = ReadSaveAgain(conn, Host.ReadSql, inserted, FUnsureSigns, FBase);
        switch (found.Found) {
        case TSaveFound::Yes:
            if (lost && (inserted || found.Mark == wrote)) {
                TMsgBox{u"保存"_qs, texts.Stored()}.Info();
                return TSaveOutcome::Saved;
            }
            // An earlier write of this save whose answer did not come is stored: the row is his.
            FBase = found.Row;
            continue;
        case TSaveFound::No:
            // A guard's refusal over the row as it was read cannot be told: asked as any failure.
            if (!lost) return TSaveOutcome::Failed;
            TMsgBox{u"保存"_qs, WithFailureCause(texts.NotStored(), FUnsureFailure)}.Warning();
            return TSaveOutcome::EditAgain;
        case TSaveFound::Changed:
        case TSaveFound::Gone:
            if (!ReplaceOtherWriter(Host, found, lost)) return TSaveOutcome::EditAgain;
            continue;
        case TSaveFound::Unknown:
            break;
        }
        if (lost) {
            TMsgBox{u"保存"_qs, WithFailureCause(texts.Unknown(), FUnsureFailure)}.Error();
            return TSaveOutcome::EditAgain;
        }
        // The book said the row changed; what it holds now could not be read.
        TMsgBox{u"保存"_qs, WithFailureCause(Format(u"信息%s 在编辑期间已被其他用户修改或删除,本次的修改没有保存;"
                                                    u"重新读取也没有成功。\r\n编辑界面保持打开,本次的修改仍在其中,"
                                                    u"请稍后再次保存。",
                                                    {Host.Caption()}),
                                             conn.get())}
            .Warning();
        return TSaveOutcome::EditAgain;
    }
}

TSaveOutcome TRowSave::SaveNew(const TRowSaveHost& Host) {
    if (!Saving()) StartEdit(TRowSeen{});
    const TSaveOutcome outcome = Save(Host);
    if (outcome == TSaveOutcome::Saved) Stop();
    return outcome;
}

} // namespace kv
