#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace velmora {
class UserDefaults;
}

namespace velmora::runtimes {

enum class ApiEnvironment { Development, Production };
enum class HttpMethod { Get, Post, Put, Delete, Patch };
QByteArray methodName(HttpMethod method);

struct ApiError {
    enum class Kind { HttpError, InvalidResponse, MaxRetriesExceeded, Transfer, Decoding };
    Kind kind = Kind::InvalidResponse;
    int status = 0;  // HttpError
    QString message; // HttpError: the body; Transfer, Decoding: the readable failure

    QString description() const;
};

// The client of the product's web interface: JSON requests under the base address (a setting) with
// the API key (a setting, never logged), sent with a bounded number of attempts. A 429 waits as
// long as "Retry-After" says, at most kMaxRetryAfterSeconds; server errors, failed transfers and
// undecodable bodies back off exponentially with up to one second of jitter. Lives on the main
// thread and never blocks it: every wait is a timer.
class ApiEndpoint : public QObject {
    Q_OBJECT
public:
    static constexpr double kMaxRetryAfterSeconds = 300;
    static constexpr double kDefaultRetryAfterSeconds = 60;

    // Schedules `then` after `seconds`; tests replace it to record the waits without sleeping.
    using Scheduler = std::function<void(double seconds, std::function<void()> then)>;
    // The failure text when the body does not decode into the caller's record, else nothing.
    using Decoder = std::function<std::optional<QString>(const QByteArray&)>;
    using Completion = std::function<void(Result<QByteArray, ApiError>)>;

    ApiEndpoint(UserDefaults& defaults, ApiEnvironment environment = ApiEnvironment::Production,
                QObject* parent = nullptr);
    ~ApiEndpoint() override;

    ApiEnvironment environment() const { return m_environment; }
    QString baseAddress() const;
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

    std::optional<QNetworkRequest> makeRequest(const QString& path, HttpMethod method) const;

    // Sends the request and hands the body that decoded to `done` on `receiver` (dropped when the
    // receiver is gone). maxRetries 0 fails with MaxRetriesExceeded without sending anything.
    void performRequestWithRetry(const QNetworkRequest& request, int maxRetries, double baseDelay,
                                 Decoder decode, QObject* receiver, Completion done);

    // The Retry-After header as a wait: 60 when absent or not a number, bounded to 0..300.
    static double retryAfterSeconds(const QByteArray& header);
    // Hosts whose self-signed certificates the development environment accepts.
    static bool isLocalDevelopmentHost(const QString& host);

private:
    struct Attempt;
    void sendAttempt(std::shared_ptr<Attempt> state);
    void finishAttempt(std::shared_ptr<Attempt> state, QNetworkReply* reply);
    void retryOrFail(std::shared_ptr<Attempt> state, ApiError failure);
    double backoff(double baseDelay, int attempt) const;

    UserDefaults& m_defaults;
    ApiEnvironment m_environment;
    QNetworkAccessManager* m_network;
    Scheduler m_scheduler;
};

} // namespace velmora::runtimes
