// The cell stream between zezer-xlsread and the program: what the writer writes decodes as it
// was, across its pieces; every cut of a stream, and streams that break each rule, are refused;
// thousands of mutated streams never crash the decoder nor make it hand out more than the
// stream holds.
#include "views/Velm.XlsPipe.h"

#include <QStringList>
#include <QtEndian>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

using namespace kv;

namespace {

// Everything the decoder hands out, one line each.
class TRecordingSink : public TXlsCellSink {
public:
    void Sheet(const QByteArray& Name) override { Events << QStringLiteral("sheet %1").arg(QString::fromUtf8(Name)); }
    void Cell(const TXlsCell& Cell) override {
        const char kind = Cell.Kind == TXlsCell::TKind::Number ? 'N' : Cell.Kind == TXlsCell::TKind::Text ? 'T' : 'D';
        Events << QStringLiteral("%1 %2,%3 %4")
                      .arg(QLatin1Char(kind))
                      .arg(Cell.Row)
                      .arg(Cell.Column)
                      .arg(Cell.Kind == TXlsCell::TKind::Number ? QString::number(Cell.Value, 'g', 17) : QString::fromUtf8(Cell.Text));
    }
    QStringList Events;
};

TXlsCell MakeCell(uint32_t row, uint16_t column, TXlsCell::TKind kind, double value, const QByteArray& text = {}) {
    TXlsCell cell;
    cell.Row = row;
    cell.Column = column;
    cell.Kind = kind;
    cell.Value = value;
    cell.Text = text;
    return cell;
}

// A workbook of two sheets as the reader program writes it, with the events it decodes to.
struct TSample {
    QByteArray Stream;
    QStringList Events;
};

TSample Sample(int extraRows = 0) {
    TSample sample;
    TXlsPipeWriter writer([&sample](QByteArrayView bytes) { sample.Stream.append(bytes); });
    TRecordingSink expected;
    auto sheet = [&](const QByteArray& name) {
        writer.Sheet(name);
        expected.Sheet(name);
    };
    auto cell = [&](const TXlsCell& cell) {
        writer.Cell(cell);
        expected.Cell(cell);
    };
    sheet("配件");
    cell(MakeCell(0, 0, TXlsCell::TKind::Text, 0, "编号"));
    cell(MakeCell(0, 255, TXlsCell::TKind::Text, 0, ""));
    cell(MakeCell(1, 0, TXlsCell::TKind::Number, -120.5));
    cell(MakeCell(1, 1, TXlsCell::TKind::Date, 0, "2026-12-13 08:30:00"));
    for (int r = 0; r < extraRows; ++r) cell(MakeCell(uint32_t(2 + r), 3, TXlsCell::TKind::Text, 0, QByteArray(40, 'a' + r % 26)));
    cell(MakeCell(65535, 0, TXlsCell::TKind::Number, 1e300));
    sheet("");
    sheet("空表后");
    cell(MakeCell(0, 0, TXlsCell::TKind::Number, 0)); // order starts again in a new sheet
    writer.End();
    sample.Events = expected.Events;
    return sample;
}

QStringList Decode(QByteArrayView stream) {
    TRecordingSink sink;
    DecodeXlsPipe(stream, sink);
    return sink.Events;
}

// Hand-made records for streams that break the rules.
QByteArray Head() {
    return QByteArray("ZXLS\x01", 5);
}
template <typename T> QByteArray Bytes(T value) {
    const T little = qToLittleEndian(value);
    return QByteArray(reinterpret_cast<const char*>(&little), sizeof little);
}
QByteArray Sheet(const QByteArray& name) {
    return "S" + Bytes<uint32_t>(uint32_t(name.size())) + name;
}
QByteArray Number(uint32_t row, uint16_t column, double value) {
    return "N" + Bytes(row) + Bytes(column) + Bytes(std::bit_cast<uint64_t>(value));
}
QByteArray Text(uint32_t row, uint16_t column, uint32_t length, const QByteArray& bytes) {
    return "T" + Bytes(row) + Bytes(column) + Bytes(length) + bytes;
}

} // namespace

TEST(TXlsPipe, WhatTheWriterWritesDecodesAsItWas) {
    for (const int extraRows : {0, 5000}) { // the second goes past the writer's pieces
        SCOPED_TRACE(extraRows);
        const TSample sample = Sample(extraRows);
        EXPECT_EQ(Decode(sample.Stream), sample.Events);
    }
}

TEST(TXlsPipe, EveryCutOfAStreamIsRefused) {
    const QByteArray stream = Sample().Stream;
    for (qsizetype size = 0; size < stream.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_THROW(Decode(QByteArrayView(stream).first(size)), EXlsCells);
    }
}

TEST(TXlsPipe, StreamsThatBreakARuleAreRefused) {
    QByteArray manySheets = Head();
    for (uint32_t i = 0; i <= MaxXlsSheets; ++i) manySheets += Sheet("");
    struct TRow {
        const char* name;
        QByteArray stream;
    };
    const TRow rows[] = {
        {"empty", ""},
        {"another head", "ZXLS\x02" "E"},
        {"foreign bytes", "PK\x03\x04 not a stream E"},
        {"an unknown record", Head() + Sheet("a") + "Q" + "E"},
        {"a cell before any sheet", Head() + Number(0, 0, 1) + "E"},
        {"one place twice", Head() + Sheet("a") + Number(0, 1, 1) + Number(0, 1, 2) + "E"},
        {"a column going back", Head() + Sheet("a") + Number(0, 2, 1) + Number(0, 1, 2) + "E"},
        {"a row going back", Head() + Sheet("a") + Number(3, 0, 1) + Number(2, 9, 2) + "E"},
        {"a row beyond the sheet", Head() + Sheet("a") + Number(MaxXlsRows, 0, 1) + "E"},
        {"a column beyond the sheet", Head() + Sheet("a") + Number(0, MaxXlsColumns, 1) + "E"},
        {"the largest row number", Head() + Sheet("a") + Number(0xFFFFFFFF, 0, 1) + "E"},
        {"not a number", Head() + Sheet("a") + Number(0, 0, std::nan("")) + "E"},
        {"an infinite number", Head() + Sheet("a") + Number(0, 0, std::numeric_limits<double>::infinity()) + "E"},
        {"a text past the end", Head() + Sheet("a") + Text(0, 0, 9, "abc") + "E"},
        {"a text of 4 GiB", Head() + Sheet("a") + Text(0, 0, 0xFFFFFFFF, "abc") + "E"},
        {"a sheet name past the end", Head() + "S" + Bytes<uint32_t>(100) + "abc" + "E"},
        {"no end", Head() + Sheet("a") + Number(0, 0, 1)},
        {"bytes after the end", Head() + Sheet("a") + "E" + "E"},
        {"more sheets than the format holds", manySheets + "E"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(Decode(row.stream), EXlsCells);
    }
}

// Mutated streams, by a fixed-seed generator so that every run tries the same ones: the decoder
// ends either in its sheets or in EXlsCells, and hands out no more sheets and cells than the
// stream's bytes can hold.
TEST(TXlsPipe, MutatedStreamsNeverCrashOrSwellTheDecoder) {
    const QByteArray seed = Sample(20).Stream;
    std::mt19937_64 random(20261213);
    auto next = [&random](quint64 below) { return qsizetype(random() % below); };
    constexpr uint32_t extremes[] = {0, 1, 255, 256, 65535, 65536, 0x7FFFFFFF, 0xFFFFFFFF};
    struct TCounter : TXlsCellSink {
        void Sheet(const QByteArray&) override { ++Sheets; }
        void Cell(const TXlsCell&) override { ++Cells; }
        qsizetype Sheets = 0, Cells = 0;
    };
    int read = 0, refused = 0;
    QByteArray bytes = seed;
    for (int i = 0; i < 4000; ++i) {
        bytes = i % 4 == 3 ? bytes : seed; // some build on the last damage
        const int edits = 1 + int(next(3));
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype at = next(quint64(bytes.size()));
            switch (next(6)) {
            case 0: bytes[at] = char(bytes[at] ^ (1 << next(8))); break;
            case 1: bytes[at] = char(next(256)); break;
            case 2: bytes.remove(at, 1 + next(16)); break;
            case 3: bytes.insert(at, bytes.mid(at, 1 + next(64))); break;
            case 4: bytes.replace(at, 4, Bytes(extremes[next(std::size(extremes))])); break;
            default: bytes.insert(at, "SNTDE"[next(5)]); break;
            }
        }
        TCounter counter;
        try {
            DecodeXlsPipe(bytes, counter);
            ++read;
        } catch (const EXlsCells&) {
            ++refused;
        }
        ASSERT_LE(counter.Sheets, bytes.size() / 5) << "case " << i;
        ASSERT_LE(counter.Cells, bytes.size() / 11) << "case " << i;
    }
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}
