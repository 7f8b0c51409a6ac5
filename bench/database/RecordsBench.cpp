// The records grid on a 1,000,000-row table, each beside its baseline in the same run:
//   - the first page shown and painted by the grid, beside the plain SQLite library running the
//     same statement (goal: within 1.2x of it plus 16 ms);
//   - the jump to row 500,000 in rowid and in primary-key order (goal: under 50 ms);
//   - a page in the order of an unindexed column: the longest stall of the window's event loop
//     while it loads (counter stall_ms), and how soon a stopped load gives up;
//   - CSV export of every row, beside the sqlite3 tool's `.mode csv` (goal: 0.8x its rows/s or more).
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/database/velmora_database_records_bench
#include "database/DataQueries.h"
#include "database/DataService.h"
#include "database/views/records/ExportFormats.h"
#include "database/views/records/RecordViewerView.h"
#include "database/views/records/RecordsTableModel.h"

#include "MillionRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTableView>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace velmora;
using namespace velmora::database;
using namespace velmora::database::records;

namespace {

constexpr int64_t kRows = 1'000'000;
const QString kTable = QStringLiteral("records");
MillionRows* fixture = nullptr;

DatabaseTableInfo recordsTable() {
    DatabaseTableInfo table;
    table.name = kTable;
    return table;
}

QueryControl readControl() {
    QueryControl control;
    control.readOnly = true;
    return control;
}

// Runs the event loop, waiting for events as the application does, until the condition holds;
// returns the longest gap between two turns. A timer ticking every millisecond keeps it turning,
// so a stall of the window shows as a long gap.
double spinUntil(const std::function<bool()>& condition) {
    QTimer ticker;
    ticker.start(1);
    QElapsedTimer turn;
    turn.start();
    double longest = 0;
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        turn.restart();
    }
    return longest;
}

// The first page of the table as the grid shows it: the load, the model and a paint of the grid.
void BM_GridFirstPage(benchmark::State& state) {
    DataService service(*fixture->manager);
    RecordViewerView view(recordsTable(), service);
    view.resize(1200, 800);
    for (auto _ : state) {
        view.loadData();
        spinUntil([&] { return !service.isLoading() && view.model()->rowCount() > 0; });
        view.grid()->viewport()->repaint();
        state.PauseTiming();
        service.cancelLoads(); // the count beside it is not part of the first page
        view.model()->setPage(std::nullopt);
        state.ResumeTiming();
    }
}

// The plain library running the statement the grid's first page runs, reading every value.
void BM_PlainSqliteFirstPage(benchmark::State& state) {
    const auto st = queries::pageQuery(kTable, QStringLiteral("rowid"), 1, DataService::pageSize,
                                       std::nullopt, SortDirection::Ascending, {});
    const QByteArray sql = st.sql.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(fixture->plain, sql.constData(), -1, &stmt, nullptr);
        std::string sink;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                    sink.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
        sqlite3_finalize(stmt);
    }
}

// Row 500,000 is the first row of page 10,001. Argument 0: rowid order; 1: primary-key order.
void BM_JumpToRow500000(benchmark::State& state) {
    const std::optional<QString> sort =
        state.range(0) == 1 ? std::optional<QString>(QStringLiteral("id")) : std::nullopt;
    for (auto _ : state) {
        auto data = DataService::fetchPage(fixture->manager->adapter(), kTable, 10'001, sort,
                                           SortDirection::Ascending, {}, readControl(), kRows);
        if (!data || data.value().rows.empty() ||
            data.value().rows.front().values.value(QStringLiteral("id")).toLongLong() != 500'001)
            state.SkipWithError("wrong page");
    }
    state.SetLabel(state.range(0) == 1 ? "primary-key order" : "rowid order");
}

// Next from page 10,000 in primary-key order, as the grid asks for it: from the row before.
void BM_NextPageByKeyset(benchmark::State& state) {
    const queries::Keyset after{queries::Keyset::From::After, {}, QVariant(qint64(500'000))};
    for (auto _ : state) {
        auto data = DataService::fetchPage(fixture->manager->adapter(), kTable, 10'001, std::nullopt,
                                           SortDirection::Ascending, {}, readControl(), std::nullopt, after);
        if (!data || data.value().rows.size() != 50)
            state.SkipWithError("wrong page");
    }
}

// A page in the order of an unindexed column, loaded by the grid: the window keeps turning.
void BM_UnindexedSortKeepsTheWindowResponsive(benchmark::State& state) {
    DataService service(*fixture->manager);
    RecordViewerView view(recordsTable(), service);
    double worst = 0;
    for (auto _ : state) {
        view.sortBy(QStringLiteral("score"));
        worst = std::max(worst, spinUntil([&] { return !service.isLoading(); }));
        state.PauseTiming();
        service.cancelLoads();
        state.ResumeTiming();
    }
    state.counters["stall_ms"] = worst;
}

// The same load stopped 20 ms in: how soon the grid is free again.
void BM_UnindexedSortStopped(benchmark::State& state) {
    DataService service(*fixture->manager);
    RecordViewerView view(recordsTable(), service);
    for (auto _ : state) {
        state.PauseTiming();
        view.sortBy(QStringLiteral("category"));
        QElapsedTimer wait;
        wait.start();
        spinUntil([&] { return wait.elapsed() >= 20; });
        state.ResumeTiming();
        service.cancelLoads();
        // The statement gives up its connection: the next load is not held up behind it.
        auto next = DataService::fetchPage(fixture->manager->adapter(), kTable, 1, std::nullopt,
                                           SortDirection::Ascending, {}, readControl());
        benchmark::DoNotOptimize(next);
    }
}

// Every row of the table through the CSV encoder, read by the plain library.
void BM_ExportCsv(benchmark::State& state) {
    const ExportRequest request{ExportFormat::Csv,
                                true,
                                kTable,
                                {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("score"),
                                 QStringLiteral("category"), QStringLiteral("created_at"),
                                 QStringLiteral("updated_at")}};
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(fixture->plain, "SELECT * FROM records", -1, &stmt, nullptr);
        ExportEncoder encoder(request);
        QByteArray out;
        out.reserve(80 * 1024 * 1024);
        encoder.begin(out);
        std::vector<ExportCell> cells(6);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 6; ++c) {
                ExportCell& cell = cells[size_t(c)];
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    cell = {ExportCell::Kind::Integer, sqlite3_column_int64(stmt, c), 0, {}};
                    break;
                case SQLITE_FLOAT:
                    cell = {ExportCell::Kind::Real, 0, sqlite3_column_double(stmt, c), {}};
                    break;
                case SQLITE_NULL:
                    cell = {};
                    break;
                default:
                    cell = {ExportCell::Kind::Text, 0, 0,
                            QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                           sqlite3_column_bytes(stmt, c))};
                }
            }
            encoder.row(out, std::span<const ExportCell>(cells));
        }
        encoder.end(out);
        sqlite3_finalize(stmt);
        QFile sink(QStringLiteral("/dev/null"));
        sink.open(QIODevice::WriteOnly);
        sink.write(out);
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SqliteCliCsv(benchmark::State& state) {
    for (auto _ : state) {
        QProcess cli;
        cli.setStandardOutputFile(QStringLiteral("/dev/null"));
        cli.start(QStringLiteral("sqlite3"),
                  {QStringLiteral("-readonly"), QStringLiteral("-csv"), QStringLiteral("-header"),
                   fixture->database, QStringLiteral("SELECT * FROM records")});
        cli.waitForFinished(-1);
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_GridFirstPage)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_PlainSqliteFirstPage)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_JumpToRow500000)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_NextPageByKeyset)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_UnindexedSortKeepsTheWindowResponsive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnindexedSortStopped)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SqliteCliCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MillionRows made;
    fixture = &made;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
