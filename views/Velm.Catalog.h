// Groups of analysis rows and their aggregates: the group record that the time line, the pivot
// and the map fill (a key, its label and the rows met in order), the aggregate expressions
// ("sum", "avg", "mindate", "maxdate", "dictinct", "ratio(a,b)", "nopower") each run under a
// time budget, and the result row that a grid shows for one group (label, row count as a link
// to the rows, one aggregate per value column). No widget here; nothing reads the book.
//
// Design:
//  1. An aggregate tests its budget after every row and gives up ("计算超时") once more time
//     than the budget has passed; every aggregate has a budget of its own.
//  2. A result row computes the aggregate of a cell when it is first asked and keeps it: a
//     repaint never runs an aggregate again. A new analysis makes new result rows.
//  3. The first row of a group stands for all its rows for captions, counts and expressions.
#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Velm.DateRange.h"
#include "core/Velm.Types.h"
#include "core/uBaseClass.h"
#include "core/uinterface.h"
#include "core/velm.ECS.h"
#include "elements/Velm.Element.def.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kv {

// The budget of one aggregate shown in a cell, and of each aggregate of a hint.
inline constexpr uint32_t CatalogCellBudgetMS = 3000;
inline constexpr uint32_t CatalogHintBudgetMS = 1500;

// The style word of a count cell: a number, a link to the group's rows, with a hint.
inline constexpr uint32_t CatalogCountStyle = 0x40008001u;

// "name(p1,p2,...)". Parameters are not trimmed; text after the last ")" is ignored.
struct TExpParser {
    QString FuncName;
    QStringList Params;

    // False when there is no "(" or nothing before it, or no parameter was found.
    bool TryParse(const QString& Text);
};

// The rows of one group and their aggregates, whatever the key.
struct TCatalogRows {
    // One row and its value face (null when it has none), found once when it is added.
    struct TEntry {
        Ref<IInterface> Row;
        IAreaValueRow* Value = nullptr;
    };

    // The caption is the group's label; the value part stays empty.
    TRefValue<Ref<IInterface>> KeyLink;
    std::vector<TEntry> Rows;

    void AddRow(const Ref<IInterface>& Row);
    // For builders that already hold the row's value face.
    void AddRow(const Ref<IInterface>& Row, IAreaValueRow* Value) { Rows.push_back({Row, Value}); }
    int RowCount() const { return int(Rows.size()); }
    QString Label() const { return KeyLink.FLable; }
    // The first row's value face; null when the group is empty or the first row has none.
    Ref<IAreaValueRow> FirstValueRow() const;

    // Each answers false when its budget ran out (design 1).
    bool Sum(int Index, uint32_t Budget, Currency& Value) const;
    // The sum over all rows, also those without values; 0 for an empty group.
    bool Avg(int Index, uint32_t Budget, Currency& Value) const;
    // A date of 0 counts as no value; 0 when no row has one.
    bool MinDate(int Index, uint32_t Budget, TDateTime& Date) const;
    bool MaxDate(int Index, uint32_t Budget, TDateTime& Date) const;
    bool DistinctCount(int Index, uint32_t Budget, int& Count) const;
    // Sum(A) / Sum(B) to four decimals; also false when Sum(B) is 0.
    bool Ratio(int A, int B, uint32_t Budget, Currency& Value) const;

    // The cell of one aggregate (expression compared without regard to case).
    void Evaluate(const QString& Expression, int Index, TECSValue& Cell, uint32_t Budget) const;
    // The style word of a column of that expression.
    static uint32_t ExpressionStyle(const QString& Expression);
    // The group's summary, one "caption: value" line per value column after the count.
    QString HintText(uint32_t Budget) const;
    // The group's rows as a new filtered list whose source is Source and whose condition is
    // "=" and the label.
    Ref<IInterface> ToCollection(const Ref<IInterface>& Source) const;

private:
    bool DateBound(int Index, uint32_t Budget, bool Smallest, TDateTime& Date) const;
};

template <class T> struct TCatalogPart : TCatalogRows {
    T KeyValue{};
};

// The captions of an analysis row: "分组字段", "计数", then the value captions of First (empty
// without it).
QString CatalogColumnCaption(IAreaValueRow* First, int Index);

// A result row over one group (design 2). Column 0 the label, 1 the count, then one column per
// value column of the group's first row.
class TCatalogRowBase : public TLifeObject, public virtual IExRichListItem {
public:
    TCatalogRowBase(const Ref<IInterface>& NavtiveElement, const TCatalogRows& Catalog);

    TGUID IID() override { return GUID_NULL; }
    int ColumnCount() override;
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
    // Column 0 "分组字段"; column 1 kind 0x8000 the rows as a list, kind 1 the hint.
    Variant RichValue(int Index, uint32_t Kind) override;

    // The source element of the analysis, which the count's list leads back to.
    Ref<IInterface> NavtiveElemen;
    const TCatalogRows& Rows() const { return FRows; }

private:
    // The expression of a value column, asked of the first row once for all columns; null
    // when the first row names none.
    const QString* Expression(int Column);

    TCatalogRows FRows;
    Ref<IAreaValueRow> FFirst;
    std::vector<std::optional<Variant>> FValues; // the kept aggregates by value column
    std::vector<QString> FExpressions;
};

template <class T> class TCatalogRow : public TCatalogRowBase {
public:
    TCatalogRow(const Ref<IInterface>& NavtiveElement, const TCatalogPart<T>& Part) :
        TCatalogRowBase(NavtiveElement, Part), Key(Part.KeyValue) {}
    T Key;
};

// The key of the time line's groups.
using TMonthKey = DateRange::TMonth;

} // namespace kv
