#pragma once

#include "database/QueryHistoryRecords.h"
#include "database/QueryTemplates.h"

#include <QAbstractListModel>
#include <QColor>

namespace velmora::database::views {

// The first `limit` user-perceived characters of the query followed by "...", or the query
// unchanged when it is no longer than that. Line breaks stay.
QString shortenedQuery(const QString& query, int limit);

// Tags joined for the saved-query row's chip: "sql, reports".
QString joinedTags(const QStringList& tags);

// The look of a template's category: its symbol and colour.
QString categorySymbol(QueryCategory category);
QColor categoryColor(QueryCategory category);

// Roles shared by the three lists of the SQL editor.
enum QueryListRole {
    QueryTextRole = Qt::UserRole + 1, // the whole query, loaded into the editor when chosen
    ShortQueryRole,                   // the query as the row shows it
    IdRole,
    TitleRole,       // saved query and template name
    DetailRole,      // history: "database • 12 ms • 3 rows"; saved/template: description
    FailedRole,      // history: the statement failed
    TimeRole,        // history: executedAt; saved: "Last used: ..."
    TagsRole,        // saved: the tags chip text, empty without tags
    FavoriteRole,    // saved: counted among the favourites
    CategoryRole,    // template: the category's raw value
};

// The History tab's list: one row per executed statement, newest first.
class QueryHistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setItems(std::vector<QueryHistoryItem> items);
    const QueryHistoryItem* itemAt(const QModelIndex& index) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<QueryHistoryItem> m_items;
};

// The Saved tab's list: the saved queries in the order of saving, each marked when a favourite.
class SavedQueryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setQueries(std::vector<SavedQuery> saved, const std::vector<SavedQuery>& favorites);
    const SavedQuery* queryAt(const QModelIndex& index) const;
    bool isFavorite(const QModelIndex& index) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<SavedQuery> m_saved;
    std::vector<bool> m_favorite;
};

// The Templates tab's list: the built-in templates, in order.
class QueryTemplateListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    const QueryTemplate* templateAt(const QModelIndex& index) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

} // namespace velmora::database::views
