// A Hatchbox domains reply just under the reply cap (about 4 MB), answered by a loopback server
// on its own thread, read through the integration (the JSON parsed on its worker) and, interleaved
// in the same iteration, the same request read by a bare QNetworkAccessManager with the JSON
// parsed on the main thread, as the integration used to. The longest main-thread stall (and the
// longest CPU slice within one) of each, and their ratio.
#include "../sites/BenchSupport.h"

#include "deploy/HatchboxDeploymentIntegration.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/UserDefaults.h"
#include "settings/SettingKey.h"
#include "sites/git/GitCommandRunner.h"
#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace velmora;
using namespace velmora::deploy;

namespace {

const QString kDomains = QStringLiteral("/api/v1/accounts/acc/apps/app/domains");

QByteArray domainsReply(qsizetype bytes) {
    QByteArray body = R"({"domains":[)";
    for (int i = 0; body.size() < bytes - 100; ++i)
        body += (i ? "," : "") + QStringLiteral(R"({"id":"d%1","name":"shop-%1.example.test"})").arg(i).toUtf8();
    return body + "]}";
}

void BM_LargeHatchboxReplyOnTheMainThread(benchmark::State& state) {
    QTemporaryDir home;
    test::LoopbackHttpServer server;
    const QByteArray body = domainsReply(HatchboxCredentialCheck::kMaxReplyBytes - 4096);
    server.route("GET", kDomains, test::HttpResponse::json(body));
    UserDefaults defaults(home.filePath(QStringLiteral("defaults.ini")));
    settings::writeSetting(defaults, keys::hatchboxApiBaseUrl, server.url(QStringLiteral("/api")).toString());
    QNetworkAccessManager network;
    ProcessCommandExecutor executor;
    sites::GitCommandRunner git(executor);
    HatchboxDeploymentIntegration hatchbox(network, defaults, git);
    QObject receiver;
    double ours = 0, ourBusy = 0, bare = 0, bareBusy = 0;
    qsizetype domains = 0;
    for (auto _ : state) {
        {
            QEventLoop loop;
            bench::MainThreadProbe probe;
            hatchbox.getDomains(QStringLiteral("acc"), QStringLiteral("app"), QStringLiteral("token"), &receiver,
                                [&](Result<QList<HatchboxDomain>, DeploymentError> listed) {
                                    domains = listed ? listed.value().size() : -1;
                                    loop.quit();
                                });
            loop.exec();
            ours = std::max(ours, probe.maxStallMs());
            ourBusy = std::max(ourBusy, probe.maxBusyMs());
        }
        {
            QEventLoop loop;
            bench::MainThreadProbe probe;
            QNetworkReply* reply = network.get(QNetworkRequest(server.url(kDomains)));
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
                const QJsonDocument parsed = QJsonDocument::fromJson(reply->readAll());
                benchmark::DoNotOptimize(parsed.object().size());
                reply->deleteLater();
                loop.quit();
            });
            loop.exec();
            bare = std::max(bare, probe.maxStallMs());
            bareBusy = std::max(bareBusy, probe.maxBusyMs());
        }
    }
    state.counters["reply_mb"] = double(body.size()) / 1e6;
    state.counters["domains"] = double(domains);
    state.counters["stall_max_ms"] = ours;
    state.counters["busy_max_ms"] = ourBusy;
    state.counters["baseline_stall_max_ms"] = bare;
    state.counters["baseline_busy_max_ms"] = bareBusy;
    state.counters["stall_ratio"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_LargeHatchboxReplyOnTheMainThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SystemLog::setEcho(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
