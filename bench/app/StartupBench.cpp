// Time from process start to the first painted main window, with 1,000 sites in the store, against
// a minimal Qt program painting the same kinds of widgets, interleaved in the same run: the order
// turns from round to round, and every run gets a fresh copy of the home folder. Beside wall time
// the counters give each program's CPU time (user and system of all its threads, to its exit) and,
// where valgrind is installed, its instructions (five more rounds under callgrind, which are not
// timed; the first paint ends them as it ends every run). Each measure has both sides' medians and
// the median and range of the rounds' ratios.
#include "models/ModelStore.h"
#include "models/ModelContext.h"
#include "platform/HomePaths.h"
#include "platform/MemorySecureStore.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "process/PortManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;

namespace {

// A home folder whose store holds 1,000 sites in three organizations, onboarding done.
struct Home {
    QTemporaryDir dir;

    Home() {
        qputenv("HOME", dir.path().toUtf8());
        SystemLog::setEcho(false);
        const HomePaths paths(dir.path());
        QDir().mkpath(paths.dataDir());
        MemorySecureStore secureStore;
        PortManager ports;
        auto store = std::move(ModelStore::open(paths.storePath(), secureStore, ports)).value();
        ModelContext& context = store->mainContext();
        QStringList organizations;
        for (const char* name : {"Personal", "Work", "Clients"}) {
            auto* organization = new Organization(QString::fromLatin1(name), QStringLiteral("#007AFF"));
            context.insert(organization);
            organizations << organization->uuidString();
        }
        for (int i = 0; i < 1000; ++i) {
            auto* site = new ProjectSite(QStringLiteral("Site %1").arg(i),
                                         QStringLiteral("/code/site%1").arg(i), std::nullopt,
                                         i % 4 == 3 ? std::nullopt : std::optional(organizations.at(i % 4)));
            context.insert(site);
        }
        if (!context.save())
            qFatal("could not write the benchmark store");
        UserDefaults defaults(paths.settingsFile());
        defaults.set(QStringLiteral("onboardingCompleted"), true);
        defaults.sync();
    }
};

Home& home() {
    static Home instance;
    return instance;
}

// A fresh copy of the prepared home folder, so no run finds what an earlier run left behind.
// The prepared home is the one a person has who has started the application before: it is
// written as above, then the application is started in it once (it makes its mail store and the
// rest of what a first launch makes), before any run that is timed.
struct FreshHome {
    QTemporaryDir dir;
    FreshHome() {
        const QDir from(home().dir.path());
        QDirIterator it(from.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = dir.filePath(from.relativeFilePath(source));
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (!QFile::copy(source, target))
                qFatal("could not copy the benchmark home");
        }
    }
};

// One run of a program to its first paint: the milliseconds from starting it to its "painted" line
// (written at its first paint; -1 when it failed) and its peak resident memory in megabytes, which
// for a program that quits after its first paint is its memory after start. The exit is waited for
// but not timed. posix_spawn and wait4 rather than QProcess, so the child's resource use is read.
struct Run {
    double milliseconds = -1;
    double megabytes = 0;
    double cpuMilliseconds = 0; // user and system time to the exit
    double instructions = 0;    // counted by callgrind when `countWith` names its output file
};

Run runInHome(const char* program, const QString& homeFolder, const QString& countWith = {}) {
    const QByteArray homeVariable = "HOME=" + homeFolder.toUtf8();
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "HOME=", 5) != 0 && std::strncmp(*entry, "QT_QPA_PLATFORM=", 16) != 0)
            environment.push_back(*entry);
    environment.push_back(const_cast<char*>(homeVariable.constData()));
    environment.push_back(const_cast<char*>("QT_QPA_PLATFORM=offscreen"));
    environment.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray countFile = "--callgrind-out-file=" + countWith.toUtf8();
    std::vector<char*> arguments;
    if (!countWith.isEmpty())
        for (const char* word : {"/usr/bin/valgrind", "--tool=callgrind", "-q", countFile.constData()})
            arguments.push_back(const_cast<char*>(word));
    arguments.push_back(const_cast<char*>(program));
    arguments.push_back(const_cast<char*>("--quit-after-first-paint"));
    arguments.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, arguments.front(), &actions, nullptr, arguments.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    Run run;
    std::string output;
    char buffer[256];
    ssize_t n = 0;
    while (spawned == 0 && output.find("painted\n") == std::string::npos &&
           (n = ::read(out[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, std::size_t(n));
    if (output.find("painted\n") != std::string::npos)
        run.milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    run.megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    run.cpuMilliseconds = ms(usage.ru_utime) + ms(usage.ru_stime);
    if (!countWith.isEmpty()) {
        QFile counted(countWith);
        if (counted.open(QIODevice::ReadOnly))
            for (const QByteArray& line : counted.readAll().split('\n'))
                if (line.startsWith("summary:") || line.startsWith("totals:"))
                    run.instructions = line.split(' ').value(1).toDouble();
    }
    return run;
}

// A run in a fresh copy of the prepared home folder.
Run runToFirstPaint(const char* program, const QString& countWith = {}) {
    const FreshHome fresh;
    return runInHome(program, fresh.dir.path(), countWith);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The medians of both sides ("baseline_cpu_ms", "velmora_cpu_ms") and the median and range of the
// round-by-round ratios ("cpu_ratio", "cpu_ratio_min", "cpu_ratio_max").
void report(benchmark::State& state, const std::string& measure, const std::string& ratio,
            const std::vector<double>& baseline, const std::vector<double>& velmora) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < baseline.size(); ++i)
        ratios.push_back(velmora[i] / baseline[i]);
    state.counters["baseline_" + measure] = median(baseline);
    state.counters["velmora_" + measure] = median(velmora);
    state.counters[ratio] = median(ratios);
    state.counters[ratio + "_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters[ratio + "_max"] = *std::max_element(ratios.begin(), ratios.end());
}

// Each round starts both programs, the order turning from round to round, so a change in the
// machine's load hits both alike; the counters are the medians, and the median and range of the
// rounds' ratios.
void BM_StartupAgainstBaseline(benchmark::State& state) {
    static const bool launchedOnce = runInHome(VELMORA_APP_BINARY, home().dir.path()).milliseconds >= 0;
    if (!launchedOnce) {
        state.SkipWithError("the application did not start in the prepared home");
        return;
    }
    std::vector<double> velmora, baseline, velmoraMemory, baselineMemory, velmoraCpu, baselineCpu;
    int round = 0;
    for (auto _ : state) {
        Run base;
        Run app;
        if (round++ % 2 == 0) {
            base = runToFirstPaint(VELMORA_BASELINE_BINARY);
            app = runToFirstPaint(VELMORA_APP_BINARY);
        } else {
            app = runToFirstPaint(VELMORA_APP_BINARY);
            base = runToFirstPaint(VELMORA_BASELINE_BINARY);
        }
        if (base.milliseconds < 0 || app.milliseconds < 0) {
            state.SkipWithError("a program did not paint and quit");
            return;
        }
        baseline.push_back(base.milliseconds);
        velmora.push_back(app.milliseconds);
        baselineMemory.push_back(base.megabytes);
        velmoraMemory.push_back(app.megabytes);
        baselineCpu.push_back(base.cpuMilliseconds);
        velmoraCpu.push_back(app.cpuMilliseconds);
    }
    report(state, "ms", "ratio", baseline, velmora);
    report(state, "cpu_ms", "cpu_ratio", baselineCpu, velmoraCpu);
    state.counters["baseline_mb"] = median(baselineMemory);
    state.counters["velmora_mb"] = median(velmoraMemory);
    state.counters["memory_ratio"] = median(velmoraMemory) / median(baselineMemory);
    // Instructions, from five more rounds of both under callgrind (when valgrind is installed), the
    // order turning as above.
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/valgrind")))
        return;
    QTemporaryDir counts;
    std::vector<double> velmoraInstructions, baselineInstructions;
    for (int i = 0; i < 5; ++i) {
        const QString file = counts.filePath(QStringLiteral("count-%1").arg(i));
        const bool appFirst = i % 2 == 1;
        if (appFirst)
            velmoraInstructions.push_back(runToFirstPaint(VELMORA_APP_BINARY, file + QStringLiteral("a")).instructions);
        baselineInstructions.push_back(runToFirstPaint(VELMORA_BASELINE_BINARY, file + QStringLiteral("b")).instructions);
        if (!appFirst)
            velmoraInstructions.push_back(runToFirstPaint(VELMORA_APP_BINARY, file + QStringLiteral("a")).instructions);
    }
    if (*std::min_element(baselineInstructions.begin(), baselineInstructions.end()) > 0)
        report(state, "instructions", "instructions_ratio", baselineInstructions, velmoraInstructions);
}

} // namespace

BENCHMARK(BM_StartupAgainstBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// "--prepare-home" writes the home folder, prints its path and keeps it, for profiling one start by
// hand (HOME=<path> QT_QPA_PLATFORM=offscreen velmora --quit-after-first-paint).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--prepare-home") == 0) {
        home().dir.setAutoRemove(false);
        std::printf("%s\n", qPrintable(home().dir.path()));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
