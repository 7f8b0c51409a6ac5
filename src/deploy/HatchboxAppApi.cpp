// The app and domain requests of the Hatchbox integration, against the service's API address.
#include "deploy/HatchboxDeploymentIntegration.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace velmora::deploy {

namespace {

QStringList appSegments(const QString& accountId, const QString& appId) {
    return {QStringLiteral("v1"), QStringLiteral("accounts"), accountId, QStringLiteral("apps"), appId};
}

} // namespace

void HatchboxDeploymentIntegration::sendApi(const QByteArray& method, const QStringList& segments,
                                            const QString& bearerToken, const QByteArray& body, QObject* receiver,
                                            HatchboxHttp::Done done) {
    QPointer<QObject> guard(receiver);
    auto deliver = [guard, done = std::move(done)](Result<QByteArray, DeploymentError> reply) {
        if (guard)
            done(std::move(reply));
    };
    const QString base = settings::readSetting(m_defaults, keys::hatchboxApiBaseUrl);
    const auto url = HatchboxHttp::buildUrl(base, segments);
    if (!url) {
        QTimer::singleShot(0, this, [deliver, base] {
            deliver(Result<QByteArray, DeploymentError>::failure(DeploymentError::make(
                DeploymentError::Kind::HatchboxConfigurationError, QStringLiteral("Invalid address ") + base)));
        });
        return;
    }
    HatchboxRequest request{method, *url, {{"Authorization", "Bearer " + bearerToken.toUtf8()}}, body, {bearerToken}};
    if (!body.isEmpty())
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    m_http.send(request, this, deliver);
}

void HatchboxDeploymentIntegration::getAppInfo(const QString& accountId, const QString& appId,
                                               const QString& bearerToken, QObject* receiver,
                                               Done<std::optional<HatchboxAppInfo>> done) {
    using R = Result<std::optional<HatchboxAppInfo>, DeploymentError>;
    sendApi("GET", appSegments(accountId, appId), bearerToken, {}, receiver,
            [done = std::move(done)](Result<QByteArray, DeploymentError> reply) {
                if (!reply)
                    return done(R::failure(reply.error()));
                // A body that is no JSON, or has no app, gives no information; it is no error.
                done(R(readAppInfo(QJsonDocument::fromJson(reply.value()))));
            });
}

void HatchboxDeploymentIntegration::getDomains(const QString& accountId, const QString& appId,
                                               const QString& bearerToken, QObject* receiver,
                                               Done<QList<HatchboxDomain>> done) {
    using R = Result<QList<HatchboxDomain>, DeploymentError>;
    sendApi("GET", appSegments(accountId, appId) << QStringLiteral("domains"), bearerToken, {}, receiver,
            [done = std::move(done)](Result<QByteArray, DeploymentError> reply) {
                if (!reply)
                    return done(R::failure(reply.error()));
                const auto parsed =
                    HatchboxHttp::parse(reply.value(), QStringLiteral("Failed to parse domains response: "));
                if (!parsed)
                    return done(R::failure(parsed.error()));
                done(readDomains(parsed.value()));
            });
}

void HatchboxDeploymentIntegration::addDomain(const QString& domain, const QString& accountId, const QString& appId,
                                              const QString& bearerToken, QObject* receiver, Done<bool> done) {
    const QJsonObject body{{QStringLiteral("domain"), QJsonObject{{QStringLiteral("name"), domain}}}};
    sendApi("POST", appSegments(accountId, appId) << QStringLiteral("domains"), bearerToken,
            QJsonDocument(body).toJson(QJsonDocument::Compact), receiver,
            [done = std::move(done)](Result<QByteArray, DeploymentError> reply) {
                if (!reply)
                    return done(Result<bool, DeploymentError>::failure(reply.error()));
                done(true);
            });
}

void HatchboxDeploymentIntegration::removeDomain(const QString& domain, const QString& accountId,
                                                 const QString& appId, const QString& bearerToken, QObject* receiver,
                                                 Done<bool> done) {
    using R = Result<bool, DeploymentError>;
    auto deliver = guardedBy(receiver, std::move(done));
    getDomains(accountId, appId, bearerToken, this,
               [this, domain, accountId, appId, bearerToken, deliver](Result<QList<HatchboxDomain>, DeploymentError> list) {
                   if (!list)
                       return deliver(R::failure(list.error()));
                   const auto found = std::find_if(list.value().cbegin(), list.value().cend(),
                                                   [&domain](const HatchboxDomain& d) { return d.name == domain; });
                   if (found == list.value().cend())
                       return deliver(R::failure(DeploymentError::make(DeploymentError::Kind::ConfigurationError,
                                                                       QStringLiteral("Domain not found: ") + domain)));
                   sendApi("DELETE", appSegments(accountId, appId) << QStringLiteral("domains") << found->id,
                           bearerToken, {}, this, [deliver](Result<QByteArray, DeploymentError> reply) {
                               if (!reply)
                                   return deliver(R::failure(reply.error()));
                               deliver(true);
                           });
               });
}

void HatchboxDeploymentIntegration::validateConfiguration(const QString& accountId, const QString& appId,
                                                          const QString& bearerToken, QObject* receiver,
                                                          Done<bool> done) {
    m_check.validateConfiguration(accountId, appId, bearerToken, receiver,
                                  [done = std::move(done)](const Result<bool, QString>& checked) {
                                      if (!checked)
                                          return done(Result<bool, DeploymentError>::failure(DeploymentError::make(
                                              DeploymentError::Kind::NetworkError, checked.error())));
                                      done(checked.value());
                                  });
}

} // namespace velmora::deploy
