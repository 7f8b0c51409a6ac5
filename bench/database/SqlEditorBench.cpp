// The SQL editor showing a 100,000-row result, beside the sqlite3 command-line tool writing the
// same result as CSV to /dev/null, interleaved round by round. "Shown" is from pressing Execute to
// the grid's first screen painted: the statement runs on the editor's worker, the rows land in their
// compact form and the grid paints the rows in view. The counters give the editor's time as a
// multiple of the tool's (goal: at most 1.5) and the memory its rows take as a multiple of the
// result's CSV text (goal: at most 2).
//
// Run: build/bench/database/velmora_database_sql_editor_bench
#include "database/DatabaseConnectionManager.h"
#include "database/views/sql/ResultTableModel.h"
#include "database/views/sql/ResultsPane.h"
#include "database/views/sql/SQLQueryEditorView.h"
#include "models/ProjectSite.h"
#include "platform/TaskOwner.h"
#include "platform/UserDefaults.h"
#include "support/Interleaved.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace velmora;
using namespace velmora::database;
using namespace velmora::database::views;

namespace {

// Sizes the table that makeDatabase fills and is also the row count a finished result is checked
// against, so one change moves both.
constexpr int kRows = 100'000;
const QString kStatement = QStringLiteral("SELECT id, name, email, score, created_at, note FROM people");

// Members are destroyed in reverse order: the manager goes before the queue and the site it was
// built from, and the temporary directory is removed last.
struct Fixture {
    QTemporaryDir dir;
    QString database;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ProjectSite> site;
    TaskOwner queue{QStringLiteral("bench.database"), TaskOwner::Kind::Concurrent};
    std::unique_ptr<DatabaseConnectionManager> manager;
    qint64 csvBytes = 0;

    Fixture() {
        QDir(dir.path()).mkpath(QStringLiteral("db"));
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        // Must stay the same file as the relative path written into database.yml below, since the
        // tool opens this path while the manager is given only the project.
        database = dir.filePath(QStringLiteral("db/development.sqlite3"));
        QFile yml(dir.filePath(QStringLiteral("config/database.yml")));
        yml.open(QIODevice::WriteOnly);
        yml.write("development:\n  adapter: sqlite3\n  database: db/development.sqlite3\n");
        yml.close();
        makeDatabase();
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
        site = std::make_unique<ProjectSite>(QStringLiteral("bench"), dir.path());
        manager = std::make_unique<DatabaseConnectionManager>(DatabaseConnectionManager::projectPathOf(*site), queue);
        bool done = false;
        // The callback writes to a local by reference, so the constructor keeps turning the event
        // loop until it has run.
        manager->connect([&done](const DatabaseResult<void>&) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Taken once, outside the timed rounds, and only after makeDatabase has filled the table;
        // it is the divisor of x_of_csv_text.
        csvBytes = cliOutput().size();
    }

    void makeDatabase() const {
        sqlite3* db = nullptr;
        sqlite3_open(database.toUtf8().constData(), &db);
        // The recursive query counts i from 1 to kRows. Row 4 gets score 4 / 7.0, day 05 (4 % 28 +
        // 1), minute 04 and a NULL note, as 4 % 4 is 0; row 5 gets a note whose comma and quotes
        // need CSV quoting. arg() replaces only the lowest-numbered marker, %1, so printf's %02d
        // reaches SQLite unchanged.
        const QByteArray sql = QStringLiteral(
            "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, email TEXT, score REAL, created_at DATETIME, note TEXT);"
            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1)"
            " INSERT INTO people SELECT i, 'Person ' || i, 'person' || i || '@example.test', i / 7.0,"
            " '2026-12-' || printf('%02d', i % 28 + 1) || ' 10:' || printf('%02d', i % 60) || ':00',"
            " CASE WHEN i % 4 = 0 THEN NULL ELSE 'note, with \"quotes\" for ' || i END FROM c;")
                                   .arg(kRows)
                                   .toUtf8();
        // One call runs both statements, and the single INSERT is one transaction, so there is no
        // commit per row.
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    // Shared by the size measurement and the timed run, so both concern the same output.
    QStringList cliArguments() const { return {QStringLiteral("-csv"), QStringLiteral("-readonly"), database, kStatement}; }

    QByteArray cliOutput() const {
        QProcess cli;
        cli.start(QStringLiteral("sqlite3"), cliArguments());
        // -1 lifts QProcess's default limit of 30 seconds.
        cli.waitForFinished(-1);
        return cli.readAllStandardOutput();
    }
};

// Benchmark functions receive only their state, so they reach the fixture through this pointer,
// valid while main's object lives.
Fixture* fixture = nullptr;

// The tool's whole run, process start included: it reads and writes every row.
bool sqliteCliCsvToDevNull() {
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.start(QStringLiteral("sqlite3"), fixture->cliArguments());
    cli.waitForFinished(-1);
    return cli.exitCode() == 0;
}

// The view is built and shown before the first round, which keeps its construction out of the
// timing.
void BM_EditorShowsResultAgainstSqliteCli(benchmark::State& state) {
    SQLQueryEditorView view(*fixture->site, *fixture->manager, *fixture->defaults);
    view.resize(1100, 700);
    view.show();
    QCoreApplication::processEvents();
    const auto execute = [&] {
        bool finished = false;
        // Connected before the query starts so that the signal cannot be missed, and disconnected
        // after each run because the lambda refers to that run's local flag.
        const auto connection = QObject::connect(&view, &SQLQueryEditorView::executionFinished, &view,
                                                 [&finished] { finished = true; });
        view.setQueryText(kStatement);
        view.executeQuery();
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // repaint() paints at once, where update() would only queue it, so the paint falls inside
        // the measured run.
        view.results()->grid()->viewport()->repaint();
        QObject::disconnect(connection);
        return view.queryResult() && view.queryResult()->rowCount() == size_t(kRows);
    };
    bench::Interleaved timing;
    for (auto _ : state)
        if (!timing.round(execute, sqliteCliCsvToDevNull))
            state.SkipWithError("the result did not arrive whole");
    timing.report(state, "editor", "sqlite3_csv");
    state.counters["csv_bytes"] = double(fixture->csvBytes);
    // Without a result there is nothing to measure and the size counters are left out. A result of
    // 12 MB against 8 MB of CSV would give 1.5.
    if (view.queryResult()) {
        state.counters["result_bytes"] = double(view.queryResult()->memoryUsage());
        state.counters["x_of_csv_text"] = double(view.queryResult()->memoryUsage()) / double(fixture->csvBytes);
    }
}

} // namespace

BENCHMARK(BM_EditorShowsResultAgainstSqliteCli)->Unit(benchmark::kMillisecond)->Iterations(11);

int main(int argc, char** argv) {
    // Has to precede QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Created after the application because its constructor runs the event loop, and therefore
    // destroyed before it.
    Fixture shared;
    fixture = &shared;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture = nullptr;
    return 0;
}
