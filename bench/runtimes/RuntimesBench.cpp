// The version catalogue under a long served list, and the installation queue's progress while a
// tool writes 50 MB of build output.
#include "models/ModelStore.h"
#include "platform/MemorySecureStore.h"
#include "process/PortManager.h"
#include "models/ModelContext.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "runtimes/ApiEndpoint.h"
#include "runtimes/InstallationManager.h"
#include "runtimes/RubyBinaryManager.h"
#include "runtimes/RuntimeSettings.h"
#include "runtimes/RuntimeVersionService.h"
#include "runtimes/SystemDependencyChecker.h"
#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <future>

using namespace velmora;
using namespace velmora::runtimes;

namespace {

// Each leading number covers 400 versions, 20 middle numbers times 20 last ones, so no version
// repeats and the row count can be checked against the count asked for. For example, 427 gives 3 -
// 1, 21 % 20 and 427 % 20, which is "2.1.7".
QByteArray catalogueReply(int count) {
    QJsonArray versions;
    for (int i = 0; i < count; ++i)
        versions.append(QStringLiteral("%1.%2.%3").arg(3 - i / 400).arg((i / 20) % 20).arg(i % 20));
    QJsonObject o{{QStringLiteral("runtime"), QStringLiteral("ruby")},
                  {QStringLiteral("versions"), versions},
                  {QStringLiteral("default_version"), QStringLiteral("3.3.0")},
                  {QStringLiteral("latest_stable"), QStringLiteral("3.4.4")}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The second field of statm is the resident size in pages, taken here as 4096 bytes each: 25,600
// pages give 100. A missing field or an unreadable file gives 0.
double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toDouble() * 4096 / (1024 * 1024);
}

// The longest gap between two ticks of a 1 ms timer on the main thread while it lives.
class StallWatch {
public:
    // Must be made on a thread that turns an event loop, or the timer never fires. The first gap
    // counts from construction, as m_last starts at 0. A gap is recorded by the tick that ends it:
    // ticks at 12 and 90 ms give 78, and a stall still going on when maxGap() is read is not in it
    // yet.
    StallWatch() {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.elapsed();
            m_maxGap = std::max(m_maxGap, now - m_last);
            m_last = now;
        });
        m_timer.start(1);
    }
    qint64 maxGap() const { return m_maxGap; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_maxGap = 0;
};

// Sleeps between events, as the application's event loop does: a main thread that spins is a
// busy thread to the scheduler, which lets it wait longer under load.
void runUntil(const std::function<bool()>& done) {
    // The condition is looked at again only after an event has woken the loop. Whatever makes it
    // true must therefore come with an event on this thread, or something else, such as a running
    // timer, must keep waking it.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Fetched from the loopback server, decoded, published, cached and merged into catalogue rows.
void BM_CatalogueFetchParseMerge2000(benchmark::State& state) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")));
    test::LoopbackHttpServer server;
    server.route("GET", QStringLiteral("/api/v1/runtimes/ruby"),
                 test::HttpResponse::json(catalogueReply(2000)));
    // Set before the endpoint and the service are built on these settings, so that requests go to
    // the loopback server, under the same prefix as the route above.
    defaults.set(keys::apiBaseUrl.key, server.url(QStringLiteral("/api/v1")).toString());
    ApiEndpoint api(defaults);
    RuntimeVersionService catalogue(api, defaults);
    ProcessCommandExecutor executor;
    SystemDependencyChecker checker(executor);
    RubyBinaryManager::Config config;
    config.installRoot = [&] { return dir.filePath(QStringLiteral("root")); };
    RubyBinaryManager ruby(executor, checker, &catalogue, config);
    for (auto _ : state) {
        bool done = false;
        catalogue.fetchVersions(QStringLiteral("ruby"), true, [&] { done = true; });
        runUntil([&] { return done; });
        QList<RubyBinary> rows;
        for (const QString& v : catalogue.getRubyVersions())
            rows.append(ruby.availableBinary(v, {}));
        benchmark::DoNotOptimize(rows);
        // The served versions are all distinct, so any other count means that the rows do not
        // stand for the whole list and the time would be for different work.
        if (rows.size() != 2000)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_CatalogueFetchParseMerge2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: decoding the same reply alone, without the network or the rows.
void BM_CatalogueDecodeOnly2000(benchmark::State& state) {
    // Built once outside the loop, so that only decoding is timed.
    const QByteArray reply = catalogueReply(2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(RuntimeVersionsResponse::decode(reply));
}
BENCHMARK(BM_CatalogueDecodeOnly2000)->Unit(benchmark::kMillisecond);

// A tool that writes 50 MB of compiler-like output through the queue's reader into the task.
void BM_QueueProgressUnder50MBOutput(benchmark::State& state) {
    QTemporaryDir dir;
    MemorySecureStore secureStore;
    PortManager ports;
    auto opened = ModelStore::open(dir.filePath(QStringLiteral("velmora.store")), secureStore, ports);
    auto store = std::move(opened).value();
    ProcessCommandExecutor executor;
    const QString log = dir.filePath(QStringLiteral("tool.log"));
    InstallationQueue::Steps steps;
    // Takes the place of the real Ruby installation. It is the one step filled in, which is enough
    // because only a Ruby environment is queued below.
    steps.installRuby = [&](const QString&, const ProgressCallback& progress) -> Result<void, InstallError> {
        FollowedRun run;
        // head ends the endless output after 50 * 1024 * 1024 bytes. Without pipefail, bash
        // returns the status of head, the last command, so yes being cut off by the closed pipe
        // does not count as a failure.
        run.command = {
            QStringLiteral("/bin/bash"), QStringLiteral("-c"),
            QStringLiteral("yes 'compiling vm.c: gcc -O3 -fno-fast-math -ggdb3 -Wall -c vm.c -o vm.o' | "
                           "head -c 52428800")};
        run.logPath = log;
        // Only the first 4096 bytes of a chunk are converted and searched, which bounds the cost
        // however large the chunk is; a shorter one is taken whole. The cut cannot split a
        // character, as the output is plain ASCII.
        run.onOutput = [&](const QByteArray& chunk) {
            if (const auto message = RubyBinaryManager::statusMessage(QString::fromUtf8(chunk.left(4096))))
                progress(*message, 0.75);
        };
        const auto outcome = runFollowed(executor, run);
        return outcome.exitStatus == 0
                   ? Result<void, InstallError>()
                   : Result<void, InstallError>::failure({{}, 1, QStringLiteral("tool failed"), {}});
    };
    InstallationManager manager(steps, [](const RuntimeEnvironment& e) {
        EnvironmentSnapshot s;
        s.id = e.id();
        s.version = e.version();
        return s;
    });
    SystemLog::setEcho(false);
    // Taken after the set-up, so the growth covers the installations alone. It is compared with
    // the size after the last pass, so memory freed in between does not show.
    const double before = residentMegabytes();
    qint64 worstStall = 0;
    for (auto _ : state) {
        auto* env =
            new RuntimeEnvironment(QStringLiteral("Ruby"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
        store->mainContext().insert(env);
        bool idle = false;
        // Connected before the start, so the signal cannot be missed. The connection must end with
        // its first signal: the manager outlives the pass, and a connection left over would write
        // to the idle flag of a finished one.
        QObject::connect(
            &manager, &InstallationManager::queueIdle, &manager, [&] { idle = true; },
            Qt::SingleShotConnection);
        StallWatch watch;
        (void)manager.startInstallation(*env, store->mainContext());
        runUntil([&] { return idle; });
        // The worst pass is kept, not the mean, since one long freeze is what a user would notice.
        worstStall = std::max(worstStall, watch.maxGap());
    }
    state.counters["main_stall_max_ms"] = double(worstStall);
    state.counters["rss_growth_mb"] = residentMegabytes() - before;
    state.SetBytesProcessed(int64_t(state.iterations()) * 52428800);
}
// Real time is used because the work is mostly done outside the main thread, whose CPU time would
// leave it out.
BENCHMARK(BM_QueueProgressUnder50MBOutput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Baseline: the same 50 MB written to a file with nobody reading it, run from a worker while the
// main thread turns its event loop, for the main-thread stall the machine causes on its own.
void BM_ToolOutputToFileOnly(benchmark::State& state) {
    QTemporaryDir dir;
    ProcessCommandExecutor executor;
    qint64 worstStall = 0;
    for (auto _ : state) {
        ExecutionConfig config;
        config.captureOutput = false;
        StallWatch watch;
        // execute() holds its thread until the command ends, so it runs on a worker. The explicit
        // async policy matters: a deferred call would never report ready and the loop below would
        // not end. The future's destructor waits for the worker, which uses config by reference.
        auto run = std::async(std::launch::async, [&] {
            // The path follows the script as an argument, which bash hands over as $0; quoted
            // there, it may contain spaces.
            return executor.execute(
                {QStringLiteral("/bin/bash"), QStringLiteral("-c"),
                 QStringLiteral("yes 'compiling vm.c: gcc -O3 -fno-fast-math -ggdb3 -Wall -c vm.c -o vm.o' "
                                "| head -c 52428800 > \"$0\""),
                 dir.filePath(QStringLiteral("out.log"))},
                config);
        });
        // A finished future sends no event to this thread. The 1 ms timer of the watch wakes the
        // loop, so the future is polled about every millisecond.
        runUntil([&] { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        worstStall = std::max(worstStall, watch.maxGap());
    }
    state.counters["main_stall_max_ms"] = double(worstStall);
}
BENCHMARK(BM_ToolOutputToFileOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Timers and event processing need the application object, so it is made before any benchmark
    // runs and outlives them all.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
