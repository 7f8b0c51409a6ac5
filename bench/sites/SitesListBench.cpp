// The sites list with 1,000 sites read from a real store file: how long one press of the run-state
// filter takes, from the press until the list has been painted again. The list is the real
// SitesView (offscreen platform); the model alone is timed too, to tell regrouping from painting.
#include "BenchSupport.h"

#include "models/AppState.h"
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/Organization.h"
#include "models/ProjectSite.h"
#include "models/SiteProcessController.h"
#include "models/SiteRunner.h"
#include "platform/HomePaths.h"
#include "platform/MemorySecureStore.h"
#include "platform/SystemLog.h"
#include "process/LogStream.h"
#include "process/PortManager.h"
#include "sites/views/SiteListModel.h"
#include "sites/views/SitesView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velmora;
using namespace velmora::sites::views;

namespace {

class IdleController : public SiteProcessController {
public:
    Result<void, QString> startSite(const SiteSnapshot&) override { return {}; }
    Result<void, QString> startSite(const SiteSnapshot&, const ProjectProcess&) override { return {}; }
    void stopSite(const SiteSnapshot&) override {}
};

// A store file holding 1,000 sites in four organizations and no organization, one in three
// running, opened afresh as the application opens it.
struct SitesFixture {
    QTemporaryDir home;
    MemorySecureStore secureStore;
    PortManager ports;
    std::unique_ptr<ModelStore> store;
    AppState appState;
    IdleController controller;
    SiteRunner runner{controller, std::chrono::milliseconds(0)};
    LogStreamTable streams;

    SitesFixture() {
        const HomePaths paths(home.path());
        QDir().mkpath(paths.dataDir());
        {
            auto writer = openStore(paths.storePath());
            ModelContext& context = writer->mainContext();
            QStringList organizations;
            for (const char* name : {"Personal", "Work", "Clients", "Open Source"}) {
                auto* organization = new Organization(QString::fromLatin1(name), QStringLiteral("#007AFF"));
                context.insert(organization);
                organizations << organization->uuidString();
            }
            for (int i = 0; i < 1000; ++i) {
                auto* site =
                    new ProjectSite(QStringLiteral("site-%1").arg(i, 4, 10, QLatin1Char('0')),
                                    home.filePath(QStringLiteral("code/site%1").arg(i)), std::nullopt,
                                    i % 5 == 4 ? std::nullopt : std::optional(organizations.at(i % 5)));
                site->setStatus(i % 3 == 0 ? SiteStatus::Running : SiteStatus::Stopped);
                context.insert(site);
            }
            if (!context.save())
                qFatal("could not write the benchmark store");
        }
        store = openStore(paths.storePath());
    }

    std::unique_ptr<ModelStore> openStore(const QString& path) {
        auto opened = ModelStore::open(path, secureStore, ports);
        if (!opened.ok())
            qFatal("could not open the benchmark store");
        return std::move(opened).value();
    }
    SiteScreenServices services() { return {store->mainContext(), appState, runner, streams, {}}; }
};

// Made in main, after the application object and gone before it.
SitesFixture* g_fixture = nullptr;

SitesFixture& fixture() {
    return *g_fixture;
}

QPushButton* segment(SitesView& view, SiteTab tab) {
    for (QPushButton* button : view.findChildren<QPushButton*>())
        if (button->isCheckable() && button->text() == rawValue(tab))
            return button;
    qFatal("no filter segment");
    return nullptr;
}

// One press of the next filter segment (All, Running, Stopped, in turn) on the shown list, until
// the list has been painted again.
void BM_SitesViewFilterPress(benchmark::State& state) {
    SitesView view(fixture().services());
    view.resize(1000, 800);
    view.show();
    QCoreApplication::processEvents();
    const QList<SiteTab> order{SiteTab::Running, SiteTab::Stopped, SiteTab::All};
    qsizetype next = 0;
    double worst = 0, worstCpu = 0;
    for (auto _ : state) {
        QPushButton* button = segment(view, order.at(next++ % order.size()));
        QElapsedTimer clock;
        clock.start();
        const qint64 cpu = velmora::bench::threadCpuNanoseconds();
        button->click();
        QCoreApplication::processEvents(); // the layout work the change posted
        view.repaint();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        worst = std::max(worst, seconds * 1e3);
        worstCpu = std::max(worstCpu, double(velmora::bench::threadCpuNanoseconds() - cpu) / 1e6);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst;
    state.counters["worst_cpu_ms"] = worstCpu; // the main thread's own work, without waiting for a processor
    state.counters["rows"] = double(view.model()->rowCount());
}
BENCHMARK(BM_SitesViewFilterPress)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

// The model's part of the same press: regrouping 1,000 sites under the next filter.
void BM_SiteListModelSetFilter(benchmark::State& state) {
    SiteListModel model(fixture().store->mainContext());
    const QList<SiteTab> order{SiteTab::Running, SiteTab::Stopped, SiteTab::All};
    qsizetype next = 0;
    for (auto _ : state)
        model.setFilter(order.at(next++ % order.size()));
    state.counters["rows"] = double(model.rowCount());
}
BENCHMARK(BM_SiteListModelSetFilter)->Unit(benchmark::kMillisecond)->Iterations(60);

// Baseline: a bare QListView over a plain string model of the same number of rows, replaced whole
// and painted, the least any list screen can do for a press.
void BM_BareListViewReset(benchmark::State& state) {
    QStringList names;
    for (int i = 0; i < 1000; ++i)
        names << QStringLiteral("site-%1").arg(i, 4, 10, QLatin1Char('0'));
    QStringListModel model;
    QListView list;
    list.setModel(&model);
    list.resize(1000, 800);
    list.show();
    QCoreApplication::processEvents();
    qsizetype next = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const int keep = int(next++ % 3 == 2 ? names.size() : names.size() / (2 + next % 3));
        model.setStringList(names.mid(0, keep));
        QCoreApplication::processEvents();
        list.repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_BareListViewReset)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

} // namespace

int main(int argc, char** argv) {
    return velmora::bench::runWidgetBenchmarks(argc, argv, [] {
        auto sites = std::make_unique<SitesFixture>();
        g_fixture = sites.get();
        return sites;
    });
}
