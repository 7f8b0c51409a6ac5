#include "database/QueryHistoryService.h"

#include "platform/UserDefaults.h"

#include <QJsonDocument>

namespace velmora::database {

namespace {

template <typename T> std::pair<QString, QVariant> stored(const QString& key, const std::vector<T>& records) {
    return {key, QJsonDocument(recordsToJson(records)).toJson(QJsonDocument::Compact)};
}

// Missing or unreadable data leaves the list as it is.
template <typename T> bool load(const UserDefaults& defaults, const QString& key, std::vector<T>& into) {
    const QByteArray bytes = defaults.data(key);
    if (bytes.isEmpty())
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return false;
    auto records = recordsFromJson<T>(document.array());
    if (!records)
        return false;
    into = std::move(*records);
    return true;
}

} // namespace

QueryHistoryService::QueryHistoryService(UserDefaults& userDefaults, QObject* parent)
    : QObject(parent)
    , m_defaults(userDefaults) {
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
    std::erase_if(m_history, [&item](const QueryHistoryItem& old) {
        return old.query == item.query && old.database == item.database;
    });
    m_history.insert(m_history.begin(), std::move(item));
    if (m_history.size() > size_t(maxHistoryItems))
        m_history.resize(size_t(maxHistoryItems));
    emit queryHistoryChanged();
    saveToUserDefaults();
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
    saveToUserDefaults();
}

void QueryHistoryService::updateSavedQuery(const SavedQuery& query) {
    const auto it = std::find_if(m_saved.begin(), m_saved.end(),
                                 [&query](const SavedQuery& s) { return s.id == query.id; });
    if (it == m_saved.end())
        return;
    *it = query;
    emit savedQueriesChanged();
    saveToUserDefaults();
}

void QueryHistoryService::deleteSavedQuery(const SavedQuery& query) {
    const auto sameId = [&query](const SavedQuery& s) { return s.id == query.id; };
    if (std::erase_if(m_saved, sameId) > 0)
        emit savedQueriesChanged();
    if (std::erase_if(m_favorites, sameId) > 0)
        emit favoriteQueriesChanged();
    saveToUserDefaults();
}

void QueryHistoryService::addToFavorites(const SavedQuery& query) {
    if (std::any_of(m_favorites.begin(), m_favorites.end(),
                    [&query](const SavedQuery& s) { return s.id == query.id; }))
        return;
    m_favorites.push_back(query);
    emit favoriteQueriesChanged();
    saveToUserDefaults();
}

void QueryHistoryService::clearHistory() {
    m_history.clear();
    emit queryHistoryChanged();
    saveToUserDefaults();
}

void QueryHistoryService::removeHistoryItem(const QUuid& id) {
    std::erase_if(m_history, [&id](const QueryHistoryItem& i) { return i.id == id; });
    emit queryHistoryChanged();
    saveToUserDefaults();
}

void QueryHistoryService::removeFavorite(const QUuid& id) {
    std::erase_if(m_favorites, [&id](const SavedQuery& s) { return s.id == id; });
    emit favoriteQueriesChanged();
    saveToUserDefaults();
}

void QueryHistoryService::saveToUserDefaults() {
    m_defaults.set({stored(QueryHistoryKeys::history, m_history),
                    stored(QueryHistoryKeys::savedQueries, m_saved),
                    stored(QueryHistoryKeys::favoriteQueries, m_favorites)});
}

void QueryHistoryService::loadFromUserDefaults() {
    if (load(m_defaults, QueryHistoryKeys::history, m_history))
        emit queryHistoryChanged();
    if (load(m_defaults, QueryHistoryKeys::savedQueries, m_saved))
        emit savedQueriesChanged();
    if (load(m_defaults, QueryHistoryKeys::favoriteQueries, m_favorites))
        emit favoriteQueriesChanged();
}

} // namespace velmora::database
