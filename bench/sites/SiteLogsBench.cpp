// A site process writing 200 MB (and 2 MB) of coloured log lines while the site's Logs tab is on
// screen: the real process manager reads the pipes into the log stream table, and a real
// SiteLogsView (shown on the offscreen platform, painting) keeps the newest 1000 lines. The site
// starts as the application starts it: a Rails site's process after the Ruby shims are rebuilt by
// the home folder's rehash script, a Node.js site's without. Same-run baselines: the same child
// writing into /dev/null, and the same child read by a bare QProcess loop on the main thread (for
// 2 MB interleaved with the Logs tab, round by round, and beside it the same command line run by
// `bash -c`, for a Rails site after the same rehash script run to its end by a bare QProcess).
#include "BenchSupport.h"
#include "support/BareReadLoop.h"
#include "support/Interleaved.h"

#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "platform/HomePaths.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "process/LogStream.h"
#include "process/PortManager.h"
#include "process/ProcessManager.h"
#include "process/ShellManager.h"
#include "sites/views/LogListModel.h"
#include "sites/views/SiteLogsView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <vector>

using namespace velmora;
using velmora::bench::MainThreadProbe;
using velmora::bench::residentMegabytes;
using velmora::bench::runGenerator;

namespace {

constexpr qint64 kBlock = 1'000'000;
constexpr qint64 kBlocks = 200;
constexpr qint64 kBytes = kBlock * kBlocks;
const QString kEndMarker = QStringLiteral("END-OF-BENCH");

// Writes 200 MB of development-server lines with colour codes (bold and plain, several colours,
// resets) in 1 MB blocks, then one marker line. The blocks are built once, so the child itself is
// never the bottleneck.
const char* const kGenerator = R"py(import sys
E = "\x1b"
lines = [
    'Started GET "/products/42" for 127.0.0.1 at 2026-12-17 01:02:03 +0000\n',
    'Processing by ProductsController#show as HTML\n',
    f'  {E}[1m{E}[36mProduct Load (0.4ms){E}[0m  {E}[1m{E}[34mSELECT "products".* FROM "products" '
    f'WHERE "products"."id" = $1 LIMIT $2{E}[0m  [["id", 42], ["LIMIT", 1]]\n',
    '  Rendered products/show.html.erb within layouts/application (Duration: 3.1ms | Allocations: 1042)\n',
    f'{E}[32mCompleted 200 OK{E}[0m in 12ms (Views: 8.0ms | ActiveRecord: 0.9ms | Allocations: 5231)\n',
    f'{E}[33mDEPRECATION WARNING:{E}[0m Using legacy connection handling is deprecated\n',
    f'{E}[1m{E}[31mActionController::RoutingError{E}[0m (No route matches [GET] "/favicon.ico")\n',
    f'{E}[35m[Webpacker]{E}[0m Everything\'s up-to-date. Nothing to do{E}[K\n',
]
text = "".join(lines).encode()
block = (text * (1000000 // len(text) + 1))[:1000000]
out = sys.stdout.buffer
for _ in range(BLOCKS):
    out.write(block)
out.write(b"\nEND-OF-BENCH\n")
out.flush()
)py";

// The generator writing `blocks` blocks of 1 MB.
QString writeGenerator(const QTemporaryDir& dir, qint64 blocks = kBlocks) {
    const QString path = dir.filePath(QStringLiteral("generate.py"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the generator");
    file.write(QByteArray(kGenerator).replace("BLOCKS", QByteArray::number(blocks)));
    return path;
}

// Whether the newest rows of the model end the output. The marker may be split between two reads,
// so the last two messages are joined.
bool endReached(const sites::views::LogListModel& model) {
    const QList<LogEntry>& entries = model.entries();
    if (entries.isEmpty())
        return false;
    // A last message as long as the marker decides alone; asked in place, without a copy of it.
    if (entries.last().message.size() >= kEndMarker.size())
        return entries.last().message.endsWith(kEndMarker);
    QString tail = entries.last().message;
    if (entries.size() > 1)
        tail.prepend(entries.at(entries.size() - 2).message.right(kEndMarker.size()));
    return tail.endsWith(kEndMarker);
}

// Counts the paints of a widget.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }
    qint64 count = 0;
};

// Which kind of site starts: a Rails site with its Ruby (the shims are rebuilt before its process
// starts), or a Node.js site with its Node.js (nothing runs before its process).
enum class SiteKind { Rails = 0, Node = 1 };

// The project, its runtime and the services the process manager needs, wired as the application
// wires them (the shell integration's rehash of the Ruby shims, through the command executor, in
// the benchmark's own home folder), kept for every run.
struct LogsFixture {
    QTemporaryDir project;
    PortManager ports{41850, 41899};
    LogStreamTable streams;
    NoMailSettings mail;
    NoDebugSessions debug;
    ProcessCommandExecutor executor;
    ShellManager shell{HomePaths::current(), executor, std::nullopt};
    std::atomic<qint64> rehashNanoseconds{0}; // spent rebuilding the shims, summed over the runs
    ProcessManager manager{{ports, streams, mail, debug, [this] {
                                QElapsedTimer clock;
                                clock.start();
                                auto rehashed = shell.rubyRehasher()();
                                rehashNanoseconds += clock.nsecsElapsed();
                                return rehashed;
                            }}};
    RuntimeEnvironment ruby{QStringLiteral("Bench Ruby"), RuntimeType::Ruby, QStringLiteral("3.3.0")};
    RuntimeEnvironment node{QStringLiteral("Bench Node"), RuntimeType::NodeJs, QStringLiteral("20.11.0")};

    QString generator;
    qint64 bytes;
    SiteKind kind;

    explicit LogsFixture(qint64 blocks = kBlocks, SiteKind siteKind = SiteKind::Rails)
        : generator(writeGenerator(project, blocks))
        , bytes(blocks * kBlock)
        , kind(siteKind) {
        QFile procfile(project.filePath(QStringLiteral("Procfile")));
        if (!procfile.open(QIODevice::WriteOnly))
            qFatal("cannot write the Procfile");
        procfile.write("web: /usr/bin/python3 " + generator.toUtf8() + "\n");
    }
    QString installRoot() const { return HomePaths::current().velmoraRoot(); }
};

// One run: the site started (off the main thread, as the application starts sites) while its Logs
// tab is on screen, until the end of the output has reached the view. With `watch`, the main
// thread's stalls and the memory are sampled by a 1 ms timer, which the application does not have.
struct LogsRun {
    bool ok = false;
    const char* error = nullptr;
    double seconds = 0;
    double stallMs = 0;
    double busyMs = 0;
    double peakMegabytes = 0;
    double capMegabytes = 0; // resident memory when the view first held its cap
    qint64 received = 0;
    qint64 paints = 0;
    bool overCap = false;
};

LogsRun runIntoLogsTab(LogsFixture& fixture, bool watch) {
    LogsRun run;
    ProjectSite site(QStringLiteral("shop"), fixture.project.path());
    const bool rails = fixture.kind == SiteKind::Rails;
    site.setProjectTypeRawValue(rails ? QStringLiteral("rails") : QStringLiteral("nodejs"));
    site.addEnvironment(rails ? &fixture.ruby : &fixture.node);
    sites::views::SiteLogsView view(site, fixture.streams);
    view.resize(1100, 700);
    view.show(); // opens the stream, as the Logs tab does when it comes on screen
    QCoreApplication::processEvents();

    PaintCounter paints(view.list()->viewport());
    QEventLoop loop;
    auto* model = view.model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &loop, [&](const QModelIndex&, int first, int last) {
        run.received += last - first + 1;
        if (run.capMegabytes == 0 && model->rowCount() == int(sites::views::LogListModel::defaultCapacity))
            run.capMegabytes = residentMegabytes();
        if (endReached(*model))
            loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    guard.start(120'000);

    std::optional<MainThreadProbe> probe;
    if (watch)
        probe.emplace();
    QElapsedTimer clock;
    clock.start();
    // Starting blocks its caller, so the application starts sites off the main thread too.
    auto started = std::async(std::launch::async, [&, snapshot = site.snapshot(fixture.installRoot())] {
        const bool ok = fixture.manager.start(snapshot).ok();
        if (!ok)
            QMetaObject::invokeMethod(
                &loop, [&loop] { loop.exit(1); }, Qt::QueuedConnection);
        return ok;
    });
    const int timedOut = loop.exec();
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    if (probe) {
        run.stallMs = probe->maxStallMs();
        run.busyMs = probe->maxBusyMs();
        run.peakMegabytes = probe->peakMegabytes();
    }
    const bool startedOk = started.get();
    fixture.manager.stop(site.snapshot(fixture.installRoot()));
    run.paints = paints.count;
    run.overCap = model->rowCount() > int(sites::views::LogListModel::defaultCapacity);
    run.ok = startedOk && !timedOut;
    if (!run.ok)
        run.error = startedOk ? "the end of the output never reached the view" : "the site did not start";
    return run;
}

void BM_ChildIntoOpenLogsTab(benchmark::State& state) {
    LogsFixture fixture;
    double throughput = 1e12, stall = 0, peak = 0, capGrowth = 0, entries = 0, paintCount = 0, busy = 0,
           fastest = 0;
    for (auto _ : state) {
        const LogsRun run = runIntoLogsTab(fixture, true);
        if (!run.ok) {
            state.SkipWithError(run.error);
            break;
        }
        state.SetIterationTime(run.seconds);
        throughput = std::min(throughput, double(kBytes) / 1e6 / run.seconds);
        fastest = std::max(fastest, double(kBytes) / 1e6 / run.seconds);
        stall = std::max(stall, run.stallMs);
        busy = std::max(busy, run.busyMs);
        peak = std::max(peak, run.peakMegabytes);
        capGrowth = std::max(capGrowth, run.capMegabytes > 0 ? run.peakMegabytes - run.capMegabytes : 0);
        entries = double(run.received);
        paintCount = double(run.paints);
        if (run.overCap)
            state.SkipWithError("the view holds more than its cap");
    }
    state.counters["MB_per_s_slowest_run"] = throughput; // the first run also warms fonts and memory
    state.counters["MB_per_s_fastest_run"] = fastest;
    state.counters["main_stall_max_ms"] = stall;
    state.counters["main_busy_max_ms"] = busy;
    state.counters["rss_peak_MB"] = peak;
    state.counters["rss_growth_after_cap_MB"] = capGrowth;
    state.counters["entries_received"] = entries;
    state.counters["list_paints"] = paintCount;
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_ChildIntoOpenLogsTab)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The rehash a Rails site's start runs before its process, without the application around it: the
// home folder's velmora-rehash started by a bare QProcess as the command executor starts it (the
// script itself as the program, with the application's environment and folder and both outputs
// piped) and waited for to its end. False unless it exited with status 0.
bool bareRehash(const QString& script) {
    QProcess process;
    process.start(script, QStringList());
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Writes the tab's throughput as a share of a baseline's from the median and the range of the
// per-round time ratios under `ratio` ("ratio" or "ratio_<baseline>"): `name`, `name`_min and
// `name`_max.
void reportThroughput(benchmark::State& state, const std::string& ratio, const std::string& name) {
    if (state.counters[ratio] <= 0)
        return;
    state.counters[name] = 1 / state.counters[ratio];
    if (state.counters[ratio + "_max"] > 0)
        state.counters[name + "_min"] = 1 / state.counters[ratio + "_max"];
    if (state.counters[ratio + "_min"] > 0)
        state.counters[name + "_max"] = 1 / state.counters[ratio + "_min"];
}

// Each time ratio turned into a throughput ratio (baseline time over the tab's).
std::vector<double> inverted(std::vector<double> ratios) {
    for (double& ratio : ratios)
        ratio = ratio > 0 ? 1 / ratio : 0;
    return ratios;
}

// 2 MB into the open Logs tab against the bare read loop of the same child, interleaved. The
// window the 200 MB case times, the site's start to the end of its output in the open tab, is
// set against the same window of the bare loop, its child's start to the read that brought the
// last byte: output_ratio (time over time) and output_throughput (the tab's throughput as a share
// of the bare loop's), each with its range. A second baseline runs in the same rounds, the three
// sides taking turns at going first: the work the site's start has to have done outside the
// application whoever starts it, by bare QProcesses. For a Rails site that is the same rehash
// script run to its end (same_start_rehash_ms, the counterpart of rehash_ms: the part of the tab's
// start spent rebuilding the shims, which the application runs before each Ruby process), and for
// both kinds the Procfile's command line run by `bash -c`, as every process of a site is started,
// its output read by the bare loop. output_throughput_same_start sets the tab's window against
// that baseline's, from its start to the last byte read, and same_start_ms is its median time.
// Beside them, a tab run timed whole (the view built and shown, the site started, the output, the
// site stopped and the view closed) against each baseline timed whole (to the child's exit):
// throughput_ratio and throughput_ratio_same_start.
void BM_SmallOutputIntoLogsTabAgainstBareLoop(benchmark::State& state) {
    LogsFixture fixture(state.range(0), SiteKind(state.range(1)));
    const bool rails = fixture.kind == SiteKind::Rails;
    const QString rehashScript = HomePaths::current().binDir() + QStringLiteral("/velmora-rehash");
    runIntoLogsTab(fixture, false); // the first run warms fonts and memory (and installs the scripts)
    bench::Interleaved timing;
    std::vector<double> outputRatios, outputSameStart, outputMs, rehashMs, bareRehashMs;
    for (auto _ : state) {
        double outputSeconds = 0;
        qint64 bareWindow = 0, sameStartWindow = 0;
        const qint64 rehashedBefore = fixture.rehashNanoseconds;
        const auto logsTab = [&] {
            const LogsRun run = runIntoLogsTab(fixture, false);
            outputSeconds = run.seconds;
            return run.ok;
        };
        const auto bareLoop = [&] {
            return velmora::bench::bareReadLoop(fixture.generator, &bareWindow) >= fixture.bytes;
        };
        const auto sameStart = [&] {
            qint64 rehashNs = 0;
            bool rehashed = true;
            if (rails) {
                QElapsedTimer rehashClock;
                rehashClock.start();
                rehashed = bareRehash(rehashScript);
                rehashNs = rehashClock.nsecsElapsed();
                bareRehashMs.push_back(double(rehashNs) / 1e6);
            }
            qint64 readWindow = 0;
            const bool read =
                velmora::bench::bareReadLoop(fixture.generator, &readWindow,
                                             velmora::bench::Launch::ThroughShell) >= fixture.bytes;
            sameStartWindow = rehashNs + readWindow;
            return rehashed && read;
        };
        if (!timing.round(logsTab, bareLoop, sameStart)) {
            state.SkipWithError("a run failed");
            break;
        }
        outputMs.push_back(outputSeconds * 1e3);
        rehashMs.push_back(double(fixture.rehashNanoseconds - rehashedBefore) / 1e6);
        outputRatios.push_back(outputSeconds * 1e9 / double(bareWindow));
        outputSameStart.push_back(outputSeconds * 1e9 / double(sameStartWindow));
    }
    timing.report(state, "logs_tab", "bare_loop", "same_start");
    reportThroughput(state, "ratio", "throughput_ratio");
    reportThroughput(state, "ratio_same_start", "throughput_ratio_same_start");
    if (!outputRatios.empty()) {
        state.counters["output_ms"] = bench::Interleaved::median(outputMs);
        state.counters["rehash_ms"] = bench::Interleaved::median(rehashMs);
        bench::Interleaved::reportRange(state, "output_ratio", outputRatios);
        bench::Interleaved::reportRange(state, "output_throughput", inverted(outputRatios));
        bench::Interleaved::reportRange(state, "output_throughput_same_start", inverted(outputSameStart));
    }
    if (!bareRehashMs.empty())
        state.counters["same_start_rehash_ms"] = bench::Interleaved::median(bareRehashMs);
}
BENCHMARK(BM_SmallOutputIntoLogsTabAgainstBareLoop)
    ->ArgNames({"MB", "node"})
    ->Args({2, int(SiteKind::Rails)})
    ->Args({2, int(SiteKind::Node)})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11);

// One frame of a flooded Logs tab on the main thread: a batch of whole-read entries joins the full
// list, the oldest leave, and the pane repaints. 1 is a repaint alone, 200 about one frame's worth
// at 400 MB/s, 1000 a burst that replaces the whole list.
void BM_LogsTabFrame(benchmark::State& state) {
    const QString esc(QChar(0x1b));
    const QString line = esc + QStringLiteral("[1m") + esc +
                         QStringLiteral("[36mProduct Load (0.4ms)") + esc +
                         QStringLiteral("[0m  SELECT \"products\".* FROM \"products\" WHERE id = 42\n") +
                         QStringLiteral("Started GET \"/products/42\" for 127.0.0.1 at 2026-12-17 01:02:03\n");
    const QString chunk = line.repeated(32 * 1024 / line.size()).trimmed();
    ProjectSite site(QStringLiteral("shop"), QDir::tempPath());
    LogStreamTable streams;
    sites::views::SiteLogsView view(site, streams);
    view.resize(1100, 700);
    view.show();
    const auto batch = [&](qsizetype count) {
        QList<LogEntry> entries;
        for (qsizetype i = 0; i < count; ++i)
            entries.append(LogEntry::make(QStringLiteral("web"), chunk, LogLevel::Info));
        return entries;
    };
    view.model()->append(batch(sites::views::LogListModel::defaultCapacity));
    QCoreApplication::processEvents();
    const qsizetype perFrame = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        QList<LogEntry> entries = batch(perFrame);
        state.ResumeTiming();
        view.model()->append(entries);
        QCoreApplication::processEvents(); // the queued scroll to the newest line
        view.list()->viewport()->repaint();
    }
}
BENCHMARK(BM_LogsTabFrame)->Arg(1)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

// Baseline: the child's own speed, writing into /dev/null.
void BM_ChildIntoDevNull(benchmark::State& state) {
    QTemporaryDir dir;
    const QString generator = writeGenerator(dir);
    for (auto _ : state) {
        if (!runGenerator(generator, [](QProcess& p) { p.setStandardOutputFile(QProcess::nullDevice()); })) {
            state.SkipWithError("the generator failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_ChildIntoDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Baseline: a bare QProcess read loop on the main thread that throws the bytes away.
void BM_BareQProcessReadLoop(benchmark::State& state) {
    QTemporaryDir dir;
    const QString generator = writeGenerator(dir);
    for (auto _ : state) {
        MainThreadProbe probe;
        const qint64 received = velmora::bench::bareReadLoop(generator);
        if (received < kBytes) {
            state.SkipWithError("incomplete output");
            break;
        }
        state.counters["main_stall_max_ms"] = probe.maxStallMs();
        state.counters["main_busy_max_ms"] = probe.maxBusyMs();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_BareQProcessReadLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return velmora::bench::runWidgetBenchmarks(argc, argv, [] { return 0; });
}
