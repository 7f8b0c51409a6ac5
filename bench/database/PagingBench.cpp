// Paging a 1,000,000-row table: the record service beside the plain SQLite library's C API running
// the same statement, interleaved round by round in BM_ServicePageAgainstLibrary. Pages 1, 10,000 and the last,
// of the table as it is, sorted on an unindexed column and filtered on an unindexed column. Counts
// run apart from the page, on their own connection, and stop when a newer load overtakes them.
//
// Run: build/bench/database/velmora_database_paging_bench [--benchmark_filter=...]
#include "database/DataQueries.h"
#include "database/DataService.h"
#include "database/DatabaseConnectionManager.h"
#include "platform/TaskOwner.h"

#include "MillionRows.h"
#include "support/Interleaved.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <thread>

using namespace velmora;
using namespace velmora::database;

namespace {

constexpr int64_t kRows = 1'000'000;
const QString kTable = QStringLiteral("records");

struct Variant {
    const char* name;
    std::optional<QString> sort;
    SortDirection direction;
    std::vector<DataFilter> filters;
    int64_t matching; // rows the filters let through
};

const std::vector<Variant>& variants() {
    static const std::vector<Variant> all{
        {"plain", std::nullopt, SortDirection::Ascending, {}, kRows},
        {"sorted", QStringLiteral("score"), SortDirection::Descending, {}, kRows},
        // cat1 and cat10-cat19: 11 of every 20 rows.
        {"filtered",
         std::nullopt,
         SortDirection::Ascending,
         {{QStringLiteral("category"), FilterOperator::StartsWith, QStringLiteral("cat1")}},
         kRows / 20 * 11},
    };
    return all;
}

int pageOf(const Variant& v, int which) {
    const int last = int((v.matching + DataService::pageSize - 1) / DataService::pageSize);
    return which == 0 ? 1 : which == 1 ? 10'000 : last;
}

MillionRows* fixture = nullptr;

QueryControl readControl() {
    QueryControl control;
    control.readOnly = true;
    return control;
}

// The record service's page: what the grid waits for before it shows anything.
void BM_ServicePage(benchmark::State& state) {
    const Variant& v = variants()[size_t(state.range(0))];
    const int page = pageOf(v, int(state.range(1)));
    for (auto _ : state) {
        // The grid knows the count from the load before, as it does when the user pages on.
        auto data = DataService::fetchPage(fixture->manager->adapter(), kTable, page, v.sort, v.direction,
                                           v.filters, readControl(), v.matching);
        if (!data || data.value().rows.empty())
            state.SkipWithError("no page");
        benchmark::DoNotOptimize(data);
    }
    state.SetLabel(std::string(v.name) + " page " + std::to_string(page));
}

// The statement the record service runs for the page, or the straightforward one
// (SELECT rowid, * … ORDER BY … LIMIT 50 OFFSET n) for comparison.
queries::Statement pageStatement(const Variant& v, int page, bool straightforward) {
    if (!straightforward)
        return queries::pageQuery(kTable, QStringLiteral("rowid"), page, DataService::pageSize, v.sort,
                                  v.direction, v.filters, v.matching);
    queries::Statement st = queries::countQuery(kTable, v.filters);
    st.sql.replace(QStringLiteral("SELECT COUNT(*) as count"),
                   QStringLiteral("SELECT rowid AS \"__velmora_rowid\", *"));
    st.sql += QStringLiteral(" ORDER BY ") +
              (v.sort ? quotedIdentifier(*v.sort) + u' ' + rawValue(v.direction) + QStringLiteral(", ")
                      : QString()) +
              QStringLiteral("rowid LIMIT 50 OFFSET ") +
              QString::number(int64_t(page - 1) * DataService::pageSize);
    return st;
}

// Runs a page statement through the C API and reads every value; the number of rows.
int64_t plainPage(sqlite3* db, const queries::Statement& st) {
    const QByteArray sql = st.sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    for (int i = 0; i < st.values.size(); ++i) {
        const QByteArray text = st.values[i].toString().toUtf8();
        sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    int64_t rows = 0;
    std::string sink;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                sink.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
            else
                benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
        }
    }
    sqlite3_finalize(stmt);
    return rows;
}

// The plain library, with its default settings, running a page statement and reading every value:
// the service's own statement (third argument 0) or the straightforward one (1); and the service's
// statement on a connection with the service's setting of in-memory temporary sort trees (2).
void BM_PlainSqlitePage(benchmark::State& state) {
    const Variant& v = variants()[size_t(state.range(0))];
    const int page = pageOf(v, int(state.range(1)));
    const auto st = pageStatement(v, page, state.range(2) == 1);
    sqlite3* db = state.range(2) == 2 ? fixture->tuned : fixture->plain;
    for (auto _ : state)
        if (plainPage(db, st) == 0)
            state.SkipWithError("no page");
    state.SetLabel(std::string(v.name) + " page " + std::to_string(page) +
                   (state.range(2) == 1   ? " straightforward"
                    : state.range(2) == 2 ? " same statement, same setting"
                                          : " same statement"));
}

// The service's page against the C API running the service's statement on a connection with the
// service's setting of in-memory temporary sort trees, one of each per round, the order turning.
void BM_ServicePageAgainstLibrary(benchmark::State& state) {
    const Variant& v = variants()[size_t(state.range(0))];
    const int page = pageOf(v, int(state.range(1)));
    const auto st = pageStatement(v, page, false);
    const auto service = [&] {
        auto data = DataService::fetchPage(fixture->manager->adapter(), kTable, page, v.sort, v.direction,
                                           v.filters, readControl(), v.matching);
        return data && !data.value().rows.empty();
    };
    const auto library = [&] { return plainPage(fixture->tuned, st) > 0; };
    bench::Interleaved timing;
    for (auto _ : state)
        if (!timing.round(service, library))
            state.SkipWithError("no page");
    timing.report(state, "service", "c_api");
    state.SetLabel(std::string(v.name) + " page " + std::to_string(page));
}


void BM_ServiceCount(benchmark::State& state) {
    const Variant& v = variants()[size_t(state.range(0))];
    for (auto _ : state)
        benchmark::DoNotOptimize(
            DataService::fetchRowCount(fixture->manager->adapter(), kTable, v.filters, readControl()));
    state.SetLabel(v.name);
}

void BM_PlainSqliteCount(benchmark::State& state) {
    const Variant& v = variants()[size_t(state.range(0))];
    const auto st = queries::countQuery(kTable, v.filters);
    const QByteArray sql = st.sql.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(fixture->plain, sql.constData(), -1, &stmt, nullptr);
        for (int i = 0; i < st.values.size(); ++i) {
            const QByteArray text = st.values[i].toString().toUtf8();
            sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(stmt);
        benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
        sqlite3_finalize(stmt);
    }
    state.SetLabel(v.name);
}

// A load as the grid makes it: the first page arrives while the count of the same filters runs
// beside it on its own connection. Measures the time to the first page.
void BM_FirstPageBesideCount(benchmark::State& state) {
    const Variant& v = variants()[size_t(state.range(0))];
    for (auto _ : state) {
        const QueryControl control = readControl();
        std::thread counter([&v, control] {
            benchmark::DoNotOptimize(
                DataService::fetchRowCount(fixture->manager->adapter(), kTable, v.filters, control));
        });
        auto data = DataService::fetchPage(fixture->manager->adapter(), kTable, 1, v.sort, v.direction,
                                           v.filters, readControl());
        state.PauseTiming();
        control.cancel();
        counter.join();
        state.ResumeTiming();
        benchmark::DoNotOptimize(data);
    }
    state.SetLabel(v.name);
}

// How soon an overtaken unindexed sort (page 10,000, sorted) gives up its connection.
void BM_CancelSortedPage(benchmark::State& state) {
    const Variant& v = variants()[1];
    for (auto _ : state) {
        const QueryControl control = readControl();
        std::thread loader([&v, control] {
            benchmark::DoNotOptimize(DataService::fetchPage(fixture->manager->adapter(), kTable, 10'000,
                                                            v.sort, v.direction, v.filters, control));
        });
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
        control.cancel();
        loader.join();
    }
}

void pages(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->MinTime(0.3);
}

BENCHMARK(BM_ServicePage)->Apply(pages);
BENCHMARK(BM_PlainSqlitePage)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);
BENCHMARK(BM_ServicePageAgainstLibrary)->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_ServiceCount)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSqliteCount)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPageBesideCount)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelSortedPage)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    MillionRows made;
    fixture = &made;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
