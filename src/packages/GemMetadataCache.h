#pragma once

#include "packages/GemList.h"
#include "platform/Result.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace velmora::packages {

// A gem's summary and links as the service gave them, and when they were fetched.
struct GemMetadata {
    GemLinks links;
    QDateTime cachedAt;
};

// The gem record of the service's answer; a body that is JSON but not an object gives an empty
// record. Fails when the body is not JSON.
Result<GemMetadata, QString> metadataFromServiceJson(const QByteArray& body, const QDateTime& now);

// The cache file's JSON (gem name to record, dates as seconds since 2001-01-01 UTC) and back.
QByteArray encodeGemMetadata(const QHash<QString, GemMetadata>& cache);
Result<QHash<QString, GemMetadata>, QString> decodeGemMetadata(const QByteArray& bytes);

// The one gem metadata cache of the application, shared by every Gems tab; main thread only.
// An entry is fresh for a day, also across restarts (the file is read at start); a failed fetch
// stores an empty entry unless one is held already. The cache file is written atomically after
// every change.
class GemMetadataCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFreshSeconds = 86400;
    using Done = std::function<void(std::optional<GemMetadata>)>;

    // `serviceUrl` is read at each request (a setting).
    GemMetadataCache(QString cacheFile, std::function<QString()> serviceUrl, QObject* parent = nullptr);

    std::optional<GemMetadata> cachedMetadata(const QString& name) const;
    // Answers from the cache when fresh; otherwise asks the service (the name percent-encoded).
    // A second call for a name in flight answers after half a second with what is cached then.
    // `done` runs on the main thread, not at all when `receiver` is gone.
    void fetchMetadata(const QString& name, QObject* receiver, Done done);

    QString cacheFile() const { return m_cacheFile; }

    // A request fails when no byte came for `idle`, and when the whole reply took longer than
    // `total` (a reply that trickles in never holds the list up for long).
    static constexpr std::chrono::milliseconds kIdleLimit{10000};
    static constexpr std::chrono::milliseconds kTotalLimit{20000};
    void setRequestLimits(std::chrono::milliseconds idle, std::chrono::milliseconds total);

private:
    void loadCache();
    void saveCache();
    void finish(const QString& name, Result<GemMetadata, QString> fetched, const QPointer<QObject>& receiver,
                const Done& done);

    QHash<QString, GemMetadata> m_cache;
    QSet<QString> m_ongoing;
    QString m_cacheFile;
    std::function<QString()> m_serviceUrl;
    QNetworkAccessManager* m_network;
    std::chrono::milliseconds m_idleLimit = kIdleLimit;
    std::chrono::milliseconds m_totalLimit = kTotalLimit;
};

} // namespace velmora::packages
