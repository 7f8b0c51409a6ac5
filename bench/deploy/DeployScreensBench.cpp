// A Kamal deploy started from the site's Deployment tab, its 20 MB of output streaming into the
// tab's live log while the main thread is watched for stalls; beside it the same output read by a
// bare QProcess on the main thread's event loop. And the details sheet of a deployment with a long
// log, opened beside a plain list of the same lines.
#include "../sites/BenchSupport.h"
#include "DeployBenchSupport.h"

#include "deploy/DeploymentManager.h"
#include "deploy/views/DeployScreenServices.h"
#include "deploy/views/DeploymentDetailsSheet.h"
#include "deploy/views/DeploymentView.h"
#include "deploy/views/LogLinesView.h"
#include "models/ProjectSite.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/UserDefaults.h"
#include "sites/git/GitCommandRunner.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QListView>
#include <QProcess>
#include <QStringListModel>

#include <algorithm>
#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::deploy;

namespace {

constexpr qint64 kBytes = 20'000'000;

const char* const kGenerator = R"py(import sys
line = b"  INFO [a1b2c3d4] Running docker container ls --all --filter name=^shop-web-production$ on 192.0.2.10\n"
block = (line * (1000000 // len(line) + 1))[:1000000]
for _ in range(20):
    sys.stdout.buffer.write(block)
)py";

// Only the deploy prints; status and the rest answer nothing.
const QByteArray kFakeBundle =
    "#!/bin/sh\nif [ \"$3\" = deploy ]; then exec /usr/bin/python3 \"$BENCH_GENERATOR\"; fi\nexit 0\n";

void settle(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct World {
    QTemporaryDir home;
    QString project = home.filePath(QStringLiteral("shop"));
    QString generator = home.filePath(QStringLiteral("generate.py"));

    World() {
        bench::writeBenchFile(generator, kGenerator);
        bench::writeBenchFile(home.filePath(QStringLiteral(".velmora/bin/bundle")), kFakeBundle, true);
        bench::writeBenchFile(project + QStringLiteral("/README"), "shop\n");
        bench::benchGit(project, {QStringLiteral("init"), QStringLiteral("-q")});
        bench::benchGit(project, {QStringLiteral("add"), QStringLiteral(".")});
        bench::benchGit(project, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                                  QStringLiteral("init")});
    }
};
World* g_world = nullptr;

void BM_DeployIntoTheTabsLiveLog(benchmark::State& state) {
    ProcessCommandExecutor executor;
    sites::GitCommandRunner runner(executor);
    QNetworkAccessManager network;
    UserDefaults defaults(g_world->home.filePath(QStringLiteral("defaults.ini")));
    DeploymentManager::Options options;
    options.processEnvironment = currentEnvironment();
    options.processEnvironment->insert(QStringLiteral("BENCH_GENERATOR"), g_world->generator);
    DeploymentManager manager(network, defaults, runner, HomePaths(g_world->home.path()), options);
    const views::DeployScreenServices services{manager, runner, {}, {}, {}};
    ProjectSite site(QStringLiteral("Shop"), g_world->project);
    site.setDeploymentType(QStringLiteral("kamal"));
    site.setKamalEnabled(true);
    double stall = 0;
    double busy = 0;
    int lines = 0;
    for (auto _ : state) {
        views::DeploymentView view(site, services);
        view.resize(1200, 800);
        view.show();
        settle([&] { return !view.isLoadingRepository() && view.selectedTarget().has_value(); });
        bench::MainThreadProbe probe;
        view.deploy(DeploymentRecord::make(*view.selectedTarget(), *view.repository()->lastCommit(),
                                           view.repository()));
        settle([&] { return !view.isDeploying(); });
        stall = std::max(stall, probe.maxStallMs());
        busy = std::max(busy, probe.maxBusyMs());
        lines = view.liveLog()->model()->rowCount();
    }
    state.counters["main_stall_max_ms"] = stall;
    state.counters["main_busy_max_ms"] = busy;
    state.counters["lines_shown"] = lines;
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_BareQProcessPipeRead(benchmark::State& state) {
    double stall = 0;
    for (auto _ : state) {
        QProcess process;
        QEventLoop loop;
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                         [&] { benchmark::DoNotOptimize(process.readAllStandardOutput()); });
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        bench::MainThreadProbe probe;
        process.start(QStringLiteral("/usr/bin/python3"), {g_world->generator});
        loop.exec();
        stall = std::max(stall, probe.maxStallMs());
    }
    state.counters["main_stall_max_ms"] = stall;
    state.SetBytesProcessed(state.iterations() * kBytes);
}

// The main thread watched from just before a window is made until it has been shown, painted and
// has done whatever it left for later: the longest single stall, and the CPU time of the busiest one.
struct OpenStall {
    double stallMs = 0;
    double busyMs = 0;
};

template <typename Open> OpenStall stallOfOpening(Open open) {
    bench::MainThreadProbe probe;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5) // the probe ticking before the window is made
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    auto opened = open();
    clock.restart();
    while (clock.elapsed() < 150)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return {probe.maxStallMs(), probe.maxBusyMs()};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A finished deployment whose record holds 200,000 log lines (an old stored history can; 100 beside
// it for the sheet's own cost), opened in its details sheet; interleaved round by round with the
// plain-Qt baseline of the same lines in a uniform QListView over a QStringListModel. Each round
// gives the longest single stall of the main thread while the window opens.
void BM_OpenDetailsOf200kLogLines(benchmark::State& state) {
    ProcessCommandExecutor executor;
    sites::GitCommandRunner runner(executor);
    QNetworkAccessManager network;
    UserDefaults defaults(g_world->home.filePath(QStringLiteral("defaults.ini")));
    DeploymentManager manager(network, defaults, runner, HomePaths(g_world->home.path()));
    const views::DeployScreenServices services{manager, runner, {}, {}, {}};
    QStringList lines;
    for (int i = 0; i < state.range(0); ++i)
        lines.append(QStringLiteral("  INFO [a1b2c3d4] line %1 of the deployment on 192.0.2.10").arg(i));
    DeploymentRecord record = DeploymentRecord::make(
        DeploymentTarget{QUuid::createUuid(), QStringLiteral("Kamal (Shop)"), DeploymentType{QStringLiteral("kamal")}, {}},
        GitCommit(QString(40, QLatin1Char('a')), QStringLiteral("init"), QStringLiteral("Bench"),
                  QDateTime::currentDateTimeUtc()),
        std::nullopt);
    record.status = DeploymentStatus::Success;
    record.completedAt = record.startedAt.addSecs(90);
    record.result = DeploymentResult{true, lines, std::nullopt, 90, std::nullopt};
    std::vector<double> ours, bare, oursBusy, bareBusy;
    for (auto _ : state) {
        const OpenStall sheet = stallOfOpening([&] {
            auto opened = std::make_unique<views::DeploymentDetailsSheet>(record, services);
            opened->show();
            return opened;
        });
        ours.push_back(sheet.stallMs);
        oursBusy.push_back(sheet.busyMs);
        const OpenStall plain = stallOfOpening([&] {
            struct Plain {
                QStringListModel model;
                QListView view;
            };
            auto opened = std::make_unique<Plain>();
            opened->model.setStringList(lines);
            opened->view.setUniformItemSizes(true);
            opened->view.setModel(&opened->model);
            opened->view.resize(600, 200);
            opened->view.show();
            return opened;
        });
        bare.push_back(plain.stallMs);
        bareBusy.push_back(plain.busyMs);
    }
    const auto [oursMin, oursMax] = std::minmax_element(ours.begin(), ours.end());
    const auto [bareMin, bareMax] = std::minmax_element(bare.begin(), bare.end());
    state.counters["stall_median_ms"] = median(ours);
    state.counters["stall_min_ms"] = *oursMin;
    state.counters["stall_max_ms"] = *oursMax;
    // The first open of the process also pays for what any first window does (fontconfig reading
    // its configuration and the font list, the first use of a font); the later ones are what an
    // open costs in an application that has drawn text before.
    state.counters["stall_first_ms"] = ours.front();
    state.counters["busy_first_ms"] = oursBusy.front();
    state.counters["stall_max_after_first_ms"] =
        ours.size() > 1 ? *std::max_element(ours.begin() + 1, ours.end()) : ours.front();
    state.counters["busy_median_ms"] = median(oursBusy);
    state.counters["baseline_stall_median_ms"] = median(bare);
    state.counters["baseline_stall_min_ms"] = *bareMin;
    state.counters["baseline_stall_max_ms"] = *bareMax;
    state.counters["baseline_busy_median_ms"] = median(bareBusy);
    state.counters["ratio"] = median(bare) > 0 ? median(ours) / median(bare) : 0;
}

BENCHMARK(BM_OpenDetailsOf200kLogLines)->Arg(200000)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_DeployIntoTheTabsLiveLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BareQProcessPipeRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return velmora::bench::runWidgetBenchmarks(argc, argv, [] {
        auto world = std::make_shared<World>();
        g_world = world.get();
        return world;
    });
}
