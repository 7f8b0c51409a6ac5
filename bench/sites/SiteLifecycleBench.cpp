/*
 * Times a folder scan and two git reads against real files on disk, with fixture building kept
 * outside the timed loops. The scan runs over generated project folders with a stub catalog in
 * place of a real one. For the git log and status, three variants share one big repository: the
 * call through the runner, the bare command through the same kind of executor, and the parser
 * alone on output captured once. Read side by side, they show how much of a call is git itself and
 * how much is turning its text into records. The repository is built once, on first use, and main
 * forces that before the benchmarks start.
 */
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "sites/git/GitCommandRunner.h"
#include "sites/lifecycle/SiteCatalog.h"
#include "sites/lifecycle/SiteDiscoveryManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velmora;
using namespace velmora::sites;

namespace {

// Every folder is a project that already has a site: the scan reads each folder's markers and
// version files and checks the catalog, which is the steady state of a rescan.
class KnownSites : public SiteCatalog {
public:
    Result<bool, QString> hasSiteAt(const QString&) override { return true; }
    Result<QList<RuntimeEnvironment*>, QString> environmentsByName() override {
        return QList<RuntimeEnvironment*>{};
    }
    Result<ProjectSite*, QString> createSite(const QString&, const QString&, const QString&,
                                             RuntimeEnvironment*, RuntimeEnvironment*) override {
        // A failure rather than a null site, so a scan that did ask for a new site would get an
        // error and no pointer to follow.
        return Result<ProjectSite*, QString>::failure(QStringLiteral("not here"));
    }
    Result<void, QString> handOver(ProjectSite*) override { return {}; }
};

// WriteOnly truncates, so an existing file is replaced, not appended to; the parent folder has to
// exist already. The file is flushed and closed when `f` goes out of scope.
void touch(const QString& path, const QByteArray& contents = {}) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(contents);
}

void BM_DiscoveryScan5000Folders(benchmark::State& state) {
    QTemporaryDir dir;
    for (int i = 0; i < 5000; ++i) {
        const QString folder = dir.filePath(QStringLiteral("project-%1").arg(i));
        QDir().mkpath(folder);
        touch(folder + QStringLiteral("/Gemfile"), "ruby '3.3.0'\n");
        touch(folder + QStringLiteral("/.ruby-version"), "3.3.0\n");
    }
    KnownSites catalog;
    SiteDiscoveryManager manager(
        catalog, [] { return SiteDiscoverySettings{}; }, HomePaths(dir.path()));
    // The same manager serves each iteration, so later rounds scan folders it has already seen.
    for (auto _ : state) {
        // A fresh loop per iteration is also the connection's context object, so the connection
        // dies with it and none pile up on the shared manager. It is connected before the scan
        // starts so the signal can't be missed. quit() does nothing on a loop that isn't running
        // yet, so this relies on scanFinished arriving during exec().
        QEventLoop loop;
        QObject::connect(&manager, &SiteDiscoveryManager::scanFinished, &loop, &QEventLoop::quit);
        manager.scanDirectory(dir.path());
        loop.exec();
    }
}
BENCHMARK(BM_DiscoveryScan5000Folders)->Unit(benchmark::kMillisecond)->UseRealTime();

// A repository with 20,000 commits (written through fast-import) and 20,000 changed files.
class BigRepository {
public:
    BigRepository() {
        const QString repo = path();
        git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        QByteArray stream;
        for (int i = 1; i <= 20000; ++i) {
            // The `data` header counts bytes, so it is taken from the built message: for i = 7,
            // "Change 7 | with a bar" gives 21. The bar puts a likely separator character inside
            // the subjects the log parser reads.
            const QByteArray message = "Change " + QByteArray::number(i) + " | with a bar";
            // Content differs per commit, so each one really changes file.txt.
            const QByteArray blob = QByteArray::number(i) + "\n";
            stream += "commit refs/heads/main\nmark :" + QByteArray::number(i) +
                      "\ncommitter Ada Tester <ada@example.test> " + QByteArray::number(1600000000 + i) +
                      " +0000\ndata " + QByteArray::number(message.size()) + "\n" + message + "\n";
            // Commit i names mark i - 1 as its parent, which makes one straight line of history;
            // the first has no parent to name.
            if (i > 1)
                stream += "from :" + QByteArray::number(i - 1) + "\n";
            stream += "M 644 inline file.txt\ndata " + QByteArray::number(blob.size()) + "\n" + blob + "\n";
            if (i == 20000) // the last commit tracks the files that are then changed
                for (int f = 0; f < 20000; ++f)
                    stream +=
                        "M 644 inline changed dir/file " + QByteArray::number(f) + ".txt\ndata 2\nx\n\n";
        }
        // fast-import writes objects and the branch but neither index nor working files, so the
        // checkout must follow before there are tracked files to change.
        git({QStringLiteral("fast-import"), QStringLiteral("--quiet")}, stream);
        git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
        // Each file goes from the 2 bytes committed ("x\n") to 8 ("changed\n"), so status lists
        // all 20,000 as modified.
        for (int i = 0; i < 20000; ++i)
            touch(repo + QStringLiteral("/changed dir/file %1.txt").arg(i), "changed\n");
    }
    QString path() const { return m_dir.path(); }

private:
    void git(const QStringList& args, const QByteArray& input = {}) const {
        QProcess p;
        p.setWorkingDirectory(m_dir.path());
        p.start(QStringLiteral("git"), args);
        if (!input.isEmpty())
            p.write(input);
        // Closing stdin after the queued input gives fast-import the end of file it reads up to;
        // without it the wait below would never end.
        p.closeWriteChannel();
        // -1 lifts QProcess's default limit of 30 seconds, which a large import could exceed.
        p.waitForFinished(-1);
    }
    QTemporaryDir m_dir;
};

BigRepository& bigRepository() {
    // A function-local static: built on the first call, shared by the git benchmarks, and its
    // temporary folder removed at exit.
    static BigRepository repository;
    return repository;
}

ExecutionConfig plainConfig(const QString& folder) {
    ExecutionConfig config;
    config.workingDirectory = folder;
    config.logOutput = false;
    return config;
}

// Uses the format constant the application declares, so the captured text has the shape
// parseCommitLog expects. The -100 has to stay equal to the 100 passed to getRecentCommits, or the
// variants would measure different work.
const QStringList kLog100{QStringLiteral("git"), QStringLiteral("log"), QStringLiteral("-100"),
                          QLatin1String(kGitLogFormat)};
// With -z, entries end in NUL and paths stay unquoted, which matters here because "changed dir"
// contains a space.
const QStringList kStatus{QStringLiteral("git"), QStringLiteral("status"), QStringLiteral("--porcelain"),
                          QStringLiteral("-z")};

void BM_GitLog100_Records(benchmark::State& state) {
    ProcessCommandExecutor executor;
    GitCommandRunner runner(executor);
    for (auto _ : state)
        benchmark::DoNotOptimize(runner.getRecentCommits(bigRepository().path(), 100));
}
void BM_GitLog100_PlainGit(benchmark::State& state) {
    ProcessCommandExecutor executor;
    for (auto _ : state)
        benchmark::DoNotOptimize(executor.execute(kLog100, plainConfig(bigRepository().path())));
}
void BM_GitLog100_ParseOnly(benchmark::State& state) {
    ProcessCommandExecutor executor;
    // Git runs once, before the loop, so only parsing is timed. value() presumes that the command
    // succeeded.
    const QString out = executor.execute(kLog100, plainConfig(bigRepository().path())).value().standardOutput;
    for (auto _ : state)
        benchmark::DoNotOptimize(parseCommitLog(out));
}
void BM_GitStatus_Records(benchmark::State& state) {
    ProcessCommandExecutor executor;
    GitCommandRunner runner(executor);
    for (auto _ : state)
        benchmark::DoNotOptimize(runner.getStatus(bigRepository().path()));
}
void BM_GitStatus_PlainGit(benchmark::State& state) {
    ProcessCommandExecutor executor;
    for (auto _ : state)
        benchmark::DoNotOptimize(executor.execute(kStatus, plainConfig(bigRepository().path())));
}
void BM_GitStatus_ParseOnly(benchmark::State& state) {
    ProcessCommandExecutor executor;
    const QString out = executor.execute(kStatus, plainConfig(bigRepository().path())).value().standardOutput;
    for (auto _ : state)
        benchmark::DoNotOptimize(parseStatus(out));
}
// Wall time, because the work happens in a git child process whose CPU time isn't charged to this
// one. The ParseOnly variants work in the calling thread, so they keep the default CPU clock.
BENCHMARK(BM_GitLog100_Records)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GitLog100_PlainGit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GitLog100_ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitStatus_Records)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GitStatus_PlainGit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GitStatus_ParseOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Has to exist before the event loops and child processes used below, including those that
    // build the repository.
    QCoreApplication app(argc, argv);
    SystemLog::setEcho(false);
    bigRepository(); // made before the clocks run
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
