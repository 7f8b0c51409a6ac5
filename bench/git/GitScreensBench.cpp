// The repository screens on large repositories, each beside plain git in the same run:
// - the status list of 20,000 changed files against `git status --porcelain -z`;
// - the history's first page of a 200,000-commit repository against `git log -100` in the view's
//   own format, and its last "More" page against its first, interleaved;
// - a 10 MB diff opened in the diff sheet, watching the main thread for stalls, against `git diff`.
#include "../sites/BenchSupport.h"

#include "git/GitFileStatus.h"
#include "git/RepositoryOperations.h"
#include "git/views/CommitHistoryView.h"
#include "git/views/CommitListModel.h"
#include "git/views/FileDiffSheet.h"
#include "git/views/FileStatusModel.h"
#include "git/views/GitScreenServices.h"
#include "git/views/LinesView.h"
#include "git/views/StatusView.h"
#include "platform/ProcessCommandExecutor.h"
#include "sites/git/GitCommandRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QProcess>

#include <algorithm>
#include <vector>

using namespace velmora;
using namespace velmora::git;
using namespace velmora::git::views;

namespace {

// Holds three repositories as subfolders of one temporary folder, which is deleted with the
// struct. Members are initialised in declaration order, and `runner` is built from `executor` and
// `services` from `runner`, so that order must stay.
struct World {
    QTemporaryDir dir;
    ProcessCommandExecutor executor;
    sites::GitCommandRunner runner{executor};
    GitScreenServices services{runner, {}};
    QString statusRepo() const { return dir.filePath(QStringLiteral("status")); }
    QString historyRepo() const { return dir.filePath(QStringLiteral("history")); }
    QString diffRepo() const { return dir.filePath(QStringLiteral("diff")); }
};
// Borrowed pointer: the shared_ptr made in main owns the object and has to outlive every benchmark
// that reads this.
World* g_world = nullptr;

// Runs git to its end and returns its standard output; a non-zero exit code aborts the whole
// program. The identity comes from the environment, so commits work on a machine where git has no
// user configured.
QByteArray git(const QString& folder, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
        environment.insert(QLatin1String(name), QStringLiteral("Bench"));
    for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
        environment.insert(QLatin1String(name), QStringLiteral("bench@example.test"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    if (!input.isEmpty())
        process.write(input);
    // QProcess only queues the written bytes and sends them during the wait below, then closes the
    // pipe. That end of input is what tells `fast-import` the stream is complete.
    process.closeWriteChannel();
    // -1 removes the default 30-second limit, so a long import is not cut short. Output is
    // gathered while waiting, which keeps git from blocking on a full pipe.
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        qFatal("git %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))), process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// Does not create folders: the repository builders call mkpath first.
void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Commits 20,000 files and then rewrites each without staging, so all of them are modified in the
// working tree only. The new text is 8 bytes against 9 before, so git sees the change from the
// size alone, even when both writes share a timestamp.
void makeStatusRepository(const QString& repo) {
    QDir().mkpath(repo + QStringLiteral("/src"));
    git(repo, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    for (int i = 0; i < 20000; ++i)
        writeFile(repo + QStringLiteral("/src/file %1.txt").arg(i), "original\n");
    git(repo, {QStringLiteral("add"), QStringLiteral("-A")});
    git(repo, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("files")});
    for (int i = 0; i < 20000; ++i)
        writeFile(repo + QStringLiteral("/src/file %1.txt").arg(i), "changed\n");
}

// At 100 commits a page this gives 2,000 pages.
constexpr int kHistoryDepth = 200000;

// Feeds all commits to a single `fast-import` process instead of starting git once per commit. No
// commit names a parent, so each follows the branch's current tip and the history is one straight
// line.
void makeHistoryRepository(const QString& repo) {
    QDir().mkpath(repo);
    git(repo, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    QByteArray stream;
    for (int i = 1; i <= kHistoryDepth; ++i) {
        const QByteArray message = "Change number " + QByteArray::number(i);
        // Each `data` count must be the exact byte length of what follows. For i = 7 the message
        // is "Change number 7", so both counts are 15. The same text serves as the content of
        // file.txt, so every commit changes it, and commit times rise by one second each.
        stream += "commit refs/heads/main\ncommitter Bench <bench@example.test> " +
                  QByteArray::number(1700000000 + i) + " +0000\ndata " + QByteArray::number(message.size()) + "\n" +
                  message + "\nM 644 inline file.txt\ndata " + QByteArray::number(message.size()) + "\n" + message +
                  "\n\n";
    }
    git(repo, {QStringLiteral("fast-import"), QStringLiteral("--quiet")}, stream);
    // `fast-import` writes objects and refs only; the checkout fills the index and the working
    // tree. The trailing `--` makes git read `main` as a branch and not as a path.
    git(repo, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main"), QStringLiteral("--")});
}

// Commits a one-line file and leaves a 10 MiB replacement unstaged, so a plain `git diff` prints
// it whole.
void makeDiffRepository(const QString& repo) {
    QDir().mkpath(repo);
    git(repo, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    writeFile(repo + QStringLiteral("/big.txt"), "start\n");
    git(repo, {QStringLiteral("add"), QStringLiteral("-A")});
    git(repo, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("start")});
    QByteArray big;
    // The number in each line is the offset at which it starts (0, 43, 87 and so on), so no two
    // lines are equal. The loop ends with the first line that reaches 10,485,760 bytes.
    while (big.size() < 10 * 1024 * 1024)
        big += "a generated line of the big file, number " + QByteArray::number(big.size()) + "\n";
    writeFile(repo + QStringLiteral("/big.txt"), big);
}

// Runs the event loop until `done` holds, sleeping while nothing happens (the result comes back
// as a posted event).
void settle(const std::function<bool()>& done) {
    // The condition is tested only between passes and there is no time limit, so it has to become
    // true through an event handled on this thread.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Baseline shared by the plain git benchmarks: the time covers starting the process and collecting
// all of its output. The counter keeps the size from the last iteration.
void plainGit(benchmark::State& state, const QString& repo, const QStringList& arguments) {
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = git(repo, arguments).size();
    state.counters["output_bytes"] = double(bytes);
}

void BM_Status_PlainGit(benchmark::State& state) {
    plainGit(state, g_world->statusRepo(), {QStringLiteral("status"), QStringLiteral("--porcelain"), QStringLiteral("-z")});
}

// The reading alone (git through the runner, parsing, sorting), without the screen.
void BM_Status_ReadOnly(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(readWorkingTree(g_world->runner, g_world->statusRepo()));
}

// Builds a new view in each iteration, so the time includes its construction, loading, drawing and
// destruction.
void BM_Status_StatusView(benchmark::State& state) {
    int rows = 0;
    for (auto _ : state) {
        StatusView view(g_world->statusRepo(), g_world->services);
        view.resize(1000, 700);
        view.show();
        // Both conditions are needed: the row count keeps a view that is idle but still empty from
        // counting as finished.
        settle([&] { return !view.isLoading() && view.model()->rowCount() > 0; });
        benchmark::DoNotOptimize(view.grab()); // the list drawn
        rows = view.model()->rowCount();
    }
    state.counters["rows"] = rows;
}

// The view's own command for its first page, run as plain git.
void BM_History_PlainGit(benchmark::State& state) {
    plainGit(state, g_world->historyRepo(),
             commitPageArguments({}, CommitHistoryView::kPageSize));
}

// Takes a copy, so sorting leaves the caller's round order alone. An even count gives the upper of
// the two middle values: index 2 of 4. Empty input gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The history's last page, as "More" reads it after 1,999 pages, against its first page and against
// plain git's first page in the same format: one of each per round, the order turning round by round.
void BM_History_LastPageAgainstFirst(benchmark::State& state) {
    const QString repo = g_world->historyRepo();
    const int page = CommitHistoryView::kPageSize;
    // Where "More" stands before the last page: every commit above it shown, its next one ahead.
    const QStringList hashes = QString::fromUtf8(git(repo, {QStringLiteral("log"), QStringLiteral("--format=%H")}))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    HistoryCursor deep;
    deep.started = true;
    // With 200,000 hashes and a page of 100, indexes 0 to 199,899 are marked as shown and index
    // 199,900 becomes the frontier, leaving exactly 100 commits to read. One frontier entry is
    // enough because the history has no branches.
    for (qsizetype i = 0; i < hashes.size() - page; ++i)
        deep.shown.insert(hashes[i]);
    deep.frontier = {hashes[hashes.size() - page]};
    const QStringList plainArguments = commitPageArguments({}, page);
    // Each of the three reads needs its own clock, since the framework times only the whole
    // iteration. The result is in milliseconds.
    const auto timed = [](const std::function<void()>& work) {
        QElapsedTimer clock;
        clock.start();
        work();
        return clock.nsecsElapsed() / 1e6;
    };
    std::vector<double> first, last, plain, ratio;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HistoryCursor cursor = deep; // the application moves its own; the copy is made here, untimed
        // Qt containers share their data when copied, so the assignment alone duplicates nothing.
        // Detaching forces the deep copy now; otherwise the first change to the set would pay for
        // it inside the timed read.
        cursor.shown.detach();
        CommitPage lastPage;
        state.ResumeTiming();
        // The page is kept, as the view keeps its cursor; it is freed outside the timing.
        const auto readLast = [&] {
            // The read consumes the cursor, which is why each round prepares a fresh one. A page
            // of any other size means the prepared position was not the last page, and the run
            // then reports an error.
            lastPage = readCommitPage(g_world->runner, repo, std::move(cursor), page);
            if (lastPage.commits.size() != page)
                state.SkipWithError("short last page");
        };
        const auto readFirst = [&] { benchmark::DoNotOptimize(readCommitPage(g_world->runner, repo, {}, page)); };
        const auto readPlain = [&] { benchmark::DoNotOptimize(git(repo, plainArguments)); };
        double f = 0, l = 0, p = 0;
        // First page and plain git swap ends while the last page stays in the middle, so neither
        // of them always gains from running later. Over 11 rounds the first order runs six times
        // and the second five.
        if (round++ % 2 == 0) {
            f = timed(readFirst);
            l = timed(readLast);
            p = timed(readPlain);
        } else {
            p = timed(readPlain);
            l = timed(readLast);
            f = timed(readFirst);
        }
        state.PauseTiming();
        lastPage = {};
        state.ResumeTiming();
        first.push_back(f);
        last.push_back(l);
        plain.push_back(p);
        ratio.push_back(l / f);
    }
    state.counters["first_ms"] = median(first);
    state.counters["last_ms"] = median(last);
    state.counters["plain_git_ms"] = median(plain);
    // The median of the per-round ratios, not the ratio of the medians, so a slow round affects
    // both of its sides. For first/last times of 10/30, 20/20 and 30/60 the ratios are 3, 1 and 2
    // and this gives 2, where the medians would give 1.5.
    state.counters["last_to_first"] = median(ratio);
    state.counters["last_to_first_min"] = *std::min_element(ratio.begin(), ratio.end());
    state.counters["last_to_first_max"] = *std::max_element(ratio.begin(), ratio.end());
}

// Stops waiting as soon as any rows exist, then draws the list alone and not the whole view.
void BM_History_FirstPage(benchmark::State& state) {
    int rows = 0;
    for (auto _ : state) {
        CommitHistoryView view(g_world->historyRepo(), g_world->services);
        view.resize(1200, 760);
        view.show();
        settle([&] { return view.model()->rowCount() > 0; });
        benchmark::DoNotOptimize(view.list()->grab());
        rows = view.model()->rowCount();
    }
    state.counters["rows"] = rows;
}

void BM_Diff10MB_PlainGit(benchmark::State& state) {
    plainGit(state, g_world->diffRepo(), {QStringLiteral("diff"), QStringLiteral("--"), QStringLiteral("big.txt")});
}

void BM_Diff10MB_Sheet(benchmark::State& state) {
    double stall = 0;
    double busy = 0;
    int lines = 0;
    for (auto _ : state) {
        // Created before the sheet and read after its deletion, so stalls from building and
        // destroying the sheet count too.
        bench::MainThreadProbe probe;
        auto* sheet = new FileDiffSheet({QStringLiteral("big.txt"), GitFileStatus::Status::Modified, std::nullopt},
                                        g_world->diffRepo(), false, g_world->services);
        sheet->open();
        settle([&] { return !sheet->isLoading(); });
        // Scroll through it as a person would, painting on the way.
        LinesView* view = sheet->lines();
        for (int step = 0; step < 20; ++step) {
            // Multiplying before dividing matters, as `step / 20` alone is 0 in integers. With
            // 200,000 rows step 7 goes to row 70,000, and the last step stops at 95 percent.
            view->scrollTo(view->model()->index(view->model()->rowCount() * step / 20, 0));
            // Lets the repaint for this position run before the next scroll; otherwise the steps
            // could merge into one paint.
            QCoreApplication::processEvents();
        }
        // Keeps the loop turning for another 50 ms so that work left for later still falls under
        // the probe.
        QElapsedTimer tail;
        tail.start();
        while (tail.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        lines = view->model()->rowCount();
        delete sheet;
        // The worst value over all iterations is kept, not an average.
        stall = std::max(stall, probe.maxStallMs());
        busy = std::max(busy, probe.maxBusyMs());
    }
    state.counters["main_stall_max_ms"] = stall;
    state.counters["main_busy_max_ms"] = busy;
    state.counters["lines_shown"] = lines;
}

// Wall-clock time is used throughout because much of the work happens in git child processes,
// whose CPU time is not charged to this one. Fixed iteration counts keep the slow cases from being
// repeated until the framework is satisfied.
BENCHMARK(BM_Status_PlainGit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Status_ReadOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Status_StatusView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_History_PlainGit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_History_FirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
// An odd count gives the median a true middle value, index 5 of 11.
BENCHMARK(BM_History_LastPageAgainstFirst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(11);
BENCHMARK(BM_Diff10MB_PlainGit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Diff10MB_Sheet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // The repositories are built once and shared, so a benchmark must leave them as it found them.
    // The returned shared_ptr is what keeps them on disk, since `g_world` owns nothing.
    return velmora::bench::runWidgetBenchmarks(argc, argv, [] {
        auto world = std::make_shared<World>();
        makeStatusRepository(world->statusRepo());
        makeHistoryRepository(world->historyRepo());
        makeDiffRepository(world->diffRepo());
        g_world = world.get();
        return world;
    });
}
