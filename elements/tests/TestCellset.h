// Lists for the cellset tests: rows with fixed columns (caption, priority, style, value) and
// a list collection with a fixed column key and the cellset helpers in its slots.
#pragma once

#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/uBaseClass.h"
#include "core/velm.ECS.h"
#include "elements/Sql.DbListItemCollection.h"
#include "elements/Velm.CellsetOp.h"
#include "elements/Velm.CollectionOp.h"

#include <QStringList>

#include <functional>

namespace kv::test {

// A list row: one value per column; the first row's captions and priorities make the columns.
class TCellRow : public TUniqueElement, public virtual IPriorityListItem, public virtual IFilterObject {
public:
    explicit TCellRow(QList<Variant> values, QList<int> priorities = {}) :
        Cells(std::move(values)), Priorities(std::move(priorities)) {
        SetRandomUniqueIID();
    }
    int ColumnCount() override { return int(Cells.size()); }
    QString Columns(int Index) override { return Format(u"列%d", {Index}); }
    Variant Values(int Index) override {
        if (OnRead) OnRead();
        return Index >= 0 && Index < Cells.size() ? Cells[Index] : Variant();
    }
    int ColumnsPriority(int Index) override { return Index < Priorities.size() ? Priorities[Index] : 0; }
    uint32_t ColumnStyle(int) override { return ecsText; }
    bool QueryMatchText(const QString& SubText) override {
        Words.append(SubText);
        return Cells.value(0).ToString().contains(SubText);
    }
    // The value test: the first cell is the value.
    bool QueryMatchValue(const Variant& Value) override { return Cells.value(0) == Value; }

    QList<Variant> Cells;
    QList<int> Priorities;
    QStringList Words; // the words the filter asked about
    std::function<void()> OnRead;
};

// A row with an amount of its own.
class TSumCellRow : public TCellRow, public virtual ISumAble {
public:
    TSumCellRow(QList<Variant> values, Currency sum) : TCellRow(std::move(values)), Sum(sum) {}
    Currency GetSum() override { return Sum; }
    Currency Sum;
};

// A list collection whose column layout is kept under a fixed key.
class TCellList : public TRecentElementList, public virtual IColumnUniqueElement {
public:
    explicit TCellList(QString key = u"TestCellList"_qs) : Key(std::move(key)) {}
    int ViewBy() override { return 1; } // shown in the cell view
    QString Get_ColumnUniqueString() override { return Key; }
    TGUID IID() override { return TRecentElementList::IID(); }
    void AddRow(const Ref<IInterface>& row) { GetElements()->Add(row); }
    QString Key;
};

// The helpers in the slots for one scope.
struct TCellsetHelpersScope {
    TCellsetHelpersScope() { RegisterCellsetHelpers(); }
    ~TCellsetHelpersScope() {
        CollectionHelperSlots() = TCollectionHelperSlots();
        CellsetFilterSlot() = nullptr;
        ProgramSlots().NewCollection = nullptr;
    }
};

// A list of rows of the given values.
inline Ref<TCellList> MakeCellList(const QList<QList<Variant>>& rows, QList<int> priorities = {}) {
    Ref<TCellList> list = MakeRef<TCellList>();
    for (const QList<Variant>& row : rows) list->AddRow(MakeRef<TCellRow>(row, priorities));
    return list;
}

// The values of one column of the list, in row order.
inline QStringList ColumnTexts(ICellSet* cells, int visibleColumn) {
    QStringList texts;
    for (int row = 0; row < cells->Get_Elements()->Count(); ++row)
        texts << cells->CellSet_Get_CellValue(visibleColumn, row).ToString();
    return texts;
}

} // namespace kv::test
