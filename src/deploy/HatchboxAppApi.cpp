// The app and domain requests of the Hatchbox integration, against the service's API address.
#include "deploy/HatchboxDeploymentIntegration.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace velmora::deploy {

namespace {

// Returns a new list on each call, so callers can append further segments with << without
// affecting each other. Account "7" and app "9" give v1, accounts, 7, apps, 9.
QStringList appSegments(const QString& accountId, const QString& appId) {
    return {QStringLiteral("v1"), QStringLiteral("accounts"), accountId, QStringLiteral("apps"), appId};
}

} // namespace

// The common path of the app and domain requests: builds the address from the base setting and the
// segments, adds the token, and hands the request to m_http with the reader that turns a reply
// into T. The outcome reaches done only while the receiver is alive, so a null receiver means done
// is never called.
template <typename T>
void HatchboxDeploymentIntegration::sendApi(const QByteArray& method, const QStringList& segments,
                                            const QString& bearerToken, const QByteArray& body, QObject* receiver,
                                            HatchboxHttp::Reader<T> reader, Done<T> done) {
    QPointer<QObject> guard(receiver);
    auto deliver = [guard, done = std::move(done)](Result<T, DeploymentError> reply) {
        if (guard)
            done(std::move(reply));
    };
    const QString base = settings::readSetting(m_defaults, keys::hatchboxApiBaseUrl);
    const auto url = HatchboxHttp::buildUrl(base, segments);
    if (!url) {
        // Deferred to the event loop so that done does not run before sendApi has returned, even
        // for an address that fails at once. With this as context, the timer's call is dropped if
        // the integration is destroyed first.
        QTimer::singleShot(0, this, [deliver, base] {
            deliver(Result<T, DeploymentError>::failure(DeploymentError::make(
                DeploymentError::Kind::HatchboxConfigurationError, QStringLiteral("Invalid address ") + base)));
        });
        return;
    }
    HatchboxRequest request{method, *url, {{"Authorization", "Bearer " + bearerToken.toUtf8()}}, body, {bearerToken}};
    // Only a request with a body declares a content type; the GET and DELETE requests here pass an
    // empty one.
    if (!body.isEmpty())
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    m_http.sendReading<T>(request, this, std::move(reader), std::move(deliver));
}

void HatchboxDeploymentIntegration::getAppInfo(const QString& accountId, const QString& appId,
                                               const QString& bearerToken, QObject* receiver,
                                               Done<std::optional<HatchboxAppInfo>> done) {
    // A body that is no JSON, or has no app, gives no information; it is no error.
    sendApi<std::optional<HatchboxAppInfo>>(
        "GET", appSegments(accountId, appId), bearerToken, {}, receiver,
        [](const HatchboxReply& reply) { return Result<std::optional<HatchboxAppInfo>, DeploymentError>(readAppInfo(reply.json)); },
        std::move(done));
}

void HatchboxDeploymentIntegration::getDomains(const QString& accountId, const QString& appId,
                                               const QString& bearerToken, QObject* receiver,
                                               Done<QList<HatchboxDomain>> done) {
    // Parse failures are reported with the given prefix. Unlike getAppInfo, an unreadable body is
    // therefore an error here and not an empty answer, which matters to removeDomain: it would
    // otherwise report a domain as not found.
    sendApi<QList<HatchboxDomain>>(
        "GET", appSegments(accountId, appId) << QStringLiteral("domains"), bearerToken, {}, receiver,
        HatchboxHttp::documentReader<QList<HatchboxDomain>>(QStringLiteral("Failed to parse domains response: "),
                                                            readDomains),
        std::move(done));
}

namespace {

// The domain requests answer with a body nobody reads.
Result<bool, DeploymentError> answered(const HatchboxReply&) {
    return true;
}

} // namespace

void HatchboxDeploymentIntegration::addDomain(const QString& domain, const QString& accountId, const QString& appId,
                                              const QString& bearerToken, QObject* receiver, Done<bool> done) {
    // The name sits one level down: for the domain "shop" the body is {"domain":{"name":"shop"}}.
    const QJsonObject body{{QStringLiteral("domain"), QJsonObject{{QStringLiteral("name"), domain}}}};
    sendApi<bool>("POST", appSegments(accountId, appId) << QStringLiteral("domains"), bearerToken,
                  QJsonDocument(body).toJson(QJsonDocument::Compact), receiver, answered, std::move(done));
}

// Works in two requests, because the DELETE address needs the domain's id while the caller knows
// only its name: the list is fetched, the name looked up, and the id appended to the path. A
// failure in either step ends in the same deliver callback.
void HatchboxDeploymentIntegration::removeDomain(const QString& domain, const QString& accountId,
                                                 const QString& appId, const QString& bearerToken, QObject* receiver,
                                                 Done<bool> done) {
    using R = Result<bool, DeploymentError>;
    auto deliver = guardedBy(receiver, std::move(done));
    // Both requests take the integration itself as receiver, and the caller's receiver is tied to
    // deliver alone. A removal that has begun thus still sends its DELETE if the caller's receiver
    // goes away while the list is loading.
    getDomains(accountId, appId, bearerToken, this,
               [this, domain, accountId, appId, bearerToken, deliver](Result<QList<HatchboxDomain>, DeploymentError> list) {
                   if (!list)
                       return deliver(R::failure(list.error()));
                   // The name must match exactly, case included, and the first match is taken:
                   // "Shop" does not find "shop" and ends in the error below without a DELETE
                   // being sent.
                   const auto found = std::find_if(list.value().cbegin(), list.value().cend(),
                                                   [&domain](const HatchboxDomain& d) { return d.name == domain; });
                   if (found == list.value().cend())
                       return deliver(R::failure(DeploymentError::make(DeploymentError::Kind::ConfigurationError,
                                                                       QStringLiteral("Domain not found: ") + domain)));
                   sendApi<bool>("DELETE", appSegments(accountId, appId) << QStringLiteral("domains") << found->id,
                                 bearerToken, {}, this, answered, deliver);
               });
}

void HatchboxDeploymentIntegration::validateConfiguration(const QString& accountId, const QString& appId,
                                                          const QString& bearerToken, QObject* receiver,
                                                          Done<bool> done) {
    // Delegates to the credential check and only translates its outcome. Any error text, including
    // one for a malformed address or token, becomes a NetworkError; a false result is passed on as
    // a value, since the service did answer.
    m_check.validateConfiguration(accountId, appId, bearerToken, receiver,
                                  [done = std::move(done)](const Result<bool, QString>& checked) {
                                      if (!checked)
                                          return done(Result<bool, DeploymentError>::failure(DeploymentError::make(
                                              DeploymentError::Kind::NetworkError, checked.error())));
                                      done(checked.value());
                                  });
}

} // namespace velmora::deploy
