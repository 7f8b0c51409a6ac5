/*
 * Keeps gem summaries and links in a hash mirrored by a JSON file, and fills it from an HTTP
 * service on request. The constructor loads the file; after that fetchMetadata answers from memory
 * while an entry is fresh, waits briefly if the name is already being fetched, or starts a
 * request. A started request ends in finish, which settles what the hash and the file hold, clears
 * the in-flight mark and calls back. The encoding and parsing functions keep no state of their
 * own.
 */
#include "packages/GemMetadataCache.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace velmora::packages {

namespace {

// Zero point of the dates in the cache file. Encoder and decoder must share it, and files already
// written count from it, so another value would shift the age of stored entries.
const QDateTime& referenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// A missing key, a JSON null and a value of another type all give nothing, so callers need no type
// check.
std::optional<QString> stringMember(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<QString> changelogFrom(const QJsonObject& json, const std::optional<QString>& source) {
    if (auto changelog = stringMember(json, "changelog_uri"); changelog && !changelog->isEmpty())
        return changelog;
    // A documentation link counts only if it mentions changes, in any letter case. One that does
    // not ends the search here, so the fallback below is reached only when the service gave no
    // documentation link or an empty one.
    if (auto docs = stringMember(json, "documentation_uri"); docs && !docs->isEmpty()) {
        const QString lower = docs->toLower();
        if (lower.contains(QLatin1String("changelog")) || lower.contains(QLatin1String("changes")))
            return docs;
        return std::nullopt;
    }
    if (source && source->contains(QLatin1String("github.com")))
        return QString(*source).remove(QStringLiteral(".git")) + QStringLiteral("/releases");
    return std::nullopt;
}

void logLine(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    // Output to a pipe or file is buffered, so without the flush a line could appear much later.
    std::fflush(stdout);
}

} // namespace

Result<GemMetadata, QString> metadataFromServiceJson(const QByteArray& body, const QDateTime& now) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return Result<GemMetadata, QString>::failure(error.errorString());
    // The time comes from the caller, and even an empty record carries it, because freshness is
    // judged by cachedAt.
    GemMetadata metadata{{}, now};
    if (!document.isObject())
        return metadata;
    const QJsonObject json = document.object();
    metadata.links.homepageURL = stringMember(json, "homepage_uri");
    metadata.links.sourceCodeURL = stringMember(json, "source_code_uri");
    metadata.links.summary = stringMember(json, "info");
    metadata.links.changelogURL = changelogFrom(json, metadata.links.sourceCodeURL);
    return metadata;
}

QByteArray encodeGemMetadata(const QHash<QString, GemMetadata>& cache) {
    QJsonObject root;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        QJsonObject entry;
        const GemLinks& links = it->links;
        const std::pair<const char*, const std::optional<QString>*> fields[] = {
            {"changelogURL", &links.changelogURL},
            {"homepageURL", &links.homepageURL},
            {"sourceCodeURL", &links.sourceCodeURL},
            {"summary", &links.summary}};
        // Absent links are left out rather than written as null; decoding turns a missing key back
        // into nothing, so the round trip keeps them.
        for (const auto& [key, value] : fields)
            if (*value)
                entry.insert(QLatin1String(key), **value);
        // Milliseconds become fractional seconds: 2001-01-02 00:00:00.500 UTC is 86400500 ms and
        // is written as 86400.5.
        entry.insert(QStringLiteral("cachedAt"), double(referenceDate().msecsTo(it->cachedAt)) / 1000.0);
        root.insert(it.key(), entry);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// All or nothing: one entry without a numeric date rejects the whole file, and loadCache then
// starts with an empty cache. Links of a wrong type are merely dropped.
Result<QHash<QString, GemMetadata>, QString> decodeGemMetadata(const QByteArray& bytes) {
    using Out = Result<QHash<QString, GemMetadata>, QString>;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Out::failure(QStringLiteral("The data isn't in the correct format."));
    QHash<QString, GemMetadata> cache;
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        if (!it.value().isObject() || !entry.value(QStringLiteral("cachedAt")).isDouble())
            return Out::failure(QStringLiteral("The entry \"%1\" has no valid \"cachedAt\".").arg(it.key()));
        GemMetadata metadata;
        metadata.links = {stringMember(entry, "changelogURL"), stringMember(entry, "homepageURL"),
                          stringMember(entry, "sourceCodeURL"), stringMember(entry, "summary")};
        metadata.cachedAt =
            referenceDate().addMSecs(qint64(entry.value(QStringLiteral("cachedAt")).toDouble() * 1000.0));
        cache.insert(it.key(), metadata);
    }
    return cache;
}

GemMetadataCache::GemMetadataCache(QString cacheFile, std::function<QString()> serviceUrl, QObject* parent)
    : QObject(parent)
    , m_cacheFile(std::move(cacheFile))
    , m_serviceUrl(std::move(serviceUrl))
    , m_network(new QNetworkAccessManager(this)) {
    // Reads the file synchronously, so stored entries can be used as soon as the object exists.
    loadCache();
}

void GemMetadataCache::loadCache() {
    // No file yet is the normal first start and is not logged.
    if (!QFileInfo::exists(m_cacheFile))
        return;
    QFile file(m_cacheFile);
    auto decoded = file.open(QIODevice::ReadOnly)
                       ? decodeGemMetadata(file.readAll())
                       : Result<QHash<QString, GemMetadata>, QString>::failure(file.errorString());
    if (decoded) {
        m_cache = decoded.value();
        return;
    }
    logLine(QStringLiteral("Failed to load gem metadata cache: ") + decoded.error());
    m_cache.clear();
}

// A failed write is only logged; the hash keeps the new entry, and the next save writes the whole
// hash again.
void GemMetadataCache::saveCache() {
    if (auto written = writeFileAtomically(m_cacheFile, encodeGemMetadata(m_cache)); !written)
        logLine(QStringLiteral("Failed to save gem metadata cache: ") + written.error());
}

std::optional<GemMetadata> GemMetadataCache::cachedMetadata(const QString& name) const {
    const auto entry = m_cache.constFind(name);
    if (entry == m_cache.constEnd())
        return std::nullopt;
    // An age of exactly 86400 seconds still counts as fresh, 86401 does not. The stale entry stays
    // in the hash, where finish can fall back on it.
    if (entry->cachedAt.secsTo(QDateTime::currentDateTimeUtc()) > kFreshSeconds)
        return std::nullopt;
    return *entry;
}

void GemMetadataCache::setRequestLimits(std::chrono::milliseconds idle, std::chrono::milliseconds total) {
    m_idleLimit = idle;
    m_totalLimit = total;
}

void GemMetadataCache::fetchMetadata(const QString& name, QObject* receiver, Done done) {
    // The weak pointer becomes null when the receiver is destroyed, so a late answer is dropped
    // instead of calling into a dead object.
    QPointer<QObject> guard(receiver);
    if (auto fresh = cachedMetadata(name)) {
        // The zero timer delivers a cached answer from the event loop, after this call has
        // returned.
        QTimer::singleShot(0, this, [guard, done, fresh] {
            if (guard)
                done(fresh);
        });
        return;
    }
    if (m_ongoing.contains(name)) {
        // This caller is not attached to the running request. If that one needs longer than 500
        // ms, the answer is empty, or holds nothing new.
        QTimer::singleShot(500, this, [this, guard, done, name] {
            if (guard)
                done(cachedMetadata(name));
        });
        return;
    }
    // From here each path must end in finish, which removes the name; a name left in the set would
    // send later calls into the waiting branch above.
    m_ongoing.insert(name);
    const QString base = m_serviceUrl();
    // The base may end with a slash or not. Encoding keeps the name a single path segment: "a/b"
    // becomes "a%2Fb".
    QUrl url(base + (base.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
             QStringLiteral("api/v1/gems/") + QString::fromLatin1(QUrl::toPercentEncoding(name)) +
             QStringLiteral(".json"));
    // An empty setting yields a relative address, which QUrl accepts as valid, hence the test of
    // the scheme. Here the callback runs before fetchMetadata returns.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        finish(name, Result<GemMetadata, QString>::failure(QStringLiteral("bad service address")), guard, done);
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_idleLimit.count()));
    QNetworkReply* reply = m_network->get(request);
    // Owned by the reply, so the timer disappears with it and cannot fire for a deleted request.
    auto* total = new QTimer(reply);
    total->setSingleShot(true);
    connect(total, &QTimer::timeout, reply, [reply] {
        // Set before abort, because abort emits finished at once and the handler reads this
        // property to tell a timeout from other errors.
        reply->setProperty("velmoraOverTime", true);
        reply->abort();
    });
    total->start(m_totalLimit);
    connect(reply, &QNetworkReply::finished, this, [this, reply, name, guard, done] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->property("velmoraOverTime").toBool())
            finish(name,
                   Result<GemMetadata, QString>::failure(
                       QStringLiteral("no whole reply within %1 s").arg(m_totalLimit.count() / 1000.0)),
                   guard, done);
        else if (reply->error() != QNetworkReply::NoError && status == 0)
            finish(name, Result<GemMetadata, QString>::failure(reply->errorString()), guard, done);
        else if (status != 200)
            finish(name, Result<GemMetadata, QString>::failure(QStringLiteral("HTTP status %1").arg(status)), guard,
                   done);
        else
            finish(name, metadataFromServiceJson(reply->readAll(), QDateTime::currentDateTimeUtc()), guard, done);
    });
}

// Single end of every started fetch, good or bad. The callback receives a record even after a
// failure.
void GemMetadataCache::finish(const QString& name, Result<GemMetadata, QString> fetched,
                              const QPointer<QObject>& receiver, const Done& done) {
    GemMetadata result;
    if (fetched) {
        result = fetched.value();
        m_cache.insert(name, result);
        saveCache();
    } else {
        logLine(QStringLiteral("Failed to fetch metadata for gem ") + name + QStringLiteral(": ") + fetched.error());
        if (m_cache.contains(name)) {
            // An older record beats an empty one. Its date is left alone, so a stale entry stays
            // stale and the next call asks again.
            result = m_cache.value(name);
        } else {
            // Stamped with the current time, the empty record counts as fresh and holds back
            // repeated requests for this gem.
            result = GemMetadata{{}, QDateTime::currentDateTimeUtc()};
            m_cache.insert(name, result);
            saveCache();
        }
    }
    // Cleared before the callback, so that a fetch started from inside it is not mistaken for one
    // in flight.
    m_ongoing.remove(name);
    if (receiver)
        done(result);
}

} // namespace velmora::packages
