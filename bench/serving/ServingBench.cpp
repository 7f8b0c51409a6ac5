// Configuration generation and reload against Caddy's own /load of the same configuration, both as
// Caddyfile text and as the JSON `caddy adapt` makes of it, and updates of a large hosts file. The
// configuration changes on every round (one site's port moves back and forth): Caddy skips the
// reload of a configuration equal to the one it runs. Every other site is served over HTTPS with
// certificate files of its own, as the application makes them; the reload and Caddy's JSON load run
// interleaved, round by round, and the ratio of each pair is reported.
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

#include <algorithm>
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

    // One certificate and key, copied for every secure domain (Caddy reads each file on every load).
    QByteArray certificate;
    QByteArray key;
    void writeCertificates(const QString& domain) {
        if (certificate.isEmpty()) {
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                           QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=bench.test"),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-keyout"),
                           dir.filePath(QStringLiteral("bench.key")), QStringLiteral("-out"),
                           dir.filePath(QStringLiteral("bench.crt"))});
            if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
                std::abort();
            certificate = readAll(dir.filePath(QStringLiteral("bench.crt")));
            key = readAll(dir.filePath(QStringLiteral("bench.key")));
        }
        QDir().mkpath(paths.sslDir);
        writeAll(paths.sslDir + QLatin1Char('/') + domain + QStringLiteral(".crt"), certificate);
        writeAll(paths.sslDir + QLatin1Char('/') + domain + QStringLiteral(".key"), key);
    }
    static QByteArray readAll(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        return file.readAll();
    }
    static void writeAll(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }

    // Adds plain sites up to `count` (each addition reloads), then makes every other one secure, so
    // the next reload serves them over HTTPS.
    void grow(int count) {
        const int from = sites;
        growPlain(count);
        for (int i = from; i < count; i += 2) {
            ProjectSite* site = all[i];
            writeCertificates(site->domain());
            for (const QString& alias : site->aliases())
                writeCertificates(alias);
            site->setHasSSL(true);
        }
    }
    QList<ProjectSite*> all;
    void growPlain(int count) {
        for (; sites < count; ++sites) {
            auto* site = new ProjectSite(QStringLiteral("Site %1").arg(sites),
                                         QStringLiteral("/code/site%1").arg(sites),
                                         QStringLiteral("site%1.test").arg(sites), {}, &owner);
            site->setAliases({QStringLiteral("api.site%1.test").arg(sites)});
            site->setHttpPort(3000 + sites % 1000);
            site->setStatus(SiteStatus::Running);
            manager->addSite(site);
            all.append(site);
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

// Posts a body to Caddy's own /load from a worker while the main thread runs its event loop, as the
// manager does: the main thread drains Caddy's log pipes, and a Caddy with a full pipe answers nothing.
bool load(const CaddyFixture& f, const QByteArray& body, const QByteArray& contentType) {
    const CaddyAdminClient admin(f.paths.adminSocket);
    auto posted = std::async(std::launch::async, [&] { return admin.load(body, contentType); });
    pump([&] { return posted.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return posted.get().ok();
}

// The manager's whole path (the Caddyfile built from the site records and written, and the same
// configuration loaded by Caddy) against Caddy's own /load of the JSON `caddy adapt` makes of the
// same text, interleaved round by round with the order alternating. Reports the median of each,
// the median ratio and its range; Caddy's /load of the text itself is reported beside them.
void BM_ReloadAgainstJsonLoad(benchmark::State& state) {
    CaddyFixture& f = caddy();
    f.grow(static_cast<int>(state.range(0)));
    const CaddyFixture::Variants variants = f.variants();
    const auto reload = [&](int round) {
        f.change(round);
        std::optional<CaddyOutcome> outcome;
        f.manager->reloadConfiguration([&](const CaddyOutcome& o) { outcome = o; });
        return pump([&] { return outcome.has_value(); }) && *outcome;
    };
    const auto timed = [](const std::function<bool()>& work) {
        QElapsedTimer clock;
        clock.start();
        const bool ok = work();
        return ok ? clock.nsecsElapsed() / 1e6 : -1.0;
    };
    // Each step loads the variant other than the one running, so Caddy never skips a load.
    int running = 1;
    const auto ourStep = [&] {
        running = 1 - running;
        return reload(running);
    };
    const auto jsonStep = [&] {
        running = 1 - running;
        return load(f, variants.json[running], "application/json");
    };
    const auto textStep = [&] {
        running = 1 - running;
        return load(f, variants.text[running], "text/caddyfile");
    };
    if (!ourStep() || !jsonStep()) // warm-up: the first load of the secure sites
        state.SkipWithError("warm-up failed");
    std::vector<double> ours, json, text, ratio;
    int round = 0;
    for (auto _ : state) {
        double a = 0;
        double b = 0;
        if (round++ % 2 == 0) {
            a = timed(ourStep);
            b = timed(jsonStep);
        } else {
            b = timed(jsonStep);
            a = timed(ourStep);
        }
        const double t = timed(textStep);
        if (a < 0 || b < 0 || t < 0)
            state.SkipWithError("load failed");
        ours.push_back(a);
        json.push_back(b);
        text.push_back(t);
        ratio.push_back(a / b);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["reload_ms"] = median(ours);
    state.counters["json_load_ms"] = median(json);
    state.counters["text_load_ms"] = median(text);
    state.counters["ratio"] = median(ratio);
    state.counters["ratio_min"] = ratio.empty() ? 0 : *std::min_element(ratio.begin(), ratio.end());
    state.counters["ratio_max"] = ratio.empty() ? 0 : *std::max_element(ratio.begin(), ratio.end());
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

// Site counts grow from one group to the next; within a size the reload and its baselines alternate.
BENCHMARK(BM_GenerateOnly)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadAgainstJsonLoad)->Arg(10)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateOnly)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadAgainstJsonLoad)->Arg(100)->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateOnly)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadAgainstJsonLoad)->Arg(1000)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostsFileAddDomain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SystemLog::setEcho(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
