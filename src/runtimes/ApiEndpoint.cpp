/*
 * Sends web requests asynchronously and repeats them within a limit set by the caller.
 * makeRequest() builds a request from the stored settings, and performRequestWithRetry() wraps it
 * in a shared Attempt that travels through sendAttempt(), finishAttempt() and, on failure,
 * retryOrFail(). Every wait goes through m_scheduler, which calls sendAttempt() again with the
 * same state. The receiver is checked before each send and before each result, so a caller that
 * has gone away ends the chain silently.
 */
#include "runtimes/ApiEndpoint.h"

#include "platform/PlatformWords.h"
#include "platform/SystemLog.h"
#include "runtimes/RuntimeSettings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSslError>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace velmora::runtimes {

namespace {

QString shortest(double value) {
    // The shortest text that reads back as the same double, with ".0" for whole numbers.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 60 prints as "60" and becomes "60.0", while 1.5 stays as it is. The tests for e, n and i
    // leave exponent forms, "nan" and "inf" without a suffix.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

// Gives nothing when the decoder meets malformed bytes, so an error body is either shown as real
// text or replaced as a whole by the caller.
std::optional<QString> utf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString userAgent() {
    return QStringLiteral("Velmora/1.0 (") + words::platformName() + u')';
}

} // namespace

QByteArray methodName(HttpMethod method) {
    switch (method) {
    case HttpMethod::Get:
        return "GET";
    case HttpMethod::Post:
        return "POST";
    case HttpMethod::Put:
        return "PUT";
    case HttpMethod::Delete:
        return "DELETE";
    case HttpMethod::Patch:
        return "PATCH";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "GET";
}

// Only an HTTP failure shows its status: 404 with the body "no such item" reads "HTTP 404: no such
// item".
QString ApiError::description() const {
    switch (kind) {
    case Kind::HttpError:
        return QStringLiteral("HTTP ") + QString::number(status) + QStringLiteral(": ") + message;
    case Kind::InvalidResponse:
        return QStringLiteral("Invalid response from server");
    case Kind::MaxRetriesExceeded:
        return QStringLiteral("Maximum retry attempts exceeded");
    case Kind::Transfer:
    case Kind::Decoding:
        return message;
    }
    return message;
}

// The state of one call across all its sends. The reply handler and the scheduled retry each hold
// a shared pointer to it, which keeps it alive between attempts. The attempt number counts from
// zero: with maxRetries 3 the sends are 0, 1 and 2, and isLast() is true at 2, so maxRetries is
// the total number of sends and not the number of repeats.
struct ApiEndpoint::Attempt {
    QNetworkRequest request;
    int maxRetries = 0;
    double baseDelay = 0;
    int attempt = 0;
    Decoder decode;
    QPointer<QObject> receiver;
    Completion done;
    std::optional<ApiError> lastError;
    bool isLast() const { return attempt >= maxRetries - 1; }
};

ApiEndpoint::ApiEndpoint(UserDefaults& defaults, ApiEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_environment(environment)
    , m_network(new QNetworkAccessManager(this)) {
    m_network->setTransferTimeout(60000);
    m_scheduler = [this](double seconds, std::function<void()> then) {
        // Using this object as the timer's context drops a pending retry when the endpoint is
        // destroyed. Fractions of a millisecond are cut off, so 1.2345 seconds waits 1234 ms.
        QTimer::singleShot(std::chrono::milliseconds(qint64(seconds * 1000)), this, std::move(then));
    };
    // In production the signal stays unconnected, so a certificate error always fails the transfer
    // there.
    if (m_environment == ApiEnvironment::Development) {
        connect(m_network, &QNetworkAccessManager::sslErrors, this,
                [](QNetworkReply* reply, const QList<QSslError>&) {
                    const QString host = reply->url().host();
                    // Returning without ignoring the errors lets the connection fail in the normal
                    // way, which then arrives as a Transfer failure.
                    if (!isLocalDevelopmentHost(host))
                        return;
                    SystemLog::log(QStringLiteral("🔒 Accepting certificate for local development domain: ") +
                                   host);
                    reply->ignoreSslErrors();
                });
    }
    SystemLog::log(QStringLiteral("🔧 APIEndpoint initialized for ") +
                   (m_environment == ApiEnvironment::Production ? QStringLiteral("production")
                                                                : QStringLiteral("development")));
}

ApiEndpoint::~ApiEndpoint() = default;

QString ApiEndpoint::baseAddress() const {
    return settings::readSetting(m_defaults, keys::apiBaseUrl);
}

bool ApiEndpoint::isLocalDevelopmentHost(const QString& host) {
    return host.endsWith(QStringLiteral(".test")) || host == QStringLiteral("localhost") ||
           host.startsWith(QStringLiteral("127.0.0.1")) || host.startsWith(QStringLiteral("192.168."));
}

std::optional<QNetworkRequest> ApiEndpoint::makeRequest(const QString& path, HttpMethod method) const {
    // The slash is added here, so a path with its own leading slash would produce two.
    const QUrl url(baseAddress() + u'/' + path, QUrl::StrictMode);
    // Strict parsing still accepts relative text, so the scheme and host are checked on their own.
    // An empty base address, for instance, leaves only a path.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        SystemLog::log(QStringLiteral("❌ Invalid URL for endpoint: ") + path);
        return std::nullopt;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    // A QNetworkRequest has no method of its own, so the verb travels in this attribute until
    // sendAttempt() reads it.
    request.setAttribute(QNetworkRequest::CustomVerbAttribute, methodName(method));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("X-API-Key", settings::readSetting(m_defaults, keys::apiKey).toUtf8());
    request.setRawHeader("User-Agent", userAgent().toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Cache-Control", "no-cache");
    return request;
}

double ApiEndpoint::retryAfterSeconds(const QByteArray& header) {
    bool ok = false;
    const double value = header.isEmpty() || header.front() == ' ' ? 0 : header.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return kDefaultRetryAfterSeconds;
    // "120" gives 120, "-5" gives 0 and "900" gives 300. Infinity and NaN were turned away above,
    // as NaN would pass through the clamp.
    return std::clamp(value, 0.0, kMaxRetryAfterSeconds);
}

// With a base of 1 second and attempt 2 the wait is 4 seconds plus a random part below 1. The
// random part keeps clients that failed together from all returning at the same moment.
double ApiEndpoint::backoff(double baseDelay, int attempt) const {
    return baseDelay * std::pow(2.0, attempt) + QRandomGenerator::global()->bounded(1.0);
}

void ApiEndpoint::performRequestWithRetry(const QNetworkRequest& request, int maxRetries, double baseDelay,
                                          Decoder decode, QObject* receiver, Completion done) {
    auto state = std::make_shared<Attempt>();
    state->request = request;
    // A negative limit is treated like zero and takes the path that sends nothing.
    state->maxRetries = std::max(0, maxRetries);
    state->baseDelay = baseDelay;
    state->decode = std::move(decode);
    state->receiver = receiver;
    state->done = std::move(done);
    if (state->maxRetries == 0) {
        // Queued, so the completion does not run before this function has returned, just as with a
        // real request. With a receiver as context, its destruction also discards the queued call.
        QMetaObject::invokeMethod(
            receiver ? receiver : this,
            [state] {
                state->done(
                    Result<QByteArray, ApiError>::failure({ApiError::Kind::MaxRetriesExceeded, 0, {}}));
            },
            Qt::QueuedConnection);
        return;
    }
    sendAttempt(state);
}

void ApiEndpoint::sendAttempt(std::shared_ptr<Attempt> state) {
    if (!state->receiver)
        return; // nobody is waiting for the answer any more
    const QByteArray verb = state->request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    // A request built without makeRequest() may lack the verb attribute and is then sent as GET.
    QNetworkReply* reply = m_network->sendCustomRequest(state->request, verb.isEmpty() ? "GET" : verb);
    connect(reply, &QNetworkReply::finished, this, [this, state, reply] { finishAttempt(state, reply); });
}

// Sorts one finished reply. The order matters: no status at all comes first, then the two
// retryable statuses, then the remaining errors, and only a status below 400 reaches the decoder.
void ApiEndpoint::finishAttempt(std::shared_ptr<Attempt> state, QNetworkReply* reply) {
    // Deletion waits for the event loop, so the reads below still find the reply intact.
    reply->deleteLater();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray body = reply->readAll();
    // Without a status no HTTP answer arrived, so the network error is reported if there is one.
    if (!statusAttribute.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            return retryOrFail(state, {ApiError::Kind::Transfer, 0, reply->errorString()});
        return retryOrFail(state, {ApiError::Kind::InvalidResponse, 0, {}});
    }
    const int status = statusAttribute.toInt();
    // On the last attempt a 429 falls through to the general error branch and is reported as
    // HttpError with its body.
    if (status == 429 && !state->isLast()) {
        const double wait = retryAfterSeconds(reply->rawHeader("Retry-After"));
        SystemLog::log(QStringLiteral("⏳ Rate limited, waiting ") + shortest(wait) +
                       QStringLiteral(" seconds before retry ") + QString::number(state->attempt + 1) + u'/' +
                       QString::number(state->maxRetries));
        // Raised after the log line, which shows the old number plus one, and before the resend,
        // which tests isLast() with the new one.
        ++state->attempt;
        m_scheduler(wait, [this, state] { sendAttempt(state); });
        return;
    }
    // A last 5xx also falls through; retryOrFail() then sees isLast() and reports it.
    if (status >= 500 && !state->isLast()) {
        const double delay = backoff(state->baseDelay, state->attempt);
        SystemLog::log(QStringLiteral("🔄 Server error ") + QString::number(status) +
                       QStringLiteral(", retrying in ") + shortest(delay) + QStringLiteral("s (attempt ") +
                       QString::number(state->attempt + 1) + u'/' + QString::number(state->maxRetries) +
                       u')');
        ++state->attempt;
        m_scheduler(delay, [this, state] { sendAttempt(state); });
        return;
    }
    if (status >= 400)
        return retryOrFail(
            state, {ApiError::Kind::HttpError, status, utf8(body).value_or(QStringLiteral("Unknown error"))});
    // A missing decoder accepts any body. A body that fails to decode is retried like a failed
    // transfer, since a later answer may be complete.
    if (const auto failure = state->decode ? state->decode(body) : std::nullopt)
        return retryOrFail(state, {ApiError::Kind::Decoding, 0, *failure});
    if (state->receiver)
        state->done(body);
}

// Ends the call or plans the next send. With maxRetries 3, a 404 is reported after the first send,
// while a failed transfer is sent twice more before its error is reported.
void ApiEndpoint::retryOrFail(std::shared_ptr<Attempt> state, ApiError failure) {
    state->lastError = failure;
    // A status below 500 would most likely repeat for the same request, so it is final. A 429
    // arrives here only on its last attempt.
    const bool clientError = failure.kind == ApiError::Kind::HttpError && failure.status < 500;
    if (clientError || state->isLast()) {
        // The receiver may have been destroyed while the request was under way.
        if (state->receiver)
            state->done(Result<QByteArray, ApiError>::failure(std::move(failure)));
        return;
    }
    const double delay = backoff(state->baseDelay, state->attempt);
    SystemLog::log(QStringLiteral("🔄 Request failed, retrying in ") + shortest(delay) +
                   QStringLiteral("s (attempt ") + QString::number(state->attempt + 1) + u'/' +
                   QString::number(state->maxRetries) + QStringLiteral("): ") + failure.description());
    ++state->attempt;
    m_scheduler(delay, [this, state] { sendAttempt(state); });
}

} // namespace velmora::runtimes
