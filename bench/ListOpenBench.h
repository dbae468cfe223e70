// The two roads of the list-opening benchmarks: the program's (the window reads the list it
// opens, the cell-view page loads it, the first screen is painted) and the raw yardstick (the
// list's own query through SQLite's C API into a model of texts under a plain QTableView, first
// screen painted). Each benchmark gives its book, fixture, list and query.
#pragma once

#include "core/velm.XMLWriter.h"
#include "views/Velm.ViewPage.CellView.Frm.h"
#include "views/uCellView.h"
#include "workspace/tests/TestProduct.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QImage>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace kv::bench {

inline constexpr int ListWidth = 1000;
inline constexpr int ListHeight = 700;

// The program over a new book file holding the fixture's rows, the administrator logged in,
// and a raw SQLite handle on the same file.
struct TListBenchBook : kv::test::TLoggedInBook {
    sqlite3* Raw = nullptr;

    explicit TListBenchBook(const char* FixtureSql) {
        sqlite3_open_v2(BookFile.toUtf8().constData(), &Raw, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(Raw, 5000);
        char* error = nullptr;
        if (sqlite3_exec(Raw, FixtureSql, nullptr, nullptr, &error) != SQLITE_OK)
            std::fprintf(stderr, "fixture failed: %s\n", error);
        sqlite3_free(error);
    }
    ~TListBenchBook() { sqlite3_close(Raw); }
};

inline QImage& ListCanvas() {
    static QImage image(ListWidth, ListHeight, QImage::Format_ARGB32_Premultiplied);
    return image;
}

// The program's road over a new list from NewList each time; Rows rows expected.
inline void OpenListRoad(benchmark::State& state, const std::function<Ref<IViewElement>()>& NewList, int Rows) {
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Ref<IViewElement> list = NewList();
        auto* page = new TFrmViewPage_CellView(nullptr, nullptr);
        page->resize(ListWidth, ListHeight);
        page->show();
        state.ResumeTiming();
        SynchronizeElement(list.get(), nullptr);
        page->LoadData(list->Data(), nullptr);
        page->render(&ListCanvas());
        state.PauseTiming();
        rows = page->LView->GetRowCount();
        delete page;
        list = {}; // its elements go while the clock stands
        state.ResumeTiming();
    }
    if (rows != Rows) state.SkipWithError("the list does not show every row");
    state.counters["rows"] = double(rows);
}

// The yardstick's model: the rows as prepared texts.
class TRawModel : public QAbstractTableModel {
public:
    std::vector<QStringList> Rows;
    int Columns = 0;
    int rowCount(const QModelIndex& = {}) const override { return int(Rows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return Columns; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return Rows[size_t(index.row())][index.column()];
    }
};

// The raw road over the query in SQLite's text; Rows rows expected.
inline void RawOpenRoad(benchmark::State& state, sqlite3* Raw, const QByteArray& Sql, int Rows) {
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* view = new QTableView;
        view->resize(ListWidth, ListHeight);
        view->verticalHeader()->hide();
        view->show();
        state.ResumeTiming();
        auto* model = new TRawModel;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(Raw, Sql.constData(), int(Sql.size()), &stmt, nullptr);
        model->Columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList texts;
            texts.reserve(model->Columns);
            for (int c = 0; c < model->Columns; ++c)
                texts << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                           sqlite3_column_bytes(stmt, c));
            model->Rows.push_back(std::move(texts));
        }
        sqlite3_finalize(stmt);
        view->setModel(model);
        view->render(&ListCanvas());
        state.PauseTiming();
        rows = model->rowCount();
        delete view;
        delete model;
        state.ResumeTiming();
    }
    if (rows != Rows) state.SkipWithError("the raw read does not give every row");
}

} // namespace kv::bench
