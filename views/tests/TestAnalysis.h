// Rows for the analysis tests: a row with chosen keys, values, aggregate expressions and date
// (each face can be left out), and the clock the aggregates' budgets read.
#pragma once

#include "core/DateTime.h"
#include "core/uBaseClass.h"
#include "core/uinterface.h"

#include <QStringList>

#include <functional>

namespace kv::test {

// The values, captions and date of one analysis row; Reads counts the value reads of every
// row made from the same field list.
struct TAnalysisRowData {
    QStringList Keys;
    QList<Variant> Values;
    TDateTime Date;
};

class TValueRow : public TLifeObject, public virtual IAreaValueRow {
public:
    explicit TValueRow(TAnalysisRowData data) : Data(std::move(data)) {}
    int Get_ValueCount() override { return int(Data.Values.size()); }
    QString Get_ValueCaption(int Index) override { return u"值"_qs + QString::number(Index); }
    Variant Get_Value(int Index) override {
        if (OnRead) OnRead();
        return Data.Values.value(Index);
    }
    double Get_FloatValue(int Index) override {
        const Variant v = Get_Value(Index);
        return v.IsNumeric() ? v.ToDouble() : 0;
    }

    TAnalysisRowData Data;
    std::function<void()> OnRead;
};

// Keys and values.
class TPivotRow : public TValueRow, public virtual IPivotValueRow {
public:
    using TValueRow::TValueRow;
    int Get_KeyCount() override { return int(Data.Keys.size()); }
    QString Get_KeyLabel(int Index) override { return u"键"_qs + QString::number(Index); }
    QString Get_KeyValue(int Index) override { return Data.Keys.value(Index); }
};

// Keys, values, a date and one expression for every value column.
class TFullRow : public TPivotRow, public virtual ICatalogValueRow, public virtual ITimeLineValueRow {
public:
    TFullRow(TAnalysisRowData data, QStringList expressions) : TPivotRow(std::move(data)), Expressions(std::move(expressions)) {}
    QString Get_ValueExpression(int Index) override { return Expressions.value(Index); }
    TDateTime Get_DateValue() override { return Data.Date; }
    QStringList Expressions;
};

// A date and values, no keys.
class TDatedRow : public TValueRow, public virtual ITimeLineValueRow {
public:
    using TValueRow::TValueRow;
    TDateTime Get_DateValue() override { return Data.Date; }
};

// The tick count of the aggregates' budgets for one scope, moved by the test.
struct TFakeClock {
    uint32_t Now = 1000;
    TFakeClock() { SetTickSource([this] { return Now; }); }
    ~TFakeClock() { SetTickSource({}); }
    TFakeClock(const TFakeClock&) = delete;
    TFakeClock& operator=(const TFakeClock&) = delete;
};

} // namespace kv::test
