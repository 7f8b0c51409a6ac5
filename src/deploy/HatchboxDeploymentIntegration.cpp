/*
 * Takes a commit from checkout to a finished deployment: git runs on a worker, a webhook POST
 * starts an activity, and status requests follow it until it ends, a request fails or the polls
 * run out. deploy() chains these steps through a shared DeployRun, while waitForDeployment() keeps
 * a shared Wait of its own. Both carry a finished flag, so whichever of success, failure and
 * cancellation comes first settles the result and later arrivals are dropped. The read functions
 * at the top only turn the service's JSON into values and touch no object state.
 */
#include "deploy/HatchboxDeploymentIntegration.h"

#include "deploy/KamalIntegration.h"
#include "platform/MainThread.h"
#include "sites/git/GitCommandRunner.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <map>

namespace velmora::deploy {

namespace {

using Kind = DeploymentError::Kind;

// A missing member, a null and a non-string such as the number 42 all give nullopt, while an empty
// string counts as a value.
std::optional<QString> text(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Why a record cannot be deployed here at all: no repository, or credentials missing.
std::optional<DeploymentError> refusal(const DeploymentRecord& record) {
    // deploy() later dereferences record.repository without testing it again, so this check has to
    // come before that.
    if (!record.repository || record.repository->path().isEmpty())
        return DeploymentError::make(Kind::ConfigurationError, QStringLiteral("Repository path not available"));
    // An absent key and an empty value are refused alike, because value_or() turns the first into
    // the second.
    for (const char* key : {"app_id", "account_id", "deploy_token", "bearer_token"})
        if (configText(record.target.configuration, QString::fromLatin1(key)).value_or(QString()).isEmpty())
            return DeploymentError::make(
                Kind::ConfigurationError,
                QStringLiteral("Missing Hatchbox configuration (app_id, account_id, deploy_token, or bearer_token)"));
    return std::nullopt;
}

// T appears only in the return type, so callers must name it. Kinds such as Cancelled and
// TimeoutError are passed without a message.
template <typename T> Result<T, DeploymentError> failure(Kind kind, const QString& message = {}) {
    return Result<T, DeploymentError>::failure(DeploymentError::make(kind, message));
}

} // namespace

// State of one wait, shared by the status request under way, the poll timer and the cancel call;
// it lives until the last of them lets go.
struct HatchboxDeploymentIntegration::Wait {
    QString appId;
    QString activityId;
    QString bearerToken;
    LineSink onLine;
    Done<HatchboxWaitOutcome> done;
    int attempts = 0;
    bool finished = false;

    void finish(Result<HatchboxWaitOutcome, DeploymentError> result) {
        if (std::exchange(finished, true))
            return;
        // The callback is moved out and the sink emptied before delivery. Under deploy() both hold
        // the run, whose cancelWait holds this Wait, so keeping them would leave a reference cycle
        // that is never freed.
        auto deliver = std::exchange(done, nullptr);
        onLine = nullptr;
        deliver(std::move(result));
    }
    void line(const QString& text) const {
        if (onLine)
            onLine(text);
    }
};

// State of one deploy from the checkout to the result. It holds copies of the record's values,
// since the steps run long after deploy() has returned and the caller's record may be gone.
struct HatchboxDeploymentIntegration::DeployRun {
    int key = 0;
    QString hash;
    QString shortHash;
    QString appId;
    QString deployToken;
    QString bearerToken;
    LineSink onLine;
    Done<DeploymentResult> done;
    DeploymentLog log;
    QElapsedTimer clock;
    // Empty until the webhook has answered and polling has begun.
    Cancel cancelWait;
    bool finished = false;

    // The line is logged whether or not there is a sink, so the result's logs are complete even
    // for a caller that listens to nothing.
    void line(const QString& text) {
        log.append(text);
        if (onLine)
            onLine(text);
    }
};

HatchboxDeploymentIntegration::HatchboxDeploymentIntegration(QNetworkAccessManager& network, UserDefaults& defaults,
                                                             sites::GitCommandRunner& git, Options options,
                                                             QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_git(git)
    , m_options(options)
    , m_http(network, options.requestTimeoutMs, options.requestLimitMs, options.maxReplyBytes)
    , m_check(network, defaults)
    , m_tasks(QStringLiteral("com.velmora.deploy.hatchbox"), TaskOwner::Kind::Concurrent) {}

HatchboxDeploymentIntegration::HatchboxDeploymentIntegration(QNetworkAccessManager& network, UserDefaults& defaults,
                                                             sites::GitCommandRunner& git, QObject* parent)
    : HatchboxDeploymentIntegration(network, defaults, git, Options{}, parent) {}

HatchboxDeploymentIntegration::~HatchboxDeploymentIntegration() = default;

// Takes "id" first, then "activity_id". When neither is a string, an id is made from the clock, so
// that a reply without one still yields a value: at 1700000000123 ms it is
// "webhook-1700000000.123".
QString HatchboxDeploymentIntegration::readActivityId(const QJsonDocument& reply) {
    const QJsonObject object = reply.object();
    if (const auto id = text(object, QStringLiteral("id")))
        return *id;
    if (const auto id = text(object, QStringLiteral("activity_id")))
        return *id;
    const double seconds = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return QStringLiteral("webhook-") + QString::number(seconds, 'g', QLocale::FloatingPointShortest);
}

// Accepts two reply shapes, tried in order: an "activity" object with "status", or a "deployment"
// object with "state". For example, {"deployment":{"state":"completed"}} gives "completed". The
// first object found decides, and if it lacks its status text the answer is "unknown" without a
// look at the other.
HatchboxActivityStatus HatchboxDeploymentIntegration::readActivityStatus(const QJsonDocument& reply) {
    const QJsonObject object = reply.object();
    for (const auto& [member, statusKey] : {std::pair{QStringLiteral("activity"), QStringLiteral("status")},
                                            std::pair{QStringLiteral("deployment"), QStringLiteral("state")}}) {
        if (!object.value(member).isObject())
            continue;
        const QJsonObject inner = object.value(member).toObject();
        return HatchboxActivityStatus{text(inner, statusKey).value_or(QStringLiteral("unknown")),
                                      text(inner, QStringLiteral("url")), text(inner, QStringLiteral("error"))};
    }
    // With neither object the activity counts as running, so pollOnce() keeps asking until its
    // polls are used up instead of failing at once.
    return HatchboxActivityStatus{QStringLiteral("running"), std::nullopt, std::nullopt};
}

// Entries lacking a string id or name are skipped, and a missing "domains" array gives an empty
// list, so the caller can't tell a malformed reply from an app without domains.
QList<HatchboxDomain> HatchboxDeploymentIntegration::readDomains(const QJsonDocument& reply) {
    QList<HatchboxDomain> domains;
    for (const QJsonValue& element : reply.object().value(QStringLiteral("domains")).toArray()) {
        const auto id = text(element.toObject(), QStringLiteral("id"));
        const auto name = text(element.toObject(), QStringLiteral("name"));
        if (id && name)
            domains.append({*id, *name});
    }
    return domains;
}

// toObject() gives an empty object when "app" is missing, so the test of the name covers both a
// missing app and a nameless one. The address and status may be absent.
std::optional<HatchboxAppInfo> HatchboxDeploymentIntegration::readAppInfo(const QJsonDocument& reply) {
    const QJsonObject app = reply.object().value(QStringLiteral("app")).toObject();
    const auto name = text(app, QStringLiteral("name"));
    if (!name)
        return std::nullopt;
    return HatchboxAppInfo{*name, text(app, QStringLiteral("url")), text(app, QStringLiteral("status"))};
}

// The webhook is authorised by the deploy token in its path, not by a header. The token is
// therefore also listed among the request's secrets, which masks it where the address is logged.
void HatchboxDeploymentIntegration::triggerDeployment(const QString& sha, const QString& deployToken,
                                                      QObject* receiver, Done<QString> done) {
    auto deliver = guardedBy(receiver, std::move(done));
    const QString base = settings::readSetting(m_defaults, keys::hatchboxAppBaseUrl);
    // buildUrl() encodes the segments but appends the query as it stands, so the sha is encoded
    // here.
    const auto url = HatchboxHttp::buildUrl(base, {QStringLiteral("webhooks"), QStringLiteral("deployments"), deployToken},
                                            QStringLiteral("sha=") + QString::fromLatin1(QUrl::toPercentEncoding(sha)));
    if (!url) {
        // The error is delivered from the event loop, so the callback doesn't run before this call
        // has returned. Using this as the context drops it if the integration is destroyed first.
        QTimer::singleShot(0, this, [deliver, base] {
            deliver(failure<QString>(Kind::HatchboxConfigurationError, QStringLiteral("Invalid address ") + base));
        });
        return;
    }
    HatchboxRequest request{"POST", *url, {{"Content-Type", "application/json"}}, {}, {deployToken}};
    m_http.sendReading<QString>(
        request, this,
        HatchboxHttp::documentReader<QString>(QStringLiteral("Failed to parse response: "), readActivityId),
        deliver);
}

// Asks once for the state of an activity; repeating is left to pollOnce(). The bearer token goes
// in a header here, unlike the webhook's token.
void HatchboxDeploymentIntegration::getDeploymentStatus(const QString& appId, const QString& activityId,
                                                        const QString& bearerToken, QObject* receiver,
                                                        Done<HatchboxActivityStatus> done) {
    auto deliver = guardedBy(receiver, std::move(done));
    const QString base = settings::readSetting(m_defaults, keys::hatchboxAppBaseUrl);
    const auto url = HatchboxHttp::buildUrl(base, {QStringLiteral("apps"), appId, QStringLiteral("activities"), activityId});
    if (!url) {
        QTimer::singleShot(0, this, [deliver, base] {
            deliver(failure<HatchboxActivityStatus>(Kind::HatchboxConfigurationError, QStringLiteral("Invalid address ") + base));
        });
        return;
    }
    HatchboxRequest request{"GET", *url,
                            {{"Authorization", "Bearer " + bearerToken.toUtf8()}, {"Accept", "application/json"}},
                            {}, {bearerToken}};
    m_http.sendReading<HatchboxActivityStatus>(
        request, this,
        HatchboxHttp::documentReader<HatchboxActivityStatus>(QStringLiteral("Failed to parse response: "),
                                                             readActivityStatus),
        deliver);
}

HatchboxDeploymentIntegration::Cancel
HatchboxDeploymentIntegration::waitForDeployment(const QString& appId, const QString& activityId,
                                                 const QString& bearerToken, QObject* receiver, LineSink onLine,
                                                 Done<HatchboxWaitOutcome> done) {
    // Only done is tied to the receiver. onLine is called for as long as the wait runs, so
    // whatever it captures must live that long.
    auto wait = std::make_shared<Wait>(
        Wait{appId, activityId, bearerToken, std::move(onLine), guardedBy(receiver, std::move(done))});
    pollOnce(wait);
    // The cancel call holds the Wait and not the integration, so it can be kept longer than either
    // the wait or the integration. It delivers Cancelled before it returns, and does nothing once
    // the wait has ended.
    return [wait] { wait->finish(failure<HatchboxWaitOutcome>(Kind::Cancelled)); };
}

// Sends one status request and, unless the answer ends the wait, sets a timer for the next. The
// pause starts after the answer, so requests of one wait don't overlap. With the default 60 polls
// and 10 seconds, the sixtieth pause raises attempts to 60 and gives TimeoutError: 60 requests and
// ten minutes of pauses, plus the time the requests take.
void HatchboxDeploymentIntegration::pollOnce(std::shared_ptr<Wait> wait) {
    getDeploymentStatus(wait->appId, wait->activityId, wait->bearerToken, this,
                        [this, wait](Result<HatchboxActivityStatus, DeploymentError> status) {
        // Cancelling doesn't abort the request under way; its answer arrives here and is dropped.
        if (wait->finished)
            return;
        // A single failed request ends the wait; there is no retry.
        if (!status)
            return wait->finish(Result<HatchboxWaitOutcome, DeploymentError>::failure(status.error()));
        const HatchboxActivityStatus& s = status.value();
        if (s.status == QStringLiteral("completed")) {
            wait->line(QStringLiteral("✅ Deployment completed"));
            return wait->finish(HatchboxWaitOutcome{true, s.url, std::nullopt});
        }
        // A failed deployment is still a successful Result, with success set to false. A failure
        // Result means that the wait itself broke off: a request error, the time limit or a
        // cancel.
        if (s.status == QStringLiteral("failed"))
            return wait->finish(HatchboxWaitOutcome{false, std::nullopt, s.error.value_or(QStringLiteral("Deployment failed"))});
        if (s.status == QStringLiteral("pending"))
            wait->line(QStringLiteral("⏳ Deployment pending..."));
        else if (s.status == QStringLiteral("running"))
            wait->line(QStringLiteral("🔄 Deployment in progress..."));
        else
            wait->line(QStringLiteral("📊 Status: ") + s.status);
        QTimer::singleShot(m_options.pollInterval, this, [this, wait] {
            if (wait->finished)
                return;
            if (++wait->attempts >= m_options.maxPolls)
                return wait->finish(failure<HatchboxWaitOutcome>(Kind::TimeoutError));
            pollOnce(wait);
        });
    });
}

// Runs checkout, webhook and polling in turn, each started from the callback of the one before.
// The returned call may be used at any stage.
HatchboxDeploymentIntegration::Cancel HatchboxDeploymentIntegration::deploy(const DeploymentRecord& record,
                                                                            QObject* receiver, LineSink onLine,
                                                                            Done<DeploymentResult> done) {
    auto deliver = guardedBy(receiver, std::move(done));
    if (const auto refused = refusal(record)) {
        QTimer::singleShot(0, this, [deliver, error = *refused] {
            deliver(Result<DeploymentResult, DeploymentError>::failure(error));
        });
        // There is nothing to cancel here, and the queued error still arrives.
        return [] {};
    }
    const QVariantMap& configuration = record.target.configuration;
    const auto value = [&configuration](const char* key) {
        return configText(configuration, QString::fromLatin1(key)).value_or(QString());
    };
    auto run = std::make_shared<DeployRun>();
    run->key = ++m_nextRunKey;
    run->hash = record.commit.hash();
    run->shortHash = record.commit.shortHash();
    run->appId = value("app_id");
    run->deployToken = value("deploy_token");
    run->bearerToken = value("bearer_token");
    run->onLine = std::move(onLine);
    run->done = std::move(deliver);
    run->clock.start();
    // This line reaches onLine before deploy() returns, so the sink must not count on having the
    // cancel call yet.
    run->line(QStringLiteral("Checking out commit ") + run->hash + QStringLiteral("..."));
    // The entry stays until finishDeploy() removes it, not just until the checkout is over.
    m_runs[run->key] = run;
    // A hash that fails this test is never handed to git, and ends as a failed checkout.
    if (!KamalIntegration::isCommitHash(run->hash)) {
        QTimer::singleShot(0, this, [this, run] { afterCheckout(run, QStringLiteral("not a commit hash"), false); });
    } else {
        const QPointer<HatchboxDeploymentIntegration> self(this);
        // The worker gets copies and a key, not the run. The posted call looks the key up again:
        // after a cancel the entry is gone and the checkout's result is ignored, though the
        // checkout itself isn't stopped.
        m_tasks.async([this, self, key = run->key, hash = run->hash, path = record.repository->path()] {
            const sites::GitCommandResult result = m_git.checkout(hash, path);
            postTo(self, [key, result](HatchboxDeploymentIntegration& integration) {
                if (auto it = integration.m_runs.find(key); it != integration.m_runs.end())
                    integration.afterCheckout(it->second, result.error, result.success);
            });
        });
    }
    const QPointer<HatchboxDeploymentIntegration> self(this);
    return [self, run] {
        if (!self || run->finished)
            return;
        if (run->cancelWait)
            run->cancelWait();
        // Before the webhook has answered there is no wait to stop, and this call alone ends the
        // run.
        self->finishDeploy(run, DeploymentError::make(Kind::Cancelled), std::nullopt);
    };
}

// The run is taken by value on purpose. The worker's path passes it->second, and finishDeploy()
// erases that map entry, so a reference would dangle from there on.
void HatchboxDeploymentIntegration::afterCheckout(std::shared_ptr<DeployRun> run, const QString& gitError,
                                                  bool checkedOut) {
    if (run->finished)
        return;
    if (!checkedOut)
        return finishDeploy(run, DeploymentError::make(Kind::GitCheckoutFailed, run->hash, gitError), std::nullopt);
    run->line(QStringLiteral("✓ Checked out commit ") + run->shortHash);
    run->line(QStringLiteral("Triggering Hatchbox deployment..."));
    // The webhook is called only after a successful checkout, so a commit that git can't find
    // starts nothing on the service.
    triggerDeployment(run->hash, run->deployToken, this, [this, run](Result<QString, DeploymentError> id) {
        if (run->finished)
            return;
        if (!id)
            return finishDeploy(run, id.error(), std::nullopt);
        run->line(QStringLiteral("✓ Hatchbox deployment triggered successfully"));
        run->line(QStringLiteral("Deployment ID: ") + id.value());
        run->line(QStringLiteral("Monitoring deployment progress..."));
        run->cancelWait = waitForDeployment(
            run->appId, id.value(), run->bearerToken, this, [run](const QString& line) { run->line(line); },
            [this, run](Result<HatchboxWaitOutcome, DeploymentError> outcome) {
                if (!outcome)
                    return finishDeploy(run, outcome.error(), std::nullopt);
                finishDeploy(run, std::nullopt, outcome.value());
            });
    });
}

// The one exit of every accepted deploy; the first call wins. Callers must pass an error or an
// outcome, because without an error the failure branch dereferences the outcome.
void HatchboxDeploymentIntegration::finishDeploy(const std::shared_ptr<DeployRun>& run,
                                                 std::optional<DeploymentError> error,
                                                 const std::optional<HatchboxWaitOutcome>& outcome) {
    if (std::exchange(run->finished, true))
        return;
    m_runs.erase(run->key);
    run->cancelWait = nullptr;
    // Counted in seconds from the start of the deploy, checkout included: 12500 ms gives 12.5.
    const double duration = double(run->clock.elapsed()) / 1000.0;
    DeploymentResult result;
    result.duration = duration;
    if (outcome && outcome->success) {
        run->line(QStringLiteral("✓ Deployment completed successfully"));
        result.success = true;
        result.deploymentURL = outcome->url;
    } else {
        // An activity's error text comes straight from the service's JSON and hasn't been masked
        // yet, so both tokens are masked before it goes to the log and the result.
        const QString why = HatchboxHttp::mask(error ? error->description() : outcome->error.value_or(QString()),
                                               {run->deployToken, run->bearerToken});
        run->line(QStringLiteral("✗ Deployment failed: ") + why);
        result.error = why;
    }
    // Taken after the closing line was added, so the logs include the verdict.
    result.logs = run->log.lines();
    run->done(result);
}

} // namespace velmora::deploy
