#include "DeployBenchSupport.h"

#include "deploy/DeploymentManager.h"
#include "deploy/StreamingRun.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "sites/git/GitCommandRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <deque>
#include <ctime>
#include <unistd.h>

using namespace velmora;
using namespace velmora::deploy;

namespace {

constexpr qint64 kBytes = 100'000'000;

// 100 MB of deploy output of a typical line length, in 1 MB blocks, then nothing more.
const char* const kGenerator = R"py(import sys
line = b"  INFO [a1b2c3d4] Running docker container ls --all --filter name=^shop-web-production$ on 192.0.2.10\n"
block = (line * (1000000 // len(line) + 1))[:1000000]
for _ in range(100):
    sys.stdout.buffer.write(block)
)py";

const QByteArray kFakeBundle = "#!/bin/sh\nexec /usr/bin/python3 \"$BENCH_GENERATOR\"\n";

QString headOf(const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(::sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

double g_startMegabytes = 0;

// CPU time the calling thread has used: a gap between two timer ticks in which the main thread
// itself worked long is a stall of ours; a long wall-clock gap with little work in it is the
// machine's scheduler giving the core to another process.
double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The longest gap between two ticks of a 1 ms timer on the main thread (wall clock, and the main
// thread's own CPU time in it), and the peak resident memory above the program's start.
class MainThreadWatch {
public:
    MainThreadWatch() {
        m_peak = residentMegabytes();
        m_clock.start();
        m_lastCpu = threadCpuMs();
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 gap = m_clock.restart();
            m_maxGap = std::max(m_maxGap, gap);
            m_over += gap > 16 ? 1 : 0;
            const double cpu = threadCpuMs();
            m_maxBusy = std::max(m_maxBusy, cpu - m_lastCpu);
            m_lastCpu = cpu;
            if (++m_ticks % 50 == 0)
                m_peak = std::max(m_peak, residentMegabytes());
        });
        m_timer.start();
    }
    void report(benchmark::State& state) const {
        // The worst of all iterations.
        auto worst = [&state](const char* name, double value) {
            state.counters[name] = std::max(state.counters[name].value, value);
        };
        worst("main_stall_max_ms", double(m_maxGap));
        worst("main_busy_max_ms", m_maxBusy);
        worst("main_stalls_over_16ms", double(m_over));
        worst("rss_peak_growth_MB", m_peak - g_startMegabytes);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_maxGap = 0;
    qint64 m_over = 0;
    double m_maxBusy = 0;
    double m_lastCpu = 0;
    qint64 m_ticks = 0;
    double m_peak = 0;
};

// A home with a fake `bundle` that prints the 100 MB, and a project repository to deploy.
struct Fixture {
    QTemporaryDir home;
    QString project = home.filePath(QStringLiteral("shop"));
    QString generator = home.filePath(QStringLiteral("generate.py"));

    Fixture() {
        qputenv("HOME", home.path().toUtf8());
        bench::writeBenchFile(generator, kGenerator);
        bench::writeBenchFile(home.filePath(QStringLiteral(".velmora/bin/bundle")), kFakeBundle, true);
        bench::writeBenchFile(project + QStringLiteral("/README"), "shop\n");
        bench::writeBenchFile(project + QStringLiteral("/.kamal/secrets"), "# none\n");
        bench::benchGit(project, {QStringLiteral("init"), QStringLiteral("-q")});
        bench::benchGit(project, {QStringLiteral("add"), QStringLiteral(".")});
        bench::benchGit(project, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("init")});
    }
};

// The whole road: the manager starts a Kamal deploy, the output streams through the worker into the
// deployment's live log on the main thread, where a view would keep its newest 1000 lines.
void BM_KamalDeployIntoDeploymentLog(benchmark::State& state) {
    Fixture fixture;
    ProcessCommandExecutor executor;
    sites::GitCommandRunner git(executor);
    QNetworkAccessManager network;
    UserDefaults defaults(fixture.home.filePath(QStringLiteral("defaults.ini")));
    DeploymentManager::Options options;
    options.processEnvironment = currentEnvironment();
    options.processEnvironment->insert(QStringLiteral("BENCH_GENERATOR"), fixture.generator);
    DeploymentManager manager(network, defaults, git, HomePaths(fixture.home.path()), options);
    const GitCommit commit(headOf(fixture.project), QStringLiteral("init"), QStringLiteral("Bench"),
                           QDateTime::currentDateTimeUtc());
    const GitRepository repository(fixture.project, QStringLiteral("shop"), std::nullopt, QStringLiteral("main"),
                                   std::nullopt, true);
    const DeploymentTarget target{QUuid::createUuid(), QStringLiteral("Kamal (Shop)"), DeploymentType{QStringLiteral("kamal")},
                                  {{QStringLiteral("has_setup"), QStringLiteral("true")}}};
    for (auto _ : state) {
        std::deque<QString> kept;
        qint64 received = 0;
        QEventLoop loop;
        QObject context;
        QObject::connect(&manager, &DeploymentManager::deploymentLogAppended, &context,
                         [&](const QUuid&, const QStringList& lines) {
                             for (const QString& line : lines) {
                                 received += line.size() + 1;
                                 kept.push_back(line);
                                 if (kept.size() > 1000)
                                     kept.pop_front();
                             }
                         });
        bool succeeded = false;
        MainThreadWatch watch;
        manager.deploy(target, commit, repository, &context, [&](Result<DeploymentRecord, DeploymentError> done) {
            succeeded = done.ok() && done.value().status == DeploymentStatus::Success;
            loop.quit();
        });
        loop.exec();
        watch.report(state);
        state.counters["chars_shown"] = double(received);
        if (!succeeded) {
            state.SkipWithError("deploy failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_KamalDeployIntoDeploymentLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The streaming runner alone on the calling thread, every line counted and dropped.
void BM_StreamingRunLinesOnly(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        qint64 lines = 0;
        SpawnOptions options;
        options.program = QStringLiteral("/usr/bin/python3");
        options.arguments = {fixture.generator};
        options.environment = currentEnvironment();
        const auto ran = runStreaming(options, [&lines](QString) { ++lines; });
        if (!ran || ran.value().exitCode != 0) {
            state.SkipWithError("run failed");
            break;
        }
        state.counters["lines"] = double(lines);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_StreamingRunLinesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Baseline: the same output read as bytes by a bare QProcess on the main thread's event loop.
void BM_BareQProcessPipeRead(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        QProcess process;
        qint64 received = 0;
        QEventLoop loop;
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                         [&] { received += process.readAllStandardOutput().size(); });
        QObject::connect(&process, &QProcess::finished, &loop, [&] {
            received += process.readAllStandardOutput().size();
            loop.quit();
        });
        MainThreadWatch watch;
        process.start(QStringLiteral("/usr/bin/python3"), {fixture.generator});
        loop.exec();
        watch.report(state);
        state.counters["bytes_received"] = double(received);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_BareQProcessPipeRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Baseline of the machine's own scheduling noise: the main thread does nothing but the watch's
// timer for as long as the deploy benchmark runs.
void BM_IdleMainLoop(benchmark::State& state) {
    for (auto _ : state) {
        QEventLoop loop;
        MainThreadWatch watch;
        QTimer::singleShot(1500, &loop, &QEventLoop::quit);
        loop.exec();
        watch.report(state);
    }
}
BENCHMARK(BM_IdleMainLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
