#pragma once

#include "platform/JobTracker.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora {
class UserDefaults;
}

namespace velmora::runtimes {

class ApiEndpoint;

// The reply of the web interface for one runtime, and the form in which it is cached.
struct RuntimeVersionsResponse {
    QString runtime;
    QStringList versions;
    QString defaultVersion;
    QString latestStable;

    // Every field is required; the failure text says what is wrong.
    static std::optional<RuntimeVersionsResponse> decode(const QByteArray& json, QString* error = nullptr);
    QByteArray encode() const;
    friend bool operator==(const RuntimeVersionsResponse&, const RuntimeVersionsResponse&) = default;
};

struct RuntimeVersionError {
    enum class Kind { NetworkError, ApiError };
    Kind kind = Kind::NetworkError;
    QString message;
    QString description() const;
};

// The catalogue of installable Ruby and Node.js versions: fetched from the web interface, cached in
// the user defaults ("CachedRuntimeVersions_<runtime>", "CachedRuntimeVersionsTime_<runtime>"),
// falling back to a stored reply of any age and then to the built-in lists. Each runtime keeps its
// own fetch time, so a fresh Node.js list never hides a stale Ruby one. Main thread only.
class RuntimeVersionService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCacheValiditySeconds = 3600;

    RuntimeVersionService(ApiEndpoint& api, UserDefaults& defaults, QObject* parent = nullptr);

    QStringList rubyVersions() const { return m_versions.value(QStringLiteral("ruby")); }
    QStringList nodeVersions() const { return m_versions.value(QStringLiteral("node")); }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> lastError() const { return m_lastError; }
    std::optional<QDateTime> lastFetchTime(const QString& runtime) const;
    std::optional<RuntimeVersionsResponse> cachedResponse(const QString& runtime) const;

    // The published list when it is not empty, else the built-in one.
    QStringList getRubyVersions() const;
    QStringList getNodeVersions() const;
    static const QStringList& fallbackRubyVersions();
    static const QStringList& fallbackNodeVersions();

    // Never fails: a failure is logged, kept in lastError, and the stored or built-in list is used.
    // `done` runs on the main thread when the list is settled.
    void fetchVersions(const QString& runtime, bool forceRefresh, std::function<void()> done = {});
    void fetchAllVersions(std::function<void()> done = {});

    bool loadCachedVersions(const QString& runtime, bool allowExpired);
    void saveCachedVersions(const RuntimeVersionsResponse& response, const QString& runtime);

    // Parses a reply and publishes its list, as a successful fetch does.
    void applyResponse(const QString& runtime, const RuntimeVersionsResponse& response);

signals:
    void rubyVersionsChanged();
    void nodeVersionsChanged();
    void isLoadingChanged();
    void lastErrorChanged();

private:
    void publish(const QString& runtime, const QStringList& versions);
    void setLastError(std::optional<QString> error);
    void fetchFailed(const QString& runtime, const RuntimeVersionError& error);

    ApiEndpoint& m_api;
    UserDefaults& m_defaults;
    QHash<QString, QStringList> m_versions;
    QHash<QString, RuntimeVersionsResponse> m_cache;
    QHash<QString, QDateTime> m_lastFetch;
    QHash<QString, JobTracker> m_fetches; // a newer fetch of a runtime drops an older one's answer
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
};

} // namespace velmora::runtimes
