#pragma once

#include "database/QueryHistoryRecords.h"
#include "platform/StoredDocument.h"

#include <QObject>

namespace velmora {
class UserDefaults;
}

namespace velmora::database {

// The user-defaults keys of the SQL editor's memory, with their (empty) defaults. The history,
// written on every run, lives in a file of its own (historyFile) and is read from its key only
// once, when an older installation still has it there.
struct QueryHistoryKeys {
    static inline const QString history = QStringLiteral("DatabaseManager.QueryHistory");
    static inline const QString historyFile = QStringLiteral("QueryHistory.json");
    static inline const QString savedQueries = QStringLiteral("DatabaseManager.SavedQueries");
    static inline const QString favoriteQueries = QStringLiteral("DatabaseManager.FavoriteQueries");
};

// The SQL editor's memory across launches: the last 100 statements run, the saved queries and the
// favourite ones, each stored as a JSON array: the history in its file in the defaults' data
// folder, written on a worker, the others in the user defaults. Main thread only.
class QueryHistoryService : public QObject {
    Q_OBJECT
public:
    static constexpr int maxHistoryItems = 100;

    explicit QueryHistoryService(UserDefaults& userDefaults, QObject* parent = nullptr);

    const std::vector<QueryHistoryItem>& queryHistory() const { return m_history; }
    const std::vector<SavedQuery>& savedQueries() const { return m_saved; }
    const std::vector<SavedQuery>& favoriteQueries() const { return m_favorites; }

    void addToHistory(const QString& query, const QString& database, double executionTime,
                      int64_t resultCount, const std::optional<QString>& error);
    void saveQuery(const QString& query, const QString& name, const QString& description,
                   const QStringList& tags);
    void updateSavedQuery(const SavedQuery& query);
    void deleteSavedQuery(const SavedQuery& query);
    void addToFavorites(const SavedQuery& query);

    // The editor's own edits of the lists; each saves.
    void clearHistory();
    void removeHistoryItem(const QUuid& id);
    void removeFavorite(const QUuid& id);

    void saveToUserDefaults();
    void loadFromUserDefaults();
    // Waits, bounded, until the history's file holds the last list (for tests and quitting).
    bool flushHistory(std::chrono::milliseconds timeout = std::chrono::seconds(5));

signals:
    void queryHistoryChanged();
    void savedQueriesChanged();
    void favoriteQueriesChanged();

private:
    void saveHistory();
    void saveQueries();

    UserDefaults& m_defaults;
    StoredDocument m_historyFile;
    std::vector<QueryHistoryItem> m_history; // newest first
    std::vector<SavedQuery> m_saved;         // in the order of saving
    std::vector<SavedQuery> m_favorites;     // copies, linked to saved queries by id
};

} // namespace velmora::database
