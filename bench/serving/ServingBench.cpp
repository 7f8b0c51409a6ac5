// Configuration generation and reload against Caddy's own /load of the same configuration, both as
// Caddyfile text and as the JSON `caddy adapt` makes of it, and updates of a large hosts file. The
// configuration changes on every round (one site's port moves back and forth): Caddy skips the
// reload of a configuration equal to the one it runs.
#include "models/ProjectSite.h"
#include "platform/PrivilegedRunner.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "serving/CaddyAdminClient.h"
#include "serving/CaddyManager.h"
#include "serving/HostsFileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <future>

using namespace velmora;
using namespace velmora::serving;

namespace {

int freePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool pump(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// One running Caddy for the whole program, on free ports inside a temporary home.
struct CaddyFixture {
    QTemporaryDir dir;
    ServingPaths paths;
    std::unique_ptr<PrivilegedRunner> runner;
    std::unique_ptr<HostsFileManager> hosts;
    ProcessCommandExecutor executor;
    std::unique_ptr<CaddyManager> manager;
    QObject owner;
    int sites = 0;
    ProjectSite* first = nullptr; // the site whose port changes from round to round

    CaddyFixture() {
        paths = ServingPaths::forHome(HomePaths(dir.path()),
                                      SystemPaths::inFolder(dir.filePath(QStringLiteral("root"))));
        paths.tempDir = dir.path();
        paths.httpPort = freePort();
        paths.httpsPort = freePort();
        auto options = PrivilegedRunner::Options::forPaths(paths.system);
        options.elevate = false;
        runner = std::make_unique<PrivilegedRunner>(options, executor);
        hosts = std::make_unique<HostsFileManager>(paths.system.hostsFile, *runner);
        manager = std::make_unique<CaddyManager>(paths, ServingSettings{}, executor, *hosts);
        std::optional<CaddyOutcome> started;
        manager->startCaddy([&](const CaddyOutcome& o) { started = o; });
        if (!pump([&] { return started.has_value(); }) || !*started)
            std::abort();
    }

    void grow(int count) {
        for (; sites < count; ++sites) {
            auto* site = new ProjectSite(QStringLiteral("Site %1").arg(sites),
                                         QStringLiteral("/code/site%1").arg(sites),
                                         QStringLiteral("site%1.test").arg(sites), {}, &owner);
            site->setAliases({QStringLiteral("api.site%1.test").arg(sites)});
            site->setHttpPort(3000 + sites % 1000);
            site->setStatus(SiteStatus::Running);
            manager->addSite(site);
            if (!first)
                first = site;
        }
    }

    // Moves the first site between two ports, so every round loads a configuration that differs
    // from the one running.
    void change(int round) { first->setHttpPort(round % 2 == 0 ? 4100 : 4101); }

    // The Caddyfile text and its JSON for both ports, built outside every timing.
    struct Variants {
        QByteArray text[2];
        QByteArray json[2];
    };
    Variants variants() {
        Variants v;
        for (int i = 0; i < 2; ++i) {
            change(i);
            v.text[i] = manager->caddyfileText().toUtf8();
            v.json[i] = adapted(v.text[i]);
        }
        return v;
    }

    QByteArray adapted(const QByteArray& text) {
        const QString path = dir.filePath(QStringLiteral("adapt.caddyfile"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            std::abort();
        file.close();
        QProcess caddy;
        caddy.start(QStringLiteral("caddy"), {QStringLiteral("adapt"), QStringLiteral("--config"), path,
                                              QStringLiteral("--adapter"), QStringLiteral("caddyfile")});
        if (!caddy.waitForFinished(30000) || caddy.exitCode() != 0)
            std::abort();
        return caddy.readAllStandardOutput();
    }
};

CaddyFixture& caddy() {
    static CaddyFixture fixture;
    return fixture;
}

// The manager's whole path: the Caddyfile built from the site records and written, and the same
// configuration as JSON loaded by Caddy.
void BM_GenerateAndReload(benchmark::State& state) {
    CaddyFixture& f = caddy();
    f.grow(static_cast<int>(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        f.change(round++);
        std::optional<CaddyOutcome> outcome;
        f.manager->reloadConfiguration([&](const CaddyOutcome& o) { outcome = o; });
        if (!pump([&] { return outcome.has_value(); }) || !*outcome)
            state.SkipWithError("reload failed");
    }
}

// Posts one of two configurations by turns to Caddy's own /load, from a worker while the main
// thread runs its event loop, as the manager does: the main thread drains Caddy's log pipes, and a
// Caddy with a full pipe answers nothing.
void loadByTurns(benchmark::State& state, const QByteArray (&bodies)[2], const QByteArray& contentType) {
    CaddyFixture& f = caddy();
    const CaddyAdminClient admin(f.paths.adminSocket);
    int round = 0;
    for (auto _ : state) {
        const QByteArray& body = bodies[round++ % 2];
        auto posted = std::async(std::launch::async, [&] { return admin.load(body, contentType); });
        pump([&] { return posted.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        if (!posted.get())
            state.SkipWithError("load failed");
    }
}

// Caddy's own /load of the same Caddyfile text.
void BM_CaddyLoadCaddyfile(benchmark::State& state) {
    CaddyFixture& f = caddy();
    f.grow(static_cast<int>(state.range(0)));
    const CaddyFixture::Variants variants = f.variants();
    loadByTurns(state, variants.text, "text/caddyfile");
}

// Caddy's own /load of the JSON `caddy adapt` makes of the same text.
void BM_CaddyLoadJson(benchmark::State& state) {
    CaddyFixture& f = caddy();
    f.grow(static_cast<int>(state.range(0)));
    const CaddyFixture::Variants variants = f.variants();
    loadByTurns(state, variants.json, "application/json");
}

// The text alone, for the share of generation in the reload.
void BM_GenerateOnly(benchmark::State& state) {
    CaddyFixture& f = caddy();
    f.grow(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.manager->caddyfileText());
}

// A 200,000-line hosts file with the managed block at its end; one domain added per iteration
// (read, rebuild, check and atomic replace).
void BM_HostsFileAddDomain(benchmark::State& state) {
    QTemporaryDir dir;
    const SystemPaths system = SystemPaths::inFolder(dir.path());
    auto options = PrivilegedRunner::Options::forPaths(system);
    options.elevate = false;
    ProcessCommandExecutor executor;
    PrivilegedRunner runner(options, executor);
    QByteArray text;
    text.reserve(200000 * 28);
    for (int i = 0; i < 200000 - 60; ++i)
        text += "10.1." + QByteArray::number(i / 250 % 250) + '.' + QByteArray::number(i % 250) + "\thost" +
                QByteArray::number(i) + ".example\n";
    text += "\n# Velmora.app START\n";
    for (int i = 0; i < 50; ++i)
        text += "127.0.0.1\tsite" + QByteArray::number(i) + ".test\n";
    text += "# Velmora.app END";
    QDir().mkpath(QFileInfo(system.hostsFile).absolutePath());
    QFile file(system.hostsFile);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.close();
    HostsFileManager hosts(system.hostsFile, runner);
    int n = 0;
    for (auto _ : state) {
        const QString domain = QStringLiteral("new%1.test").arg(n++ % 20);
        if (!hosts.addDomain(domain))
            state.SkipWithError("add failed");
    }
    state.counters["lines"] = static_cast<double>(text.count('\n') + 1);
}

} // namespace

// Site counts grow from one group to the next, so each size runs all four side by side.
BENCHMARK(BM_GenerateOnly)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateAndReload)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CaddyLoadCaddyfile)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CaddyLoadJson)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GenerateOnly)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateAndReload)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CaddyLoadCaddyfile)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CaddyLoadJson)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GenerateOnly)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateAndReload)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_CaddyLoadCaddyfile)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_CaddyLoadJson)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_HostsFileAddDomain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SystemLog::setEcho(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
