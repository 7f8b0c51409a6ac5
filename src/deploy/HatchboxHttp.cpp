/*
 * Sends a request through Qt Network and gives back either the body's bytes or an error. send()
 * turns away control characters first, then puts limits on the reply with bound() and judges it
 * once finished: stopped by a limit, no HTTP status, a status outside 2xx, or success. bound() and
 * that judgement are linked only by a property on the reply. Address building, masking and JSON
 * parsing need no instance.
 */
#include "deploy/HatchboxHttp.h"

#include "platform/SystemLog.h"
#include "platform/TokenText.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace velmora::deploy {

namespace {

const QString kMask = QStringLiteral("••••");
const char* const kAbortReason = "velmoraAbortReason";

DeploymentError networkError(const QString& message) {
    return DeploymentError::make(DeploymentError::Kind::NetworkError, message);
}

// The service's own short explanation of a refusal, when its body has one.
QString serviceMessage(const QByteArray& body) {
    // A body that isn't a JSON object gives an empty object here, so the message is empty and
    // send() reports the status code alone.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    for (const QString& key : {QStringLiteral("error"), QStringLiteral("message")})
        if (object.value(key).isString())
            return object.value(key).toString().left(200);
    return {};
}

} // namespace

// One bad value refuses the whole request. Secrets are checked as well as headers, since a token
// may travel in the address instead.
std::optional<DeploymentError> HatchboxHttp::unsafeRequest(const HatchboxRequest& request) {
    bool safe = true;
    for (const auto& header : request.headers)
        safe = safe && isSafeHeaderValue(header.second);
    for (const QString& secret : request.secrets)
        safe = safe && !hasControlCharacter(secret);
    if (safe)
        return std::nullopt;
    return DeploymentError::make(DeploymentError::Kind::HatchboxConfigurationError, kUnsafeTokenMessage);
}

HatchboxHttp::HatchboxHttp(QNetworkAccessManager& network, int timeoutMs, int limitMs, qint64 maxBytes)
    : m_network(network)
    , m_timeoutMs(timeoutMs)
    , m_limitMs(limitMs)
    , m_maxBytes(maxBytes) {}

void HatchboxHttp::bound(QNetworkReply* reply, int limitMs, qint64 maxBytes) {
    // The reason is stored before abort(), because abort() emits finished() and the handler there
    // reads it. Only the first reason is kept.
    const auto stop = [reply](const QString& why) {
        if (!reply->property(kAbortReason).isValid()) {
            reply->setProperty(kAbortReason, why);
            reply->abort();
        }
    };
    // total is the announced length, so a reply that declares itself too large is stopped before
    // it has all arrived. It is -1 when unknown, and then only the received count decides. A limit
    // of 2097152 bytes reads as "2 MB".
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [stop, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            stop(QStringLiteral("the answer is larger than %1 MB").arg(double(maxBytes) / (1 << 20)));
    });
    // The timer is the reply's child and goes with it. Stopping it on finished() keeps it from
    // marking a reply that is already complete.
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, reply, [stop, limitMs] {
        stop(QStringLiteral("no complete answer within %1 seconds").arg(limitMs / 1000.0));
    });
    QObject::connect(reply, &QNetworkReply::finished, limit, &QTimer::stop);
    limit->start(limitMs);
}

// Empty when bound() didn't stop the reply.
QString HatchboxHttp::abortReason(const QNetworkReply* reply) {
    return reply->property(kAbortReason).toString();
}

// A slash inside a segment can't add a path level: "apps" and "a/b" become "/apps/a%2Fb". Slashes
// at the end of the base are dropped first, so none is doubled.
std::optional<QUrl> HatchboxHttp::buildUrl(QString base, const QStringList& segments, const QString& query) {
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString path;
    for (const QString& segment : segments)
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    if (!query.isEmpty())
        path += QLatin1Char('?') + query;
    // Strict mode makes a malformed base invalid, where the tolerant default would try to repair
    // it.
    const QUrl url(base + path, QUrl::StrictMode);
    const bool web = url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http");
    if (!url.isValid() || !web || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString HatchboxHttp::mask(QString text, const QStringList& secrets) {
    for (const QString& secret : secrets) {
        // Replacing an empty text would put the mask between all the characters.
        if (secret.isEmpty())
            continue;
        text.replace(secret, kMask);
        // A token in an address appears percent-encoded, so "a+b" has to be found as "a%2Bb" too.
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(secret)), kMask);
    }
    return text;
}

HatchboxReply HatchboxHttp::read(const QByteArray& body) {
    QJsonParseError error;
    HatchboxReply reply{QJsonDocument::fromJson(body, &error), std::nullopt};
    if (error.error != QJsonParseError::NoError)
        reply.parseError = error.errorString();
    return reply;
}

Result<QJsonDocument, DeploymentError> HatchboxHttp::document(const HatchboxReply& reply, const QString& prefix) {
    if (reply.parseError)
        return Result<QJsonDocument, DeploymentError>::failure(networkError(prefix + *reply.parseError));
    return reply.json;
}

void HatchboxHttp::send(const HatchboxRequest& request, QObject* context, Done done) const {
    // Checked again here whatever the caller did: a line break in a header value would end the
    // header and let the rest of the token write headers of its own.
    if (const auto refused = unsafeRequest(request)) {
        // Queued, so that done doesn't run inside send(), and dropped if the context is destroyed
        // first.
        QMetaObject::invokeMethod(
            context, [done, error = *refused] { done(Result<QByteArray, DeploymentError>::failure(error)); },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest outgoing(request.url);
    for (const auto& [name, value] : request.headers)
        outgoing.setRawHeader(name, value);
    // A 3xx answer therefore comes back as it is and fails the status check below.
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    outgoing.setTransferTimeout(m_timeoutMs);
    QNetworkReply* reply = m_network.sendCustomRequest(outgoing, request.method, request.body);
    bound(reply, m_limitMs, m_maxBytes);
    // User info in the address is removed, and the rest is written fully encoded so that mask()
    // finds the encoded form of a token.
    const QString named = QString::fromLatin1(request.method) + QLatin1Char(' ') +
                          mask(request.url.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded), request.secrets);
    const int timeoutMs = m_timeoutMs;
    const QStringList secrets = request.secrets;
    // The reply is its own context here, so it is freed even when the caller's context is gone.
    // Deletion waits for the event loop, so the next handler can still read it.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, named, secrets, timeoutMs, done] {
        // This comes first because a reply stopped for its size may already carry status 200 and
        // would otherwise pass as a success.
        if (const QString stopped = abortReason(reply); !stopped.isEmpty()) {
            SystemLog::log(QStringLiteral("Hatchbox: ") + named + QStringLiteral(" failed: ") + stopped);
            return done(Result<QByteArray, DeploymentError>::failure(networkError(stopped)));
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            // Qt can report its transfer time-out as a cancelled operation, and aborts by bound()
            // were dealt with above, so both codes are read as silence.
            const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
                                  reply->error() == QNetworkReply::TimeoutError;
            const QString why = timedOut ? QStringLiteral("no answer within %1 seconds").arg(timeoutMs / 1000.0)
                                         : mask(reply->errorString(), secrets);
            SystemLog::log(QStringLiteral("Hatchbox: ") + named + QStringLiteral(" failed: ") + why);
            return done(Result<QByteArray, DeploymentError>::failure(networkError(why)));
        }
        const int code = status.toInt();
        const QByteArray body = reply->readAll();
        SystemLog::log(QStringLiteral("Hatchbox: ") + named + QStringLiteral(" answered %1").arg(code));
        // A 404 with {"error":"no such app"} gives "Hatchbox answered with HTTP status 404: no
        // such app". The log line above holds only the code.
        if (code < 200 || code >= 300) {
            QString why = QStringLiteral("Hatchbox answered with HTTP status %1").arg(code);
            if (const QString said = mask(serviceMessage(body), secrets); !said.isEmpty())
                why += QStringLiteral(": ") + said;
            return done(Result<QByteArray, DeploymentError>::failure(networkError(why)));
        }
        done(body);
    });
}

} // namespace velmora::deploy
