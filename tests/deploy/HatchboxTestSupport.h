/*
 * Gives the Hatchbox tests a fixture whose settings point at a loopback server, and helpers that
 * turn callbacks into values a test can wait for. A test sets its routes, calls the integration
 * directly or through deploy(), then reads the result, the recorded requests and the captured log.
 * The order of the fixture's members matters: project and git are built from home, and hatchbox,
 * which is given references to members above it, is declared last and so destroyed first.
 */
#pragma once

#include "KamalTestSupport.h"

#include "deploy/HatchboxDeploymentIntegration.h"
#include "platform/SystemLog.h"
#include "settings/SettingKey.h"
#include "sites/git/GitCommandRunner.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace velmora;
using namespace velmora::deploy;
using test::HttpRequest;
using test::HttpResponse;

// A Hatchbox integration against a loopback server that stands in for both of the service's
// addresses, with a project repository to deploy from and every log line captured.
namespace hatchbox_test {

inline const QString kDeployToken = QStringLiteral("dtok-SECRET-1");
inline const QString kBearer = QStringLiteral("btok-SECRET-2");
inline const QString kAppPath = QStringLiteral("/apps/app 1/activities/act-1");
// Written with a plain space, although the request carries it encoded: routes and recorded paths
// are compared in decoded form.
inline const QString kApiApp = QStringLiteral("/api/v1/accounts/acc/apps/app 1");

inline QString line(const char* text) {
    return QString::fromUtf8(text);
}

template <typename T> struct Outcome {
    std::optional<Result<T, DeploymentError>> value;
    // The callback keeps a pointer to this object, so an Outcome must not be moved or destroyed
    // while its call is still open.
    HatchboxDeploymentIntegration::Done<T> done() {
        return [this](Result<T, DeploymentError> r) { value.emplace(std::move(r)); };
    }
    bool wait() { return test::waitUntil([this] { return value.has_value(); }); }
};

class HatchboxTest : public ::testing::Test {
protected:
    test::TempHome home;
    test::KamalProject project{home};
    test::LoopbackHttpServer server;
    QNetworkAccessManager network;
    sites::GitCommandRunner git{home.executor()};
    QObject receiver;
    LogCapture log;
    std::unique_ptr<HatchboxDeploymentIntegration> hatchbox;

    void SetUp() override {
        QString base = server.url(QStringLiteral("/")).toString();
        // The trailing slash is cut off so that adding /api does not give a double one.
        base.chop(1);
        settings::writeSetting(home.defaults(), keys::hatchboxAppBaseUrl, base);
        settings::writeSetting(home.defaults(), keys::hatchboxApiBaseUrl, QString(base + QStringLiteral("/api")));
        // 5 ms between polls, 5 polls at most, and 2000 ms of waiting for an answer.
        make({std::chrono::milliseconds(5), 5, 2000});
    }
    // Replaces the integration; the addresses in the settings stay as they are.
    void make(HatchboxDeploymentIntegration::Options options) {
        hatchbox = std::make_unique<HatchboxDeploymentIntegration>(network, home.defaults(), git, options);
    }
    DeploymentTarget target(QString bearer = kBearer) const {
        return DeploymentTarget{QUuid::createUuid(), line("Hatchbox (Shop)"), DeploymentType{line("hatchbox")},
                                {{line("app_id"), line("app 1")}, {line("account_id"), line("acc")},
                                 {line("deploy_token"), kDeployToken}, {line("bearer_token"), bearer}}};
    }
    DeploymentRecord record() const {
        return DeploymentRecord::make(target(), project.previousCommit(), project.repository());
    }
    // Answers the activity with the given statuses in turn, the last one from then on.
    void activity(QList<QByteArray> replies) {
        auto count = std::make_shared<std::atomic<int>>(0);
        server.route("GET", kAppPath, [replies, count](const HttpRequest&) {
            // fetch_add returns the count before this request. With four replies, requests one to
            // four get indexes 0 to 3 and a fifth gets 3 again. The list must not be empty, as the
            // index would then be -1.
            const int i = std::min<int>(count->fetch_add(1), int(replies.size()) - 1);
            return HttpResponse::json(replies[i]);
        });
    }
    DeploymentResult deploy() {
        Outcome<DeploymentResult> outcome;
        hatchbox->deploy(record(), &receiver, {}, outcome.done());
        EXPECT_TRUE(outcome.wait());
        EXPECT_TRUE(outcome.value && *outcome.value);
        // A missing or failed outcome is already recorded as a test failure above; the default
        // result lets the caller go on without reading an empty value.
        return outcome.value && *outcome.value ? outcome.value->value() : DeploymentResult{};
    }
    QList<HttpRequest> requestsTo(const QString& path) const {
        QList<HttpRequest> found;
        for (const HttpRequest& r : server.requests())
            if (r.path == path)
                found.append(r);
        return found;
    }
    void expectNoTokenAnywhere(const DeploymentResult& result) {
        for (const QString& token : {kDeployToken, kBearer}) {
            EXPECT_FALSE(log.containsPart(token)) << log.lines().join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(result.logs.join(QLatin1Char('\n')).contains(token));
            EXPECT_FALSE(result.error.value_or(QString()).contains(token));
        }
    }
};

} // namespace hatchbox_test

using namespace hatchbox_test;
