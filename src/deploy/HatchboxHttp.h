#pragma once

#include "deploy/DeploymentRecords.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace velmora::deploy {

// One request to the hosting service through Qt Network. The token travels only where the service
// expects it (a header, or the webhook's own path); every text that leaves this class — the log
// line, an error message — has the secrets it was given masked. Redirects are not followed (a
// redirect could carry the Authorization header elsewhere), an answer outside 2xx is a failure,
// and a request gives up after its time-out.
struct HatchboxRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QStringList secrets; // masked wherever the request is named
};

inline const QString kUnsafeTokenMessage =
    QStringLiteral("a token contains a line break or another control character; enter it again in the site's Settings tab");

class HatchboxHttp {
public:
    using Done = std::function<void(Result<QByteArray, DeploymentError>)>;

    // timeoutMs: the longest silence; limitMs: the whole request; maxBytes: the longest reply.
    HatchboxHttp(QNetworkAccessManager& network, int timeoutMs, int limitMs, qint64 maxBytes);

    // `done` runs on the network's thread, unless `context` is gone by then.
    void send(const HatchboxRequest& request, QObject* context, Done done) const;

    // base + each segment percent-encoded as one path segment, then the query (already encoded).
    static std::optional<QUrl> buildUrl(QString base, const QStringList& segments, const QString& query = {});
    static QString mask(QString text, const QStringList& secrets);
    // The JSON document of a body, or networkError "<prefix>" + the parser's message.
    static Result<QJsonDocument, DeploymentError> parse(const QByteArray& body, const QString& prefix);
    // A header value or secret with a control character in it: the request is not sent.
    static std::optional<DeploymentError> unsafeRequest(const HatchboxRequest& request);

    // Aborts the reply once its body grows past maxBytes or the request runs past limitMs, however
    // steadily the bytes come; abortReason() then says which.
    static void bound(QNetworkReply* reply, int limitMs, qint64 maxBytes);
    static QString abortReason(const QNetworkReply* reply);

    int timeoutMs() const { return m_timeoutMs; }

private:
    QNetworkAccessManager& m_network;
    int m_timeoutMs;
    int m_limitMs;
    qint64 m_maxBytes;
};

} // namespace velmora::deploy
