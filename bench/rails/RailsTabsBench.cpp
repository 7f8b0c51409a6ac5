// The Rails tools tabs on large outputs, each beside the command alone in the same run:
// - the routes of a 2,000-route application parsed into the table the tab keeps;
// - the Routes tab from the command's exit to its rows painted (the whole load less the command);
// - a command writing 10 MB of routes while the main thread is watched for stalls.
// The command is a `bundle` stand-in first on PATH that prints a prepared table, so the figures
// measure the tab, not Rails.
#include "../sites/BenchSupport.h"

#include "models/ProjectSite.h"
#include "rails/RailsCommand.h"
#include "rails/RoutesListing.h"
#include "rails/views/ListingModel.h"
#include "rails/views/SiteRoutesView.h"

#include <QDir>
#include <QTableView>

using namespace velmora;
using namespace velmora::rails;

namespace {

struct World {
    QTemporaryDir dir;
    QString project() const { return dir.filePath(QStringLiteral("project")); }
    QString table(int routes) const { return dir.filePath(QStringLiteral("routes-%1.txt").arg(routes)); }
};
World* g_world = nullptr;

QByteArray routesTable(int count) {
    QByteArray text =
        "                   Prefix Verb   URI Pattern                                Controller#Action\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // A hundred controllers, as a large application has.
        const QByteArray controller = "resources_" + QByteArray::number(i % 100);
        text += "   resource_" + n + " GET    /resources_" + n + "/:id(.:format)   " + controller + "#show\n";
        text += "                PATCH  /resources_" + n + "/:id(.:format)   " + controller +
                "#update {:id=>/\\d+/}\n";
    }
    return text;
}

void writeTable(int pairs) {
    QFile file(g_world->table(pairs));
    file.open(QIODevice::WriteOnly);
    file.write(routesTable(pairs));
}

void useTable(int pairs) {
    const QString bin = g_world->dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    QFile stub(bin + QStringLiteral("/bundle"));
    stub.open(QIODevice::WriteOnly);
    stub.write("#!/bin/sh\nexec cat '" + g_world->table(pairs).toUtf8() + "'\n");
    stub.close();
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    static const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + path);
}

template <typename Condition> void settle(Condition done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_Parse2000Routes(benchmark::State& state) {
    const QString output = QString::fromUtf8(routesTable(1000));
    SystemLog::setEcho(false);
    qsizetype routes = 0;
    for (auto _ : state)
        routes = parseRailsRoutesTable(output).size();
    state.counters["routes"] = double(routes);
}

void BM_Command2000Routes(benchmark::State& state) {
    useTable(1000);
    for (auto _ : state) {
        const auto ran = runRailsCommand({QStringLiteral("bundle"), QStringLiteral("exec"),
                                          QStringLiteral("rails"), QStringLiteral("routes")},
                                         {g_world->project(), std::nullopt, std::nullopt});
        benchmark::DoNotOptimize(ran.ok());
    }
}

// The whole load of the tab, from "Refresh" to the rows painted; less BM_Command2000Routes it is
// the tab's own time.
void loadRoutesTab(benchmark::State& state, int pairs) {
    useTable(pairs);
    ProjectSite site(QStringLiteral("bench"), g_world->project());
    views::SiteRoutesView view(site, {});
    view.resize(1000, 700);
    view.show();
    settle([&] { return !view.isLoading(); });
    double stall = 0;
    double busy = 0;
    for (auto _ : state) {
        bench::MainThreadProbe probe;
        view.load();
        settle([&] { return !view.isLoading(); });
        view.table()->viewport()->repaint();
        stall = std::max(stall, probe.maxStallMs());
        busy = std::max(busy, probe.maxBusyMs());
    }
    state.counters["rows_shown"] = view.model()->rowCount();
    state.counters["routes"] = view.totalRouteCount();
    state.counters["main_stall_max_ms"] = stall;
    // The main thread's own CPU time within the longest gap: tells work from waiting for a
    // processor on a busy machine.
    state.counters["main_busy_max_ms"] = busy;
}

void BM_RoutesTab2000Routes(benchmark::State& state) {
    loadRoutesTab(state, 1000);
}

// About 10 MB of routes.
void BM_RoutesTab10MB(benchmark::State& state) {
    loadRoutesTab(state, 70000);
}

// One search typed into the Routes tab holding about 10 MB of routes: the filter runs on the main
// thread over every route.
void BM_RoutesSearch10MB(benchmark::State& state) {
    useTable(70000);
    ProjectSite site(QStringLiteral("bench"), g_world->project());
    views::SiteRoutesView view(site, {});
    view.resize(1000, 700);
    view.show();
    settle([&] { return !view.isLoading(); });
    int term = 0;
    for (auto _ : state) {
        view.setSearchText(QStringLiteral("resources_%1/").arg(++term % 100));
        view.table()->viewport()->repaint();
    }
    state.counters["rows_matching"] = double(view.matchingRows().size());
}

BENCHMARK(BM_Parse2000Routes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_Command2000Routes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_RoutesTab2000Routes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_RoutesTab10MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RoutesSearch10MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    return velmora::bench::runWidgetBenchmarks(argc, argv, [] {
        auto world = std::make_shared<World>();
        QDir().mkpath(world->project());
        g_world = world.get();
        writeTable(1000);
        writeTable(70000);
        return world;
    });
}
