/*
 * Tests an account, app and token by sending one GET request for the app and reducing the answer
 * to true, false or an error text. Problems found before sending are reported through the event
 * loop, so the completion never runs inside the call itself. Once the request is out, the finished
 * handler decides. In both cases the completion is skipped if the receiver is gone.
 */
#include "deploy/HatchboxCredentialCheck.h"

#include "deploy/HatchboxHttp.h"
#include "platform/TokenText.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace velmora::deploy {

HatchboxCredentialCheck::HatchboxCredentialCheck(QNetworkAccessManager& network, UserDefaults& defaults,
                                                 QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_defaults(defaults) {}

void HatchboxCredentialCheck::validateConfiguration(const QString& accountId, const QString& appId,
                                                    const QString& bearerToken, QObject* receiver,
                                                    Completion done) {
    QString base = settings::readSetting(m_defaults, keys::hatchboxApiBaseUrl);
    // The path added below starts with a slash, so a base ending in "/api//" is cut to "/api" to
    // avoid doubled slashes.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Each id is one path segment: "/", "?" or ".." in it cannot reach another address.
    const QString path = QStringLiteral("/v1/accounts/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(accountId)) + QStringLiteral("/apps/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(appId));
    const QUrl url(base + path, QUrl::StrictMode);
    QPointer<QObject> guard(receiver);
    const QString token = trimmedToken(bearerToken);
    const auto refuse = [this, guard, done](const QString& why) {
        QMetaObject::invokeMethod(
            this,
            [guard, done, why] {
                if (guard)
                    done(Result<bool, QString>::failure(why));
            },
            Qt::QueuedConnection);
    };
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return refuse(QStringLiteral("Invalid Hatchbox API address"));
    if (hasControlCharacter(token))
        return refuse(QStringLiteral("The Bearer Token contains a line break or another control character"));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    // A redirect is not followed, so the token is not sent to its target. The 3xx answer ends the
    // request and counts as false.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = m_network.get(request);
    HatchboxHttp::bound(reply, kRequestLimitMs, kMaxReplyBytes);
    connect(reply, &QNetworkReply::finished, this, [reply, guard, done] {
        // Scheduled first, so every return below still frees the reply.
        reply->deleteLater();
        if (!guard)
            return;
        // Must come before the status test: a reply that was cut off may already carry a 200.
        if (const QString stopped = HatchboxHttp::abortReason(reply); !stopped.isEmpty())
            return done(Result<bool, QString>::failure(stopped));
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return done(Result<bool, QString>::failure(reply->errorString()));
        const int code = status.toInt();
        const bool success = code >= 200 && code < 300;
        // A plain, case-sensitive byte search, not a JSON parse. A 200 with {"error":"x"} gives
        // false, a 204 with no body gives true.
        done(success && !reply->readAll().contains("error"));
    });
}

} // namespace velmora::deploy
