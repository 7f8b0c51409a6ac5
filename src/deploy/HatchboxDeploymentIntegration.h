#pragma once

#include "deploy/DeploymentLog.h"
#include "deploy/DeploymentRecords.h"
#include "deploy/HatchboxCredentialCheck.h"
#include "deploy/HatchboxHttp.h"
#include "platform/Result.h"
#include "platform/TaskOwner.h"

#include <QPointer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace velmora::sites {
class GitCommandRunner;
}

namespace velmora::deploy {

struct HatchboxDomain {
    QString id;
    QString name;
};

struct HatchboxAppInfo {
    QString name;
    std::optional<QString> url;
    std::optional<QString> status;
};

struct HatchboxActivityStatus {
    QString status;
    std::optional<QString> url;
    std::optional<QString> error;
};

struct HatchboxWaitOutcome {
    bool success = false;
    std::optional<QString> url;
    std::optional<QString> error;
};

// Deploys a commit through the app's deploy webhook and follows the activity it starts; reads the
// app's information, lists, adds and removes its domains, and checks credentials. Requests run on
// the network's (main) thread without blocking it; the git checkout of a deploy runs on the
// integration's own worker. Results go to a receiver and are dropped when it is gone.
class HatchboxDeploymentIntegration : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds pollInterval{10000};
        int maxPolls = 60;
        int requestTimeoutMs = HatchboxCredentialCheck::kTimeoutMs;
        int requestLimitMs = HatchboxCredentialCheck::kRequestLimitMs;
        qint64 maxReplyBytes = HatchboxCredentialCheck::kMaxReplyBytes;
    };
    template <typename T> using Done = std::function<void(Result<T, DeploymentError>)>;
    using LineSink = std::function<void(const QString&)>;
    using Cancel = std::function<void()>;

    HatchboxDeploymentIntegration(QNetworkAccessManager& network, UserDefaults& defaults,
                                  sites::GitCommandRunner& git, Options options, QObject* parent = nullptr);
    HatchboxDeploymentIntegration(QNetworkAccessManager& network, UserDefaults& defaults,
                                  sites::GitCommandRunner& git, QObject* parent = nullptr);
    ~HatchboxDeploymentIntegration() override;

    void triggerDeployment(const QString& sha, const QString& deployToken, QObject* receiver, Done<QString> done);
    void getDeploymentStatus(const QString& appId, const QString& activityId, const QString& bearerToken,
                             QObject* receiver, Done<HatchboxActivityStatus> done);
    // Polls until the activity completes or fails, at most maxPolls times; each poll's line goes
    // to `onLine`. The returned call stops the wait.
    Cancel waitForDeployment(const QString& appId, const QString& activityId, const QString& bearerToken,
                             QObject* receiver, LineSink onLine, Done<HatchboxWaitOutcome> done);
    // Fails only for a record without a repository or without complete credentials; every later
    // failure is a failed result. The returned call cancels the deploy.
    Cancel deploy(const DeploymentRecord& record, QObject* receiver, LineSink onLine, Done<DeploymentResult> done);

    void getAppInfo(const QString& accountId, const QString& appId, const QString& bearerToken, QObject* receiver,
                    Done<std::optional<HatchboxAppInfo>> done);
    void getDomains(const QString& accountId, const QString& appId, const QString& bearerToken, QObject* receiver,
                    Done<QList<HatchboxDomain>> done);
    void addDomain(const QString& domain, const QString& accountId, const QString& appId,
                   const QString& bearerToken, QObject* receiver, Done<bool> done);
    void removeDomain(const QString& domain, const QString& accountId, const QString& appId,
                      const QString& bearerToken, QObject* receiver, Done<bool> done);
    void validateConfiguration(const QString& accountId, const QString& appId, const QString& bearerToken,
                               QObject* receiver, Done<bool> done);

    static HatchboxActivityStatus readActivityStatus(const QJsonDocument& reply);
    static QString readActivityId(const QJsonDocument& reply);
    static QList<HatchboxDomain> readDomains(const QJsonDocument& reply);
    static std::optional<HatchboxAppInfo> readAppInfo(const QJsonDocument& reply);

private:
    struct DeployRun;
    struct Wait;
    void pollOnce(std::shared_ptr<Wait> wait);
    void afterCheckout(std::shared_ptr<DeployRun> run, const QString& gitError, bool checkedOut);
    void finishDeploy(const std::shared_ptr<DeployRun>& run, std::optional<DeploymentError> error,
                      const std::optional<HatchboxWaitOutcome>& outcome);
    std::optional<QUrl> apiUrl(const QStringList& segments) const;
    template <typename T>
    void sendApi(const QByteArray& method, const QStringList& segments, const QString& bearerToken,
                 const QByteArray& body, QObject* receiver, HatchboxHttp::Reader<T> reader, Done<T> done);

    UserDefaults& m_defaults;
    sites::GitCommandRunner& m_git;
    Options m_options;
    HatchboxHttp m_http;
    HatchboxCredentialCheck m_check;
    std::map<int, std::shared_ptr<DeployRun>> m_runs; // deploys waiting for their checkout
    int m_nextRunKey = 0;
    TaskOwner m_tasks; // last: its work stops before the rest goes
};

// The callback, called only while the receiver still exists.
template <typename T>
HatchboxDeploymentIntegration::Done<T> guardedBy(QObject* receiver, HatchboxDeploymentIntegration::Done<T> done) {
    QPointer<QObject> guard(receiver);
    return [guard, done = std::move(done)](Result<T, DeploymentError> result) {
        if (guard)
            done(std::move(result));
    };
}

} // namespace velmora::deploy
