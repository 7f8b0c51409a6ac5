#include "models/ProjectSite.h"
#include "platform/HomePaths.h"
#include "models/RuntimeEnvironment.h"
#include "platform/MemorySecureStore.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "process/PortManager.h"
#include "process/ProcessManager.h"
#include "process/ShellManager.h"
#include "support/BareReadLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <sys/mman.h>
#include <unistd.h>

using namespace velmora;

namespace {

constexpr qint64 kBytes = 200'000'000;
const QString kEndMarker = QStringLiteral("END-OF-BENCH");

// Writes 200 MB of log lines of a typical length in 1 MB blocks from one process (no pipeline
// between generator and reader to slow it), then one marker line.
const char* const kGenerator = R"py(import sys
line = b"Started GET /assets/application.js for 127.0.0.1 (200 OK in 3ms) " * 2 + b"\n"
block = (line * (1000000 // len(line) + 1))[:1000000]
for _ in range(200):
    sys.stdout.buffer.write(block)
sys.stdout.buffer.write(b"\nEND-OF-BENCH\n")
)py";

QString writeGenerator(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("generate.py"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(kGenerator);
    return path;
}

double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(::sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

// Resident memory before the first run: memory that stays flat ends each run near it.
double g_startMegabytes = 0;

// Watches the main thread while a run lasts: the longest gap between two ticks of a 1 ms timer
// (how long the event loop was kept from its other work) and the peak resident memory above the
// program's start.
class MainThreadWatch {
public:
    MainThreadWatch() {
        m_baseline = g_startMegabytes;
        m_peak = residentMegabytes();
        m_clock.start();
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_maxGap = std::max(m_maxGap, m_clock.restart());
            if (++m_ticks % 50 == 0)
                m_peak = std::max(m_peak, residentMegabytes());
        });
        m_timer.start();
    }
    void report(benchmark::State& state) const {
        state.counters["main_stall_max_ms"] = double(m_maxGap);
        state.counters["rss_peak_growth_MB"] = m_peak - m_baseline;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_maxGap = 0;
    qint64 m_ticks = 0;
    double m_baseline = 0;
    double m_peak = 0;
};

// The output of one site process through the process manager into a subscribed log stream, read
// on the main thread the way the log viewer reads it (the newest 1000 entries kept). The site starts
// as the application starts a Rails site: the Ruby shims are rebuilt before its process.
void BM_ProcessManagerIntoLogStream(benchmark::State& state) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QTemporaryDir project;
    QFile procfile(project.filePath(QStringLiteral("Procfile")));
    procfile.open(QIODevice::WriteOnly);
    procfile.write("worker: /usr/bin/python3 " + writeGenerator(project).toUtf8() + "\n");
    procfile.close();

    PortManager ports(3950, 3959);
    LogStreamTable streams;
    NoMailSettings mail;
    NoDebugSessions debug;
    ProcessCommandExecutor executor;
    ShellManager shell(HomePaths::current(), executor, std::nullopt);
    ProcessManager manager({ports, streams, mail, debug, shell.rubyRehasher()});
    RuntimeEnvironment ruby(QStringLiteral("Bench Ruby"), RuntimeType::Ruby, QStringLiteral("3.3.0"));

    for (auto _ : state) {
        ProjectSite site(QStringLiteral("Bench"), project.path());
        site.setProjectTypeRawValue(QStringLiteral("rails"));
        site.addEnvironment(&ruby);
        auto subscription = manager.logStream(site);
        std::deque<LogEntry> kept;
        qint64 received = 0;
        QEventLoop loop;
        QObject::connect(subscription.get(), &LogSubscription::entriesAvailable, &loop, [&] {
            for (LogEntry& entry : subscription->takeEntries(256)) {
                received += entry.message.size();
                const bool last = entry.message.endsWith(kEndMarker);
                kept.push_back(std::move(entry));
                if (kept.size() > 1000)
                    kept.pop_front();
                if (last)
                    loop.quit();
            }
        });
        MainThreadWatch watch;
        if (!manager.start(site.snapshot(home.filePath(QStringLiteral(".velmora")))).ok()) {
            state.SkipWithError("start failed");
            break;
        }
        loop.exec();
        watch.report(state);
        manager.stop(site.snapshot(home.filePath(QStringLiteral(".velmora"))));
        state.counters["chars_received"] = double(received);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_ProcessManagerIntoLogStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same output read by the bare QProcess read loop the sites' log benchmark uses: the baseline.
void BM_BareQProcessReadLoop(benchmark::State& state) {
    QTemporaryDir dir;
    const QString generator = writeGenerator(dir);
    for (auto _ : state) {
        MainThreadWatch watch;
        const qint64 received = velmora::bench::bareReadLoop(generator);
        if (received < kBytes) {
            state.SkipWithError("incomplete output");
            break;
        }
        watch.report(state);
        state.counters["bytes_received"] = double(received);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_BareQProcessReadLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What writing memory fresh from the system costs on this machine, for reading the two
// benchmarks above side by side: the process manager's run keeps the newest 1000 pieces (about
// 32 MB) the way the log viewer does, and that memory is new to the process on every run, while
// the bare loop keeps nothing. Argument 0: the pages are mapped by their first write; 1: mapped
// ahead in one call, as the log's long pieces are; 2: written again once mapped and written.
void BM_Write32MBOfFreshMemory(benchmark::State& state) {
    constexpr std::size_t kSize = 32 << 20;
    const std::size_t pages = kSize / std::size_t(::sysconf(_SC_PAGESIZE));
    const int variant = int(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        void* block = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            break;
        }
        auto* bytes = static_cast<char*>(block);
        if (variant == 2)
            std::memset(bytes, 1, kSize);
        QElapsedTimer clock;
        clock.start();
#if defined(MADV_POPULATE_WRITE)
        if (variant == 1)
            ::madvise(block, kSize, MADV_POPULATE_WRITE);
#endif
        std::memset(bytes, 'x', kSize);
        benchmark::DoNotOptimize(bytes[kSize - 1]);
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        ::munmap(block, kSize);
    }
    state.SetBytesProcessed(state.iterations() * qint64(kSize));
    state.counters["us_per_page"] = seconds * 1e6 / (double(state.iterations()) * double(pages));
}
BENCHMARK(BM_Write32MBOfFreshMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// 200 MB on standard output and 200 MB on standard error at the same time.
void BM_CommandExecutorBothPipes(benchmark::State& state) {
    ProcessCommandExecutor executor;
    ExecutionConfig config;
    config.logOutput = false;
    const QString script =
        QStringLiteral("yes errline | head -c %1 >&2 & yes outline | head -c %1; wait").arg(kBytes);
    for (auto _ : state) {
        const auto outcome = executor.execute({QStringLiteral("sh"), QStringLiteral("-c"), script}, config);
        if (!outcome.ok() || outcome.value().standardOutput.size() != kBytes ||
            outcome.value().standardError.size() != kBytes) {
            state.SkipWithError("incomplete output");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * 2 * kBytes);
}
BENCHMARK(BM_CommandExecutorBothPipes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SystemLog::setEcho(false);
    g_startMegabytes = residentMegabytes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
