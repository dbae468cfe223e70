// Command tables for batch runs: a list page asks the first selected element for its table,
// offers the table's commands and runs the chosen one over every selected element through
// that element's own table. A table is built once from command lines and never changes.
#pragma once

#include "core/uBaseClass.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace kv {

// The batch commands of an element. A batch run: GetCmdIIDs and GetCmdInfo on the first
// element's table build the menu; BeginBatch there with all selected elements (false ends the
// run); ExecuteCmd on each element whose table answers QueryCmdEnabled; EndBatch.
class IActionsTarget : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{9AAC26CC-8868-4846-9751-ACBDC230737B}");
    // Every command's GUID in order; true when there is at least one.
    virtual bool GetCmdIIDs(QList<TGUID>& CmdIIDs) = 0;
    virtual bool QueryCmdEnabled(const TGUID& CmdID) = 0;
    // False, the outputs untouched, for a command the table does not hold.
    virtual bool GetCmdInfo(const TGUID& CmdID, QString& Title, int32_t& CatalogID) = 0;
    // The command's parameter check over the selected elements; false cancels the run.
    virtual bool BeginBatch(const TGUID& CmdID, IInterfaceList* Elements, Ref<IInterface>& Param) = 0;
    // Runs the command on the table's element; 1 when the table holds no such command.
    virtual HRESULT ExecuteCmd(const TGUID& CmdID, IInterface* Param, IProgressTaskCallback* PtaskCB) = 0;
    virtual HRESULT EndBatch(IInterface* Param) = 0;
};

using TCmdExecuteFunc = std::function<HRESULT(IInterface* Param, IProgressTaskCallback* PtaskCB)>;
using TInitParamPredicate = std::function<bool(IInterfaceList* Elements, Ref<IInterface>& Param)>;

// One command of a table.
struct TCmdLine {
    TGUID CmdID;
    QString CmdTitle;      // menu text
    int32_t CatalogID = 0; // menu group
    int32_t Tag = 0;       // kept with the command; element commands set it to CatalogID
    TCmdExecuteFunc CmdExeCute;
    TInitParamPredicate InitCmdParam;
};

// The table: lines are searched from the first, so of two lines with one GUID only the
// first is ever described or run.
class TActionsTarget : public TLifeObject, public virtual IActionsTarget {
public:
    explicit TActionsTarget(QList<TCmdLine> Lines) : FCmdLines(std::move(Lines)) {}

    bool GetCmdIIDs(QList<TGUID>& CmdIIDs) override;
    bool QueryCmdEnabled(const TGUID& CmdID) override { return Find(CmdID) != nullptr; }
    bool GetCmdInfo(const TGUID& CmdID, QString& Title, int32_t& CatalogID) override;
    bool BeginBatch(const TGUID& CmdID, IInterfaceList* Elements, Ref<IInterface>& Param) override;
    HRESULT ExecuteCmd(const TGUID& CmdID, IInterface* Param, IProgressTaskCallback* PtaskCB) override;
    HRESULT EndBatch(IInterface*) override { return S_OK; }

private:
    const TCmdLine* Find(const TGUID& CmdID) const;

    QList<TCmdLine> FCmdLines;
};

struct TCmdTargetBuilder {
    QList<TCmdLine> FCmdLines;

    // Appends a copy of the line; true.
    bool AddLine(const TCmdLine& Line) {
        FCmdLines.append(Line);
        return true;
    }
    // A new table holding a copy of the lines.
    Ref<IActionsTarget> Build() const { return MakeRef<TActionsTarget>(FCmdLines); }
};

// Answers IActionsTarget for an element from the table the element builds on the first
// request and keeps for its life. Only the element reaches the table, so the table's commands
// may hold the element by plain pointer: no reference cycle keeps either alive.
class TActionsTargetOwner : public virtual IActionsTarget {
public:
    bool GetCmdIIDs(QList<TGUID>& CmdIIDs) override { return Table().GetCmdIIDs(CmdIIDs); }
    bool QueryCmdEnabled(const TGUID& CmdID) override { return Table().QueryCmdEnabled(CmdID); }
    bool GetCmdInfo(const TGUID& CmdID, QString& Title, int32_t& CatalogID) override {
        return Table().GetCmdInfo(CmdID, Title, CatalogID);
    }
    bool BeginBatch(const TGUID& CmdID, IInterfaceList* Elements, Ref<IInterface>& Param) override {
        return Table().BeginBatch(CmdID, Elements, Param);
    }
    HRESULT ExecuteCmd(const TGUID& CmdID, IInterface* Param, IProgressTaskCallback* PtaskCB) override {
        return Table().ExecuteCmd(CmdID, Param, PtaskCB);
    }
    HRESULT EndBatch(IInterface* Param) override { return Table().EndBatch(Param); }

protected:
    virtual Ref<IActionsTarget> BuildActionsTarget() = 0;

private:
    IActionsTarget& Table() {
        if (!FActionsTarget) FActionsTarget = BuildActionsTarget();
        return *FActionsTarget;
    }
    Ref<IActionsTarget> FActionsTarget;
};

} // namespace kv
