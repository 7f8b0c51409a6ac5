#pragma once

#include "deploy/DeploymentRecords.h"
#include "platform/MainThread.h"
#include "platform/Result.h"
#include "platform/TaskOwner.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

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

// A reply's body read as JSON: the document, or the parser's message when it is no JSON.
struct HatchboxReply {
    QJsonDocument json;
    std::optional<QString> parseError;
};

class HatchboxHttp {
public:
    using Done = std::function<void(Result<QByteArray, DeploymentError>)>;
    // Makes the caller's value of a reply read as JSON; runs on the parser's worker for a large one.
    template <typename T> using Reader = std::function<Result<T, DeploymentError>(const HatchboxReply&)>;

    // timeoutMs: the longest silence; limitMs: the whole request; maxBytes: the longest reply.
    HatchboxHttp(QNetworkAccessManager& network, int timeoutMs, int limitMs, qint64 maxBytes);

    // `done` runs on the network's thread, unless `context` is gone by then.
    void send(const HatchboxRequest& request, QObject* context, Done done) const;
    // The same, the body read as JSON and made into the caller's value by `reader`: for a large
    // body both happen on the parser's worker (and the document is freed there), so that the main
    // thread never stalls on them; `done` then runs on the main thread unless `context` is gone.
    template <typename T>
    void sendReading(const HatchboxRequest& request, QObject* context, Reader<T> reader,
                     std::function<void(Result<T, DeploymentError>)> done) const {
        using R = Result<T, DeploymentError>;
        const QPointer<QObject> guard(context);
        TaskOwner& parser = m_parser;
        send(request, context, [&parser, guard, reader, done](Result<QByteArray, DeploymentError> body) {
            if (!body)
                return done(R::failure(body.error()));
            if (body.value().size() <= kInlineParseBytes)
                return done(reader(read(body.value())));
            parser.async([guard, reader, done, bytes = body.value()] {
                auto result = std::make_shared<R>(reader(read(bytes)));
                postToMain(guard, [done, result] { done(std::move(*result)); });
            });
        });
    }
    static constexpr qsizetype kInlineParseBytes = 64 * 1024;
    // A reader that fails with networkError "<prefix>" + the parser's message on a body that is
    // no JSON, and otherwise gives `convert` of the document.
    template <typename T, typename Convert> static Reader<T> documentReader(const QString& prefix, Convert convert) {
        return [prefix, convert](const HatchboxReply& reply) -> Result<T, DeploymentError> {
            const auto parsed = document(reply, prefix);
            if (!parsed)
                return Result<T, DeploymentError>::failure(parsed.error());
            return convert(parsed.value());
        };
    }

    // base + each segment percent-encoded as one path segment, then the query (already encoded).
    static std::optional<QUrl> buildUrl(QString base, const QStringList& segments, const QString& query = {});
    static QString mask(QString text, const QStringList& secrets);
    // A body read as JSON.
    static HatchboxReply read(const QByteArray& body);
    // The document of a reply, or networkError "<prefix>" + the parser's message.
    static Result<QJsonDocument, DeploymentError> document(const HatchboxReply& reply, const QString& prefix);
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
    mutable TaskOwner m_parser{QStringLiteral("com.velmora.deploy.hatchbox.json")};
};

} // namespace velmora::deploy
