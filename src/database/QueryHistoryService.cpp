/*
 * Keeps the SQL editor's three lists in memory and writes them back after a change. The
 * constructor loads them; from then on an edit that takes effect changes the vector, emits that
 * list's signal and then saves. Since the signal goes out before the save, directly connected
 * slots run first and already see the new list. The history goes to a file of its own, while saved
 * and favourite queries are written together to the user defaults.
 */
#include "database/QueryHistoryService.h"

#include "platform/UserDefaults.h"

#include <QJsonDocument>

namespace velmora::database {

namespace {

template <typename T> QByteArray toJson(const std::vector<T>& records) {
    return QJsonDocument(recordsToJson(records)).toJson(QJsonDocument::Compact);
}

template <typename T> std::pair<QString, QVariant> stored(const QString& key, const std::vector<T>& records) {
    return {key, toJson(records)};
}

// Missing or unreadable data leaves the list as it is.
template <typename T> bool load(const QByteArray& bytes, std::vector<T>& into) {
    if (bytes.isEmpty())
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Malformed JSON gives a null document, which is no array either, so this one test covers both
    // a parse error and a top-level object.
    if (!document.isArray())
        return false;
    auto records = recordsFromJson<T>(document.array());
    if (!records)
        return false;
    // Assigned only once every record has parsed: a single bad record among fifty leaves the
    // previous list whole instead of half replaced.
    into = std::move(*records);
    return true;
}

} // namespace

QueryHistoryService::QueryHistoryService(UserDefaults& userDefaults, QObject* parent)
    : QObject(parent)
    , m_defaults(userDefaults)
    , m_historyFile(userDefaults.dataFolder() + QLatin1Char('/') + QueryHistoryKeys::historyFile) {
    // The signals this load emits come before a caller can connect to the new object, so owners
    // read the lists through the accessors after construction.
    loadFromUserDefaults();
}

void QueryHistoryService::addToHistory(const QString& query, const QString& database, double executionTime,
                                       int64_t resultCount, const std::optional<QString>& error) {
    QueryHistoryItem item;
    item.query = query;
    item.database = database;
    item.executedAt = QDateTime::currentDateTimeUtc();
    item.executionTime = executionTime;
    item.resultCount = resultCount;
    item.error = error;
    // Running a statement again moves it to the front instead of listing it twice. The match needs
    // both the exact text and the database, so the same SELECT run on two databases keeps two
    // entries. This must precede the insertion, or the new entry would match itself and go too.
    std::erase_if(m_history, [&item](const QueryHistoryItem& old) {
        return old.query == item.query && old.database == item.database;
    });
    m_history.insert(m_history.begin(), std::move(item));
    // The newest is at the front, so the cut drops the oldest: a 101st entry pushes out the last
    // one.
    if (m_history.size() > size_t(maxHistoryItems))
        m_history.resize(size_t(maxHistoryItems));
    emit queryHistoryChanged();
    saveHistory();
}

void QueryHistoryService::saveQuery(const QString& query, const QString& name, const QString& description,
                                    const QStringList& tags) {
    SavedQuery saved;
    saved.name = name;
    saved.query = query;
    saved.description = description;
    saved.tags = tags;
    saved.createdAt = QDateTime::currentDateTimeUtc();
    m_saved.push_back(std::move(saved));
    emit savedQueriesChanged();
    saveQueries();
}

void QueryHistoryService::updateSavedQuery(const SavedQuery& query) {
    const auto it = std::find_if(m_saved.begin(), m_saved.end(),
                                 [&query](const SavedQuery& s) { return s.id == query.id; });
    if (it == m_saved.end())
        return;
    *it = query;
    emit savedQueriesChanged();
    saveQueries();
}

void QueryHistoryService::deleteSavedQuery(const SavedQuery& query) {
    // Favourites are separate copies, so the id has to be removed from both lists, and each
    // signals only if it lost something.
    const auto sameId = [&query](const SavedQuery& s) { return s.id == query.id; };
    if (std::erase_if(m_saved, sameId) > 0)
        emit savedQueriesChanged();
    if (std::erase_if(m_favorites, sameId) > 0)
        emit favoriteQueriesChanged();
    saveQueries();
}

void QueryHistoryService::addToFavorites(const SavedQuery& query) {
    if (std::any_of(m_favorites.begin(), m_favorites.end(),
                    [&query](const SavedQuery& s) { return s.id == query.id; }))
        return;
    m_favorites.push_back(query);
    emit favoriteQueriesChanged();
    saveQueries();
}

void QueryHistoryService::clearHistory() {
    m_history.clear();
    emit queryHistoryChanged();
    saveHistory();
}

void QueryHistoryService::removeHistoryItem(const QUuid& id) {
    std::erase_if(m_history, [&id](const QueryHistoryItem& i) { return i.id == id; });
    emit queryHistoryChanged();
    saveHistory();
}

void QueryHistoryService::removeFavorite(const QUuid& id) {
    std::erase_if(m_favorites, [&id](const SavedQuery& s) { return s.id == id; });
    emit favoriteQueriesChanged();
    saveQueries();
}

void QueryHistoryService::saveToUserDefaults() {
    saveHistory();
    saveQueries();
}

void QueryHistoryService::saveHistory() {
    m_historyFile.write(toJson(m_history));
}

void QueryHistoryService::saveQueries() {
    m_defaults.set({stored(QueryHistoryKeys::savedQueries, m_saved),
                    stored(QueryHistoryKeys::favoriteQueries, m_favorites)});
}

bool QueryHistoryService::flushHistory(std::chrono::milliseconds timeout) {
    return m_historyFile.flush(timeout);
}

void QueryHistoryService::loadFromUserDefaults() {
    const auto history = readStoredDocument(m_historyFile.path(), m_defaults, QueryHistoryKeys::history);
    if (history && history.value() && load(*history.value(), m_history))
        emit queryHistoryChanged();
    if (load(m_defaults.data(QueryHistoryKeys::savedQueries), m_saved))
        emit savedQueriesChanged();
    if (load(m_defaults.data(QueryHistoryKeys::favoriteQueries), m_favorites))
        emit favoriteQueriesChanged();
}

} // namespace velmora::database
