// The run of an element command, the element's silk and the view refreshes after a command.
#include "elements/Sql.ElementCommand.h"

#include "accountbook/DataConn.Cause.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "elements/Velm.Element.def.h"

#include <algorithm>

namespace kv {

// EAbort has its own handler ahead of the general one, so a deliberate abort ends in E_FAIL
// without reaching the message box.
HRESULT RunCaught(const QString& AbortCaption, bool IsSlience, const std::function<HRESULT()>& Body) {
    try {
        return Body();
    } catch (const EAbort&) {
        return E_FAIL;
    } catch (const Exception& e) {
        if (!IsSlience) UIService().MessageBox(TUIKind::Error, AbortCaption, e.Message());
        return E_FAIL;
    }
}

namespace {

// The operation of a command: its abort caption without "中断".
QString OperationOf(const QString& AbortCaption) {
    // "中断" is two QChars, hence chop(2): "过账中断" becomes "过账". A caption without that ending is
    // used whole.
    QString operation = AbortCaption;
    if (operation.endsWith(u"中断"_qs)) operation.chop(2);
    return operation;
}

} // namespace

QString WriteFailedText(const QString& AbortCaption) {
    return Format(u"账套写入失败,%s未完成,未作任何改动", {OperationOf(AbortCaption)});
}

QString ChangedMeanwhileText(const QString& Caption, const QString& AbortCaption) {
    return Format(u"%s在此期间已被更改或删除,%s未完成,已重新读取", {Caption, OperationOf(AbortCaption)});
}

QString WriteUnansweredText(const QString& AbortCaption) {
    return Format(u"没有收到帐套服务器对写入的应答,不能确定%s是否已经完成,请刷新后查看", {OperationOf(AbortCaption)});
}

// The cause is read from the connection, so call this right after the failed statement, before the
// connection is used for anything else.
[[noreturn]] void RaiseWriteFailure(ISqlDataConn* Conn, const QString& AbortCaption) {
    const TDataConnFailure failure = Conn->Get_LastFailure();
    throw Exception(WithFailureCause(
        failure.Unanswered ? WriteUnansweredText(AbortCaption) : WriteFailedText(AbortCaption), failure));
}

// Zero changed rows is an ordinary answer here, not an error; the caller decides what it means.
int ExecuteRowChange(ISqlDataConn* Conn, const QString& Statement, const QString& AbortCaption) {
    int changed = 0;
    if (Conn->ExecuteEffectSql(Statement, changed) != S_OK) RaiseWriteFailure(Conn, AbortCaption);
    return changed;
}

bool AskYesNo(const TCmdQuestion& Question) {
    return UIService().MessageBox(TUIKind::YesNo, Question.Caption, Question.Text);
}

// DataConn and Batch are called without a test and must be set; the other functions may be empty.
HRESULT TElementCommand::Run() const {
    const HRESULT result = RunCaught(AbortCaption, IsSlience, [this]() -> HRESULT {
        if (Guards) Guards();
        if (!IsSlience && Question && !AskYesNo(Question())) return S_FALSE;
        const Ref<ISqlDataConn> conn = DataConn();
        // Without Reread the row count is not looked at. With it, 0 rows means reading the element
        // again and then raising the error, so the box appears over fresh data; 1 row goes on to
        // Applied.
        if (!Reread) {
            if (conn->ExecuteBatchSql(Batch()) != S_OK) RaiseWriteFailure(conn.get(), AbortCaption);
        } else if (ExecuteRowChange(conn.get(), Batch(), AbortCaption) == 0) {
            Reread();
            throw Exception(ChangedMeanwhileText(Caption, AbortCaption));
        }
        if (Applied) Applied();
        return S_OK;
    });
    // Runs outside RunCaught, so an exception from Refreshed reaches the caller instead of the
    // error box.
    if (result == S_OK && Refreshed) Refreshed();
    return result;
}

// Controller counts on the first call only; later calls get the existing silk whatever they pass.
TSilkElement& TElementSilk::Get(IInterface* Controller) {
    if (!FSilk) FSilk = std::make_unique<TSilkElement>(Controller);
    return *FSilk;
}

// Asking for either interface creates the silk, so Peek is no longer null afterwards. For other
// interfaces Out is left alone.
HRESULT TElementSilk::QueryInterface(IInterface* Controller, const TGUID& IID, Ref<IInterface>& Out) {
    if (IID != ITeamSilk::InterfaceIID && IID != IUISilk::InterfaceIID) return S_FALSE;
    Out = Ref<IInterface>(static_cast<IUISilk*>(&Get(Controller)));
    return S_OK;
}

void RefreshTeamsAndHtmlViews(TSilkElement* Silk) {
    if (!Silk) return;
    Silk->RefreshTeamsUI();
    Silk->DoForInUI([](IViewer* Viewer) {
        if (const Ref<IHtmlView> html = Supports<IHtmlView>(Viewer)) html->ReLoadNavtive();
    });
}

void LoadHtmlViews(TSilkElement* Silk, const QString& Html) {
    if (!Silk) return;
    // The lambda refers to Html instead of copying it, which relies on DoForInUI calling it before
    // returning.
    Silk->DoForInUI([&](IViewer* Viewer) {
        if (const Ref<IHtmlView> html = Supports<IHtmlView>(Viewer)) html->LoadInnerHtml(Html);
    });
}

void ReloadPreviewViews(TSilkElement* Silk) {
    if (!Silk) return;
    Silk->DoForInUI([](IViewer* Viewer) {
        if (const Ref<IPreviewView> preview = Supports<IPreviewView>(Viewer)) preview->ReLoadNavtive();
    });
}

void RefreshRowViews(IUISilk* Silk, bool ReloadColumns) {
    if (!Silk) return;
    // Columns are rebuilt before RefreshUI so that the rows are drawn into the new layout.
    Silk->DoForInUI([ReloadColumns](IViewer* Viewer) {
        if (ReloadColumns)
            if (const Ref<ICellView> cells = Supports<ICellView>(Viewer)) cells->ReloadColumns();
        Viewer->RefreshUI();
    });
}

void JoinTeam(IInterface* Element, ITeam* Team) {
    const Ref<ITeamSilk> silk = Supports<ITeamSilk>(Element);
    if (!silk || !Team) return;
    // The team list can be read from a TSilkElement only; with another kind of silk the team is
    // registered without the duplicate check.
    if (const auto* known = dynamic_cast<TSilkElement*>(silk.get())) {
        const std::vector<ITeam*> teams = known->Teams();
        if (std::find(teams.begin(), teams.end(), Team) != teams.end()) return;
    }
    silk->RegTeam(Team);
}

} // namespace kv
