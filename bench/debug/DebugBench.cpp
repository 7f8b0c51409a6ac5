#include "debug/DebugManager.h"
#include "debug/DebugConsoleModel.h"
#include "debug/views/DebugSessionTabs.h"
#include "debug/views/DebugSessionView.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "platform/ChildProcess.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "process/PortManager.h"
#include "process/ProcessManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <csignal>
#include <poll.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::debug;

namespace {

// A debugger stand-in: answers each command line at once; "dump" answers with 10 MB of lines and
// an end marker.
const char* const kDebugger = R"py(import sys
line = b"  app/models/order.rb:42:in `total' " * 3 + b"\n"
block = (line * (1000000 // len(line) + 1))[:1000000]
print("ready", flush=True)
while True:
    command = sys.stdin.readline()
    if not command:
        break
    command = command.strip()
    if command == "dump":
        for _ in range(10):
            sys.stdout.buffer.write(block)
        sys.stdout.buffer.write(b"\nEND-OF-DUMP\n")
        sys.stdout.flush()
    else:
        print("=> " + command, flush=True)
)py";

QString writeScript(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("debugger.py"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(kDebugger);
    return path;
}

// Runs the event loop until the condition holds.
void spinUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    while (!done())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

// A site started for debugging through the process manager, its session on screen.
struct DebugRig {
    QTemporaryDir home;
    QTemporaryDir project;
    PortManager ports{3970, 3979};
    LogStreamTable streams;
    NoMailSettings mail;
    NotificationCenter notifications;
    DebugManager debugger{notifications};
    ProcessManager processes{ProcessManager::Services{ports, streams, mail, debugger, {}}};
    RuntimeEnvironment ruby{QStringLiteral("Bench Ruby"), RuntimeType::Ruby, QStringLiteral("3.3.0")};
    std::unique_ptr<ProjectSite> site;
    std::unique_ptr<views::DebugSessionView> view;

    bool start() {
        QFile procfile(project.filePath(QStringLiteral("Procfile")));
        procfile.open(QIODevice::WriteOnly);
        procfile.write("web: /usr/bin/python3 " + writeScript(project).toUtf8() + "\n");
        procfile.close();
        site = std::make_unique<ProjectSite>(QStringLiteral("Bench"), project.path());
        site->setProjectTypeRawValue(QStringLiteral("rails"));
        site->addEnvironment(&ruby);
        debugger.setDebugInput(site->id(), true);
        if (!processes.start(site->snapshot(home.filePath(QStringLiteral(".velmora")))).ok())
            return false;
        spinUntil([&] { return debugger.activeSessions().size() == 1; });
        const SessionPtr session = debugger.activeSessions().first();
        spinUntil([&] { return !session->currentContext().isEmpty(); });
        view = std::make_unique<views::DebugSessionView>(debugger, session);
        view->resize(900, 600);
        view->show();
        // One exchange first, so that fonts and the first console entry are in place, as they are
        // in a running application.
        type(QStringLiteral("warm-up"));
        spinUntil([&] { return lastResponseEndsWith(QStringLiteral("=> warm-up\n")); });
        return true;
    }
    const SessionPtr& session() const { return view->session(); }
    bool lastResponseEndsWith(const QString& text) const {
        const auto& history = session()->commandHistory();
        return !history.isEmpty() && history.last().response.value_or(QString()).endsWith(text);
    }
    // Types the command into the session screen and sends it as Return does.
    void type(const QString& command) {
        view->commandField()->setText(command);
        view->sendCommand();
    }
    ~DebugRig() {
        view.reset();
        if (site)
            processes.stop(site->snapshot(home.filePath(QStringLiteral(".velmora"))));
    }
};

// Typed command to the child's answer shown in the console.
void BM_ConsoleRoundTrip(benchmark::State& state) {
    DebugRig rig;
    if (!rig.start()) {
        state.SkipWithError("start failed");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        const QString command = QStringLiteral("ping%1").arg(++n);
        rig.type(command);
        const DebugConsoleModel* console = rig.view->console()->model();
        spinUntil([&] {
            const QModelIndex last = console->index(console->rowCount() - 1);
            return last.data(DebugConsoleModel::CommandRole).toString() == command &&
                   last.data(DebugConsoleModel::ShownResponseRole).toString().endsWith(QStringLiteral("=> ") + command);
        });
    }
}
// A fresh session (a console of up to 20 entries) and a long one (up to 300).
BENCHMARK(BM_ConsoleRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_ConsoleRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(300);

// The child's own time: the same exchange over bare pipes, with nothing of ours between.
void BM_ChildRoundTripBarePipes(benchmark::State& state) {
    QTemporaryDir dir;
    SpawnOptions options{QStringLiteral("/usr/bin/python3"), {writeScript(dir)}, currentEnvironment(), dir.path(),
                         true, true, true};
    auto spawned = spawnChild(options);
    if (!spawned) {
        state.SkipWithError("spawn failed");
        return;
    }
    SpawnedChild child = spawned.value();
    auto readLine = [&] {
        QByteArray line;
        char c = 0;
        while (::read(child.stdoutFd, &c, 1) == 1 && c != '\n')
            line.append(c);
        return line;
    };
    readLine(); // "ready"
    int n = 0;
    for (auto _ : state) {
        const QByteArray command = "ping" + QByteArray::number(++n) + "\n";
        (void)!::write(child.stdinFd, command.constData(), size_t(command.size()));
        benchmark::DoNotOptimize(readLine());
    }
    signalChild(child.pid, SIGKILL, true);
    child.closeAll();
}
BENCHMARK(BM_ChildRoundTripBarePipes)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(300);

// 10 MB of debugger output into the shown console: the longest time the main thread was kept
// from its event loop (gaps between ticks of a 1 ms timer).
void BM_TenMegabytesOfDebugOutput(benchmark::State& state) {
    DebugRig rig;
    if (!rig.start()) {
        state.SkipWithError("start failed");
        return;
    }
    qint64 longest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] { longest = std::max(longest, clock.restart()); });
        clock.start();
        tick.start();
        const qsizetype before = rig.session()->commandHistory().size();
        rig.type(QStringLiteral("dump"));
        spinUntil([&] {
            return rig.session()->commandHistory().size() == before + 1 &&
                   rig.lastResponseEndsWith(QStringLiteral("END-OF-DUMP\n"));
        });
        longest = std::max(longest, clock.restart());
    }
    state.counters["main_stall_max_ms"] = double(longest);
    state.SetBytesProcessed(state.iterations() * 10'000'000);
}
BENCHMARK(BM_TenMegabytesOfDebugOutput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SystemLog::setEcho(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
