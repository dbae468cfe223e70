// The scaffolding that serves every command an element runs on its row (a voucher's post,
// void, recheck and withdraw, base data's delete, enable and disable): the guards in the
// element's order, the confirmation question, one batch, the change in memory once the batch
// answered 0 (and, for a statement on the element's own row, changed it), and the teams and
// views told after success; a refusal, an error or a batch the
// book refuses ends in the error box captioned "<operation>中断" unless the command runs
// silent. Also the element's
// silk, made on first request, and the view refreshes that follow a command.
#pragma once

#include "core/Interface.h"
#include "core/velm.Silk.h"

#include <QString>

#include <functional>
#include <memory>

namespace kv {

class ISqlDataConn;

// How a save of an edit dialog ended, for the loop around the dialog.
enum class TSaveOutcome {
    Saved,     // the book holds the edit: written now, or found stored after a write whose answer did not come
    EditAgain, // back to the dialog without a question: a box said why (not stored, or not known)
    Failed,    // refused or failed: the loop asks whether to go back to the dialog
};

// The Yes/No question of a command.
struct TCmdQuestion {
    QString Caption;
    QString Text;
};

// One command on an element's row.
// Invariants:
//  1. Guards run first; the first refusal (an Exception) ends the command with E_FAIL before
//     anything is asked or written.
//  2. "No" to the question ends it with 1; nothing is written.
//  3. Exactly one batch runs. Applied changes the element in memory only after the batch
//     answered 0; any other answer is an error (WriteFailedText, or WriteUnansweredText when
//     the answer did not come) that leaves the element as it was. With Reread set, the batch
//     is one statement that changes the element's own row (as it was read) and the command
//     counts the rows it changed: none is not done but the error ChangedMeanwhileText, after
//     Reread read the element again (Applied does not run).
//  4. Refreshed tells teams and views only after the command succeeded.
//  5. Unless silent, a refusal or error is shown in one error box captioned AbortCaption
//     (EAbort shows nothing); the command answers E_FAIL. Only Exception is caught.
struct TElementCommand {
    QString AbortCaption;   // "过账中断", "删除中断", ...
    bool IsSlience = false; // no question, no error box (batch runs)
    std::function<void()> Guards;
    std::function<TCmdQuestion()> Question; // none when empty
    std::function<Ref<ISqlDataConn>()> DataConn;
    // The batch text (statements joined by the dialect's separator), built after the question.
    std::function<QString()> Batch;
    std::function<void()> Applied;
    std::function<void()> Refreshed;
    // Set when Batch is one statement meant to change the element's own row: reads the element
    // again (and shows it) when the statement changed no row. Caption names the element then.
    std::function<void()> Reread;
    QString Caption;

    // 0 done, 1 not done without an error (the question answered "No"), E_FAIL after a
    // refusal or an error.
    HRESULT Run() const;
};

// Runs Body; an Exception it raises is shown in an error box captioned AbortCaption unless
// IsSlience (EAbort never) and answers E_FAIL. Otherwise answers Body's result. The variant of
// Guard for a command's body, not a slot guard; which guard to use when is in HACKING.md
// ("Errors").
HRESULT RunCaught(const QString& AbortCaption, bool IsSlience, const std::function<HRESULT()>& Body);

// The error of a command whose batch the book refused: "账套写入失败,<operation>未完成,未作任何改动",
// the operation being the abort caption without its "中断".
QString WriteFailedText(const QString& AbortCaption);

// The error of a command whose statement found its row no longer as it was read (changed or
// deleted meanwhile): "<caption>在此期间已被更改或删除,<operation>未完成,已重新读取".
QString ChangedMeanwhileText(const QString& Caption, const QString& AbortCaption);

// Runs Statement, one statement that changes the element's own row, on Conn and answers the
// rows it changed (ExecuteEffectSql); raises WriteFailedText(AbortCaption) (WriteUnansweredText
// when the answer did not come), with the failure's cause, when the book did not do it.
int ExecuteRowChange(ISqlDataConn* Conn, const QString& Statement, const QString& AbortCaption);

// Raises the error of a command whose batch the book did not do: refused (WriteFailedText) or
// gone out without an answer (WriteUnansweredText), with the connection's failure's cause.
[[noreturn]] void RaiseWriteFailure(ISqlDataConn* Conn, const QString& AbortCaption);

// The error of a command whose batch went out and got no answer (the connection's failure is
// Unanswered): whether the book holds it is not known, so the user is sent to read it again.
QString WriteUnansweredText(const QString& AbortCaption);

// The Yes/No question through the user-interface service; true for Yes.
bool AskYesNo(const TCmdQuestion& Question);

// The silk of an element: made on the first request, freed with the element, answering
// ITeamSilk and IUISilk for it (its references count on the element).
class TElementSilk {
public:
    TSilkElement& Get(IInterface* Controller);
    // Null before the first request: then no view and no team knows the element.
    TSilkElement* Peek() const { return FSilk.get(); }
    // S_OK with the silk for ITeamSilk and IUISilk; S_FALSE for any other interface.
    HRESULT QueryInterface(IInterface* Controller, const TGUID& IID, Ref<IInterface>& Out);

private:
    std::unique_ptr<TSilkElement> FSilk;
};

// After a command: every team of the element redraws, then every HTML view that shows the
// element shows it again from fresh data.
void RefreshTeamsAndHtmlViews(TSilkElement* Silk);
// Every HTML view that shows the element loads the text as its new content.
void LoadHtmlViews(TSilkElement* Silk, const QString& Html);
// Every print preview that shows the element draws it again.
void ReloadPreviewViews(TSilkElement* Silk);
// After rows joined or left a list or folder: every view showing it takes the rows again, a
// cell view with its columns set up anew when ReloadColumns (the list had no row before).
void RefreshRowViews(IUISilk* Silk, bool ReloadColumns);
// Makes Team a team of the element unless it is one already, so a list or folder that reads
// or shows its rows again registers each once. Does nothing without a team or a silk.
void JoinTeam(IInterface* Element, ITeam* Team);

} // namespace kv
