// Analysis groups: the aggregate expressions and their parser, each aggregate under its time
// budget, and the result rows with their captions, link cells and hints.
#include "views/Velm.Catalog.h"

#include "core/SysUtils.h"
#include "core/velm.Progress.types.h"
#include "elements/Velm.ListItemCollection.h"

#include <unordered_set>

namespace kv {

namespace {

// Computes aggregates over a group of rows and presents the group as one grid row. TCatalogRows
// holds the rows, and its aggregate methods walk them under a time budget, returning false when it
// runs out. Evaluate picks the aggregate for an expression and writes either its value or a text
// into the cell. TCatalogRowBase works on its own copy of the group, takes the expressions from
// the first row and keeps each computed cell, so rows added to the original group later do not
// appear in it.
const QString TimeOutText = u"计算超时"_qs;
const QString UnknownText = u"未知数据"_qs;
const QString NoPowerText = u"未授权查看"_qs;
constexpr uint32_t RatioStyle = ecsNumber | ecsPercent;

// Nothing is trimmed, so a name with a space around it does not match.
bool Is(const QString& Text, const char16_t* Name) {
    return Text.compare(QString::fromUtf16(Name), Qt::CaseInsensitive) == 0;
}

// A parameter of "ratio" as a column index; false when it is no integer.
bool ParamIndex(const QString& Param, int& Index) {
    bool ok = false;
    Index = Param.toInt(&ok);
    return ok;
}

// The text that keeps two values of different kinds apart: equal texts mean equal values.
QString DistinctKey(const Variant& V) {
    // The type leads the key, so the number 1 and the text "1" count as two values.
    const QChar kind(ushort(V.VarType()));
    if (V.VarType() == TVarType::Interface) return QString(kind) + QString::number(quintptr(V.ToInterface().get()));
    // Seventeen significant digits are enough to tell any two different doubles apart; a shorter
    // form could merge close values.
    if (V.VarType() == TVarType::Double || V.VarType() == TVarType::Date)
        return QString(kind) + QString::number(V.ToDouble(), 'g', 17);
    return QString(kind) + V.ToString();
}

} // namespace

// "ratio(2,3)" has its bracket at 5; the comma at 7 ends "2", and with no comma left the bracket
// at 9 ends "3" and the loop. "name()" succeeds with one empty parameter. Both members are cleared
// first so that a reused parser carries nothing over, but after a failure FuncName may already be
// filled.
bool TExpParser::TryParse(const QString& Text) {
    FuncName.clear();
    Params.clear();
    const int p = Text.indexOf(u'(');
    if (p < 1) return false;
    FuncName = Text.left(p);
    int from = p + 1;
    for (;;) {
        int end = Text.indexOf(u',', from);
        if (end < 0) end = Text.indexOf(u')', from);
        if (end < 0) break;
        Params << Text.mid(from, end - from);
        from = end + 1;
        if (Text.at(end) == u')') break;
    }
    return !Params.isEmpty();
}

// The entry owns only Row. Value is a plain pointer that keeps nothing alive, so it must not be
// used after the entry's Row is released.
void TCatalogRows::AddRow(const Ref<IInterface>& Row) {
    const Ref<IAreaValueRow> value = Supports<IAreaValueRow>(Row);
    Rows.push_back({Row, value.get()});
}

Ref<IAreaValueRow> TCatalogRows::FirstValueRow() const {
    return Rows.empty() ? Ref<IAreaValueRow>() : Ref<IAreaValueRow>(Rows.front().Value);
}

// Each row's value becomes Currency before it is added, so rounding happens per row and not on the
// total. Rows without a value face add nothing. Value is written only on success.
bool TCatalogRows::Sum(int Index, uint32_t Budget, Currency& Value) const {
    TTickTriger budget;
    budget.Init(Budget);
    Currency total;
    for (const TEntry& e : Rows) {
        if (e.Value) total += Currency::FromDouble(e.Value->Get_FloatValue(Index));
        if (budget.Triggered()) return false;
    }
    Value = total;
    return true;
}

bool TCatalogRows::Avg(int Index, uint32_t Budget, Currency& Value) const {
    Currency total;
    if (!Sum(Index, Budget, total)) return false;
    // Rows without a value face still count in the divisor: a sum of 10 over four rows gives 2.5
    // even if one of them has no values. The empty group is handled apart to avoid dividing by 0.
    Value = Rows.empty() ? Currency() : Currency::FromDouble(total.ToDouble() / double(Rows.size()));
    return true;
}

// A bound of 0 means that no date was found yet. With Smallest, the values 0, 45000, 0, 44000
// leave the bound at 0, then 45000, then unchanged, then 44000; without the zero tests an empty
// date would win every minimum.
bool TCatalogRows::DateBound(int Index, uint32_t Budget, bool Smallest, TDateTime& Date) const {
    TTickTriger budget;
    budget.Init(Budget);
    double bound = 0;
    for (const TEntry& e : Rows) {
        if (e.Value) {
            const Variant v = e.Value->Get_Value(Index);
            // Only dates and numbers are read; any other value is no date.
            const double d = v.IsNumeric() || v.VarType() == TVarType::Date ? v.ToDouble() : 0;
            if (bound == 0)
                bound = d;
            else if (d != 0)
                bound = Smallest ? std::min(bound, d) : std::max(bound, d);
        }
        if (budget.Triggered()) return false;
    }
    Date = TDateTime(bound);
    return true;
}

bool TCatalogRows::MinDate(int Index, uint32_t Budget, TDateTime& Date) const {
    return DateBound(Index, Budget, true, Date);
}

bool TCatalogRows::MaxDate(int Index, uint32_t Budget, TDateTime& Date) const {
    return DateBound(Index, Budget, false, Date);
}

// Rows without a value face are left out, but an empty value in a row that has one counts as a
// value of its own.
bool TCatalogRows::DistinctCount(int Index, uint32_t Budget, int& Count) const {
    TTickTriger budget;
    budget.Init(Budget);
    std::unordered_set<QString> seen;
    for (const TEntry& e : Rows) {
        if (e.Value) seen.insert(DistinctKey(e.Value->Get_Value(Index)));
        if (budget.Triggered()) return false;
    }
    Count = int(seen.size());
    return true;
}

// Each sum gets the whole budget, so a ratio can take about twice as long as one sum. Sums of 30
// and 120 give 0.25. B is not summed when A ran out of time.
bool TCatalogRows::Ratio(int A, int B, uint32_t Budget, Currency& Value) const {
    Currency a, b;
    if (!Sum(A, Budget, a) || !Sum(B, Budget, b) || b.IsZero()) return false;
    Value = Currency::FromDouble(a / b);
    return true;
}

// The plain names are tried first, and only other texts go to the parser. A ratio ignores Index
// and uses the column numbers in its parameters. "nopower" is answered without reading any row.
void TCatalogRows::Evaluate(const QString& Expression, int Index, TECSValue& Cell, uint32_t Budget) const {
    Currency money;
    TDateTime date;
    int count = 0;
    const auto timeOut = [&Cell] { Cell.SetText(TimeOutText); };
    if (Is(Expression, u"nopower")) {
        Cell.SetText(NoPowerText);
    } else if (Is(Expression, u"sum")) {
        Sum(Index, Budget, money) ? Cell.SetCurrency(money) : timeOut();
    } else if (Is(Expression, u"avg")) {
        Avg(Index, Budget, money) ? Cell.SetCurrency(money) : timeOut();
    } else if (Is(Expression, u"mindate")) {
        MinDate(Index, Budget, date) ? Cell.SetDateTime(date) : timeOut();
    } else if (Is(Expression, u"maxdate")) {
        MaxDate(Index, Budget, date) ? Cell.SetDateTime(date) : timeOut();
    } else if (Is(Expression, u"dictinct")) {
        DistinctCount(Index, Budget, count) ? Cell.SetInteger(count) : timeOut();
    } else {
        TExpParser parser;
        int a = 0, b = 0;
        // A ratio of parameters that are no column numbers is no expression this row knows.
        if (parser.TryParse(Expression) && Is(parser.FuncName, u"ratio") && parser.Params.size() == 2 &&
            ParamIndex(parser.Params[0], a) && ParamIndex(parser.Params[1], b))
            Ratio(a, b, Budget, money) ? Cell.Init(money, RatioStyle) : timeOut();
        else
            Cell.SetText(UnknownText);
    }
}

// The style follows from the name alone and no aggregate runs. "dictinct" and unknown expressions
// share the plain number style.
uint32_t TCatalogRows::ExpressionStyle(const QString& Expression) {
    if (Is(Expression, u"sum") || Is(Expression, u"avg")) return ecsCurrency;
    if (Is(Expression, u"mindate") || Is(Expression, u"maxdate")) return ecsDate;
    TExpParser parser;
    if (parser.TryParse(Expression) && Is(parser.FuncName, u"ratio")) return RatioStyle;
    return ecsNumber;
}

// The aggregates are computed afresh and each has its own budget: four value columns at 1500 ms
// can take about 6 seconds, more with a ratio. Without a value face on the first row only the
// count line is returned.
QString TCatalogRows::HintText(uint32_t Budget) const {
    QStringList lines;
    lines << Format(u"%s: %s", {Label(), Format(u"%d条", {RowCount()})});
    const Ref<IAreaValueRow> first = FirstValueRow();
    if (first) {
        const Ref<ICatalogValueRow> catalog = Supports<ICatalogValueRow>(first);
        for (int c = 0; c < first->Get_ValueCount(); ++c) {
            TECSValue cell;
            // A first row that offers no expressions has each column summed, the same fallback as
            // in Values.
            Evaluate(catalog ? catalog->Get_ValueExpression(c) : u"sum"_qs, c, cell, Budget);
            lines << Format(u"%s: %s", {first->Get_ValueCaption(c), cell.ToText()});
        }
    }
    return lines.join(u"\r\n"_qs);
}

// The new list keeps the group's row order. A group labelled "A" gets the filter text "=A", and
// Source supplies the columns as well as the link back.
Ref<IInterface> TCatalogRows::ToCollection(const Ref<IInterface>& Source) const {
    const Ref<TInterfaceList> rows = MakeRef<TInterfaceList>();
    for (const TEntry& e : Rows) rows->Add(e.Row);
    const Ref<TFilterByCellViewCollection> list =
        NewListItemCollection<TFilterByCellViewCollection>(rows.get(), Supports<IColumnsAble>(Source).get());
    list->FNavtiveElement = Source;
    list->FilterStr = u"="_qs + Label();
    return Ref<IInterface>(static_cast<IViewElement2*>(list.get()));
}

// ---- TCatalogRowBase

TCatalogRowBase::TCatalogRowBase(const Ref<IInterface>& NavtiveElement, const TCatalogRows& Catalog) :
    NavtiveElemen(NavtiveElement), FRows(Catalog), FFirst(Catalog.FirstValueRow()) {
    // The first row fixes the number of value columns for the whole group. The max keeps a
    // negative count from turning into a huge size in the cast; without a first row there are no
    // value columns.
    if (FFirst) FValues.resize(size_t(std::max(0, FFirst->Get_ValueCount())));
}

// All expressions are loaded on the first request and the vector does not grow afterwards, so the
// returned pointer stays valid as long as this row object. Null means a column out of range or a
// first row without expressions.
const QString* TCatalogRowBase::Expression(int Column) {
    if (Column < 0 || Column >= int(FValues.size())) return nullptr;
    if (FExpressions.empty()) {
        const Ref<ICatalogValueRow> catalog = Supports<ICatalogValueRow>(FFirst);
        if (!catalog) return nullptr;
        for (int c = 0; c < int(FValues.size()); ++c) FExpressions.push_back(catalog->Get_ValueExpression(c));
    }
    return &FExpressions[size_t(Column)];
}

int TCatalogRowBase::ColumnCount() {
    return 2 + int(FValues.size());
}

QString CatalogColumnCaption(IAreaValueRow* First, int Index) {
    switch (Index) {
    case 0: return u"分组字段"_qs;
    case 1: return u"计数"_qs;
    default: return First && Index >= 2 ? First->Get_ValueCaption(Index - 2) : QString();
    }
}

QString TCatalogRowBase::Columns(int Index) {
    return CatalogColumnCaption(FFirst.get(), Index);
}

// Value columns start at 2, so Index 4 reads value column 2. A time-out text is kept like any
// result, so that cell is not tried again in this row object.
Variant TCatalogRowBase::Values(int Index) {
    if (Index == 0) return FRows.Label();
    if (Index == 1) return FRows.RowCount();
    const int c = Index - 2;
    if (c < 0 || c >= int(FValues.size())) return {};
    std::optional<Variant>& kept = FValues[size_t(c)];
    if (!kept) {
        if (const QString* expression = Expression(c)) {
            TECSValue cell;
            FRows.Evaluate(*expression, c, cell, CatalogCellBudgetMS);
            kept = cell.V;
        } else {
            Currency sum;
            kept = FRows.Sum(c, CatalogCellBudgetMS, sum) ? Variant(sum) : Variant(TimeOutText);
        }
    }
    return *kept;
}

int TCatalogRowBase::ColumnsPriority(int Index) {
    return Index <= 2 ? 0 : -1;
}

// A column without an expression is summed by Values, hence the currency style at the end.
uint32_t TCatalogRowBase::ColumnStyle(int Index) {
    if (Index == 0) return ecsText;
    if (Index == 1) return CatalogCountStyle;
    if (const QString* expression = Expression(Index - 2)) return TCatalogRows::ExpressionStyle(*expression);
    return ecsCurrency;
}

// Both kinds answered for the count are bits of CatalogCountStyle. Nothing is kept here: each
// request builds a new list or runs the hint's aggregates again.
Variant TCatalogRowBase::RichValue(int Index, uint32_t Kind) {
    if (Index == 0) return u"分组字段"_qs;
    if (Index != 1) return {};
    if (Kind == 0x8000) return FRows.ToCollection(NavtiveElemen);
    if (Kind == 1) return FRows.HintText(CatalogHintBudgetMS);
    return {};
}

} // namespace kv
