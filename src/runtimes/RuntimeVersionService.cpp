/*
 * Supplies the lists of installable Ruby and Node versions, taken from the web API, a saved copy
 * or a built-in list. A fetch goes through the API client, and a good reply is published to
 * listeners, kept in memory and saved with its time; a failed one falls back to the saved copy
 * whatever its age, then to the built-in list if there is still nothing to show. The time of the
 * last good reply, kept per runtime, decides whether the next fetch asks the API at all. Callers
 * learn of the end through a callback, which may run before the fetch call returns.
 */
#include "runtimes/RuntimeVersionService.h"

#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "runtimes/ApiEndpoint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace velmora::runtimes {

namespace {

// The list and its time are saved under separate keys, and loadCachedVersions() needs both;
// changing either prefix makes existing saved lists unreadable.
QString dataKey(const QString& runtime) {
    return QStringLiteral("CachedRuntimeVersions_") + runtime;
}
QString timeKey(const QString& runtime) {
    return QStringLiteral("CachedRuntimeVersionsTime_") + runtime;
}

std::optional<QString> requiredText(const QJsonObject& object, const QString& key, QString* error) {
    const QJsonValue value = object.value(key);
    // A missing key yields an undefined value and fails here like a number or null would. An empty
    // string is accepted.
    if (!value.isString()) {
        if (error)
            *error = QStringLiteral("The reply has no text under \"") + key + u'"';
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

std::optional<RuntimeVersionsResponse> RuntimeVersionsResponse::decode(const QByteArray& json,
                                                                       QString* error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Text that does not parse gives a null document, so this one test covers broken JSON as well
    // as a top-level array.
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("The reply is not a JSON object: ") + parseError.errorString();
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    RuntimeVersionsResponse response;
    // All three are read before any is checked, so when several are missing the error names the
    // last of them.
    const auto runtime = requiredText(object, QStringLiteral("runtime"), error);
    const auto defaultVersion = requiredText(object, QStringLiteral("default_version"), error);
    const auto latest = requiredText(object, QStringLiteral("latest_stable"), error);
    const QJsonValue versions = object.value(QStringLiteral("versions"));
    if (!runtime || !defaultVersion || !latest)
        return std::nullopt;
    if (!versions.isArray()) {
        if (error)
            *error = QStringLiteral("The reply has no list under \"versions\"");
        return std::nullopt;
    }
    const QJsonArray array = versions.toArray();
    response.versions.reserve(array.size());
    for (const QJsonValue& v : array) {
        // One entry that is not text rejects the whole reply, so no partial list is ever returned.
        // An empty list is accepted.
        if (!v.isString()) {
            if (error)
                *error = QStringLiteral("The reply's \"versions\" holds something other than text");
            return std::nullopt;
        }
        response.versions.append(v.toString());
    }
    response.runtime = *runtime;
    response.defaultVersion = *defaultVersion;
    response.latestStable = *latest;
    return response;
}

// Writes the same four keys that decode() requires, because loadCachedVersions() reads the saved
// bytes back with decode(). Change the two together.
QByteArray RuntimeVersionsResponse::encode() const {
    QJsonObject object;
    object.insert(QStringLiteral("runtime"), runtime);
    object.insert(QStringLiteral("versions"), QJsonArray::fromStringList(versions));
    object.insert(QStringLiteral("default_version"), defaultVersion);
    object.insert(QStringLiteral("latest_stable"), latestStable);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString RuntimeVersionError::description() const {
    return kind == Kind::NetworkError ? QStringLiteral("Network error: ") + message : message;
}

RuntimeVersionService::RuntimeVersionService(ApiEndpoint& api, UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_defaults(defaults) {
    SystemLog::log(QStringLiteral("🔧 RuntimeVersionService initialized with API endpoint: ") +
                   m_api.baseAddress());
    // Only unexpired copies are taken at start-up. Without one the published list stays empty
    // until a fetch ends, and getRubyVersions() and getNodeVersions() answer with the built-in
    // lists.
    loadCachedVersions(QStringLiteral("ruby"), false);
    loadCachedVersions(QStringLiteral("node"), false);
}

const QStringList& RuntimeVersionService::fallbackRubyVersions() {
    // The literals are joined before the split, so each line but the last must end in a space or
    // two versions would run together.
    static const QStringList list = QStringLiteral("3.4.4 3.4.3 3.4.2 3.4.1 3.4.0 3.3.6 3.3.5 3.3.4 3.3.3 "
                                                   "3.3.2 3.3.1 3.3.0 3.2.6 3.2.5 3.2.4 3.2.3 3.2.2 3.2.1 "
                                                   "3.2.0 3.1.6 3.1.5 3.1.4 3.1.3 3.1.2 3.1.1 3.1.0 3.0.7 "
                                                   "3.0.6 3.0.5 3.0.4 3.0.3 3.0.2 3.0.1 3.0.0 2.7.8")
                                        .split(u' ');
    return list;
}

const QStringList& RuntimeVersionService::fallbackNodeVersions() {
    static const QStringList list =
        QStringLiteral("22.12.0 22.11.0 22.10.0 22.9.0 22.8.0 20.18.0 20.17.0 20.16.0 "
                       "20.15.1 20.15.0 18.20.4 18.20.3 18.20.2 18.20.1 18.20.0")
            .split(u' ');
    return list;
}

// Unlike rubyVersions(), this does not return an empty list: before the first load, or after a
// reply with no versions, callers get the built-in one.
QStringList RuntimeVersionService::getRubyVersions() const {
    const QStringList list = rubyVersions();
    return list.isEmpty() ? fallbackRubyVersions() : list;
}

QStringList RuntimeVersionService::getNodeVersions() const {
    const QStringList list = nodeVersions();
    return list.isEmpty() ? fallbackNodeVersions() : list;
}

// The time may come from a saved copy loaded at start-up, so it can be older than this object.
std::optional<QDateTime> RuntimeVersionService::lastFetchTime(const QString& runtime) const {
    const auto it = m_lastFetch.constFind(runtime);
    return it == m_lastFetch.cend() ? std::nullopt : std::optional<QDateTime>(*it);
}

std::optional<RuntimeVersionsResponse> RuntimeVersionService::cachedResponse(const QString& runtime) const {
    const auto it = m_cache.constFind(runtime);
    return it == m_cache.cend() ? std::nullopt : std::optional<RuntimeVersionsResponse>(*it);
}

void RuntimeVersionService::publish(const QString& runtime, const QStringList& versions) {
    if (runtime != QStringLiteral("ruby") && runtime != QStringLiteral("node"))
        return;
    // value() gives an empty list for an unknown runtime too. The contains() test lets a first,
    // empty list through as a change instead of taking it for a repeat.
    if (m_versions.value(runtime) == versions && m_versions.contains(runtime))
        return;
    // Stored before the signal, so a slot that reads the list gets the new one.
    m_versions.insert(runtime, versions);
    emit runtime == QStringLiteral("ruby") ? rubyVersionsChanged() : nodeVersionsChanged();
}

void RuntimeVersionService::setLastError(std::optional<QString> error) {
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

void RuntimeVersionService::applyResponse(const QString& runtime, const RuntimeVersionsResponse& response) {
    if (runtime == QStringLiteral("ruby") || runtime == QStringLiteral("node")) {
        publish(runtime, response.versions);
        // Stored even when publish() found the list unchanged, since the default or latest version
        // may still differ.
        m_cache.insert(runtime, response);
    }
}

void RuntimeVersionService::fetchVersions(const QString& runtime, bool forceRefresh,
                                          std::function<void()> done) {
    const auto last = lastFetchTime(runtime);
    // A copy exactly at the age limit is fetched again here, while loadCachedVersions() still
    // accepts it.
    if (!forceRefresh && last && last->secsTo(QDateTime::currentDateTimeUtc()) < kCacheValiditySeconds) {
        SystemLog::log(QStringLiteral("📦 Using cached ") + runtime + QStringLiteral(" versions"));
        if (done)
            done();
        return;
    }
    SystemLog::log(QStringLiteral("🔄 Attempting to fetch fresh ") + runtime +
                   QStringLiteral(" versions from API..."));
    // Each runtime has its own tracker, so a newer Ruby fetch makes an older Ruby fetch stale but
    // leaves a Node fetch alone.
    const JobTracker::Ticket fetch = m_fetches[runtime].start();
    const auto request = m_api.makeRequest(QStringLiteral("runtimes/") + runtime, HttpMethod::Get);
    if (!request) {
        fetchFailed(runtime, {RuntimeVersionError::Kind::NetworkError,
                              QStringLiteral("Failed to create request for runtime: ") + runtime});
        if (done)
            done();
        return;
    }
    // Returns nullopt for a readable body and the error text otherwise, the reverse of decode(),
    // whose result is present on success.
    const auto decoder = [](const QByteArray& body) -> std::optional<QString> {
        QString error;
        return RuntimeVersionsResponse::decode(body, &error) ? std::nullopt : std::optional<QString>(error);
    };
    m_api.performRequestWithRetry(
        *request, 3, 1.0, decoder, this,
        [this, runtime, fetch, done](Result<QByteArray, ApiError> outcome) {
            // Checked before anything is stored, so a late reply cannot overwrite a newer one.
            // done still has to run, or fetchAllVersions() would wait for this runtime forever.
            if (fetch.isStale()) {
                if (done)
                    done(); // a newer fetch publishes instead; this caller still hears the end
                return;
            }
            if (outcome.ok()) {
                // The result is used unchecked below, which relies on the decoder having accepted
                // this same body before the outcome counts as ok.
                const auto response = RuntimeVersionsResponse::decode(outcome.value());
                applyResponse(runtime, *response);
                m_lastFetch.insert(runtime, QDateTime::currentDateTimeUtc());
                saveCachedVersions(*response, runtime);
                SystemLog::log(QStringLiteral("✅ Successfully fetched ") +
                               QString::number(response->versions.size()) + u' ' + runtime +
                               QStringLiteral(" versions"));
            } else {
                const ApiError& e = outcome.error();
                // Errors count as network errors unless the cases below say otherwise. An HTTP
                // error becomes an API error and so loses the "Network error: " prefix; exhausted
                // retries keep the prefix but get a message of their own.
                RuntimeVersionError error{RuntimeVersionError::Kind::NetworkError, e.description()};
                if (e.kind == ApiError::Kind::HttpError)
                    error = {RuntimeVersionError::Kind::ApiError, e.description()};
                else if (e.kind == ApiError::Kind::MaxRetriesExceeded)
                    error.message = QStringLiteral("Failed to fetch ") + runtime +
                                    QStringLiteral(" versions after multiple retries");
                fetchFailed(runtime, error);
            }
            if (done)
                done();
        });
}

void RuntimeVersionService::fetchFailed(const QString& runtime, const RuntimeVersionError& error) {
    SystemLog::log(QStringLiteral("❌ Failed to fetch ") + runtime + QStringLiteral(" versions: ") +
                   error.description());
    setLastError(QStringLiteral("Failed to fetch ") + runtime + QStringLiteral(" versions: ") +
                 error.description());
    // Age is ignored here, because an old list is better than none. If nothing can be loaded, a
    // list published earlier stays, and the built-in one is used only when that is empty.
    loadCachedVersions(runtime, true);
    if (runtime == QStringLiteral("ruby") && rubyVersions().isEmpty()) {
        // Only the published list is filled: cachedResponse() and lastFetchTime() do not change,
        // so the built-in list is not mistaken for a fetched one.
        publish(runtime, fallbackRubyVersions());
        SystemLog::log(QStringLiteral("📦 Using hardcoded Ruby versions as final fallback"));
    } else if (runtime == QStringLiteral("node") && nodeVersions().isEmpty()) {
        publish(runtime, fallbackNodeVersions());
        SystemLog::log(QStringLiteral("📦 Using hardcoded Node.js versions as final fallback"));
    }
}

void RuntimeVersionService::fetchAllVersions(std::function<void()> done) {
    m_isLoading = true;
    emit isLoadingChanged();
    // Cleared before the fetches start, because a request that cannot be created sets its error
    // before fetchVersions() returns.
    setLastError(std::nullopt);
    // Starts at the full count because either fetch may finish inside its own call. With two fresh
    // copies it goes 2, 1, 0 before this method returns; counting up per fetch would end the
    // loading state after the first.
    auto remaining = std::make_shared<int>(2);
    const auto finished = [this, remaining, done] {
        if (--*remaining > 0)
            return;
        m_isLoading = false;
        emit isLoadingChanged();
        if (done)
            done();
    };
    fetchVersions(QStringLiteral("ruby"), false, finished);
    fetchVersions(QStringLiteral("node"), false, finished);
}

// Every false return comes before applyResponse(), so a missing, expired or unreadable copy leaves
// the current lists and times as they were.
bool RuntimeVersionService::loadCachedVersions(const QString& runtime, bool allowExpired) {
    const QByteArray data = m_defaults.data(dataKey(runtime));
    if (data.isEmpty())
        return false;
    const QVariant stored = m_defaults.value(timeKey(runtime));
    // A missing time gives an invalid value and fails this test as well, so a list of unknown age
    // is not used even when expired ones are allowed.
    if (stored.typeId() != QMetaType::QDateTime)
        return false;
    const QDateTime when = stored.toDateTime();
    if (!allowExpired && when.secsTo(QDateTime::currentDateTimeUtc()) > kCacheValiditySeconds)
        return false;
    const auto response = RuntimeVersionsResponse::decode(data);
    if (!response)
        return false;
    applyResponse(runtime, *response);
    // Records the saved time, not the present one. An expired copy used after a failure thus stays
    // expired, and the next fetchVersions() asks the API again.
    m_lastFetch.insert(runtime, when);
    SystemLog::log(QStringLiteral("📦 Loaded cached ") + runtime + QStringLiteral(" versions: ") +
                   QString::number(response->versions.size()) + QStringLiteral(" versions ") +
                   (allowExpired ? QStringLiteral("(expired cache used due to API failure)") : QString()));
    return true;
}

void RuntimeVersionService::saveCachedVersions(const RuntimeVersionsResponse& response,
                                               const QString& runtime) {
    // Called only after a successful fetch, so neither a failure nor the built-in list replaces
    // the last good copy.
    m_defaults.set(dataKey(runtime), response.encode());
    m_defaults.set(timeKey(runtime), QDateTime::currentDateTimeUtc());
}

} // namespace velmora::runtimes
