#include "models/ModelContext.h"
#include "platform/MemorySecureStore.h"
#include "platform/SystemLog.h"
#include "process/PortManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {
// A store file with 1,000 sites and 100 environments, each site on two environments.
struct Fixture {
    QTemporaryDir dir;
    QString path;

    Fixture() {
        qputenv("HOME", dir.path().toUtf8());
        SecureStore::setShared(std::make_shared<MemorySecureStore>());
        SystemLog::setEcho(false);
        path = dir.filePath(QStringLiteral("velmora.store"));
        auto store = std::move(ModelStore::open(path)).value();
        ModelContext& ctx = store->mainContext();
        QList<RuntimeEnvironment*> environments;
        for (int i = 0; i < 100; ++i) {
            auto* e = new RuntimeEnvironment(QStringLiteral("Env %1").arg(i),
                                             i % 2 ? RuntimeType::NodeJs : RuntimeType::Ruby,
                                             QStringLiteral("3.%1.0").arg(i));
            ctx.insert(e);
            environments.append(e);
        }
        for (int i = 0; i < 1000; ++i) {
            auto* s =
                new ProjectSite(QStringLiteral("Site %1").arg(i), QStringLiteral("/code/site%1").arg(i));
            s->setEnvironments({environments[(2 * i) % 100], environments[(2 * i + 1) % 100]});
            s->setAliases({QStringLiteral("api.site%1.test").arg(i)});
            ctx.insert(s);
            PortManager::shared().releasePort(s->httpPort());
        }
        if (!ctx.save().ok())
            std::abort();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}
} // namespace

static void BM_LoadStore(benchmark::State& state) {
    const QString path = fixture().path;
    for (auto _ : state) {
        auto store = ModelStore::open(path);
        benchmark::DoNotOptimize(store.value()->mainContext().fetch<ProjectSite>().size());
    }
}
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond);

static void BM_SaveOneChangedSite(benchmark::State& state) {
    auto store = std::move(ModelStore::open(fixture().path)).value();
    ModelContext& ctx = store->mainContext();
    ProjectSite* site = ctx.fetch<ProjectSite>()[500];
    int n = 0;
    for (auto _ : state) {
        site->setName(QStringLiteral("Renamed %1").arg(++n));
        if (!ctx.save().ok())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveOneChangedSite)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
