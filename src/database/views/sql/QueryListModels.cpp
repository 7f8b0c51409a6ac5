/*
 * Feeds the rows of three query lists to Qt views and holds the text, symbol and colour helpers
 * for them. The history and saved models take a whole new vector at a time inside a model reset,
 * while the template model stores nothing and reads the built-in list on demand. In all three,
 * data() first turns the index into a record pointer through a bounds-checked accessor, then picks
 * the value by role; a bad index or unknown role yields an invalid QVariant.
 */
#include "database/views/sql/QueryListModels.h"

#include "ui/Theme.h"

#include <QTextBoundaryFinder>

namespace velmora::database::views {

namespace {
const QString kBullet = QStringLiteral(" \u2022 ");
} // namespace

// Counts characters by walking grapheme boundaries and stops at the first one past the limit, so a
// long query is not scanned to its end. With limit 3, "abcd" sets the cut after "c", meets a
// fourth character and returns "abc..."; "abc" runs out of boundaries first and comes back whole.
// The dots come on top of the limit, which must be at least 1 for the cut to be set.
QString shortenedQuery(const QString& query, int limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, query);
    int characters = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() != -1) {
        ++characters;
        // The position is in UTF-16 units, which is what left() takes, while the count is in
        // characters. An emoji made of several units counts as one and is not split.
        if (characters == limit)
            cut = finder.position();
        if (characters > limit)
            return query.left(cut) + QStringLiteral("...");
    }
    return query;
}

// An empty list gives an empty string, which stands for "no chip" in TagsRole.
QString joinedTags(const QStringList& tags) {
    return tags.join(QStringLiteral(", "));
}

QString categorySymbol(QueryCategory category) {
    switch (category) {
    case QueryCategory::Select:
        return QStringLiteral("eye");
    case QueryCategory::Insert:
        return QStringLiteral("plus.circle");
    case QueryCategory::Update:
        return QStringLiteral("pencil.circle");
    case QueryCategory::Delete:
        return QStringLiteral("trash.circle");
    case QueryCategory::Aggregate:
        return QStringLiteral("function");
    case QueryCategory::Schema:
        return QStringLiteral("building.columns");
    case QueryCategory::Utility:
        return QStringLiteral("wrench");
    }
    return {};
}

QColor categoryColor(QueryCategory category) {
    switch (category) {
    case QueryCategory::Select:
        return ui::namedColor(ui::NamedColor::Blue);
    case QueryCategory::Insert:
        return ui::namedColor(ui::NamedColor::Green);
    case QueryCategory::Update:
        return ui::namedColor(ui::NamedColor::Orange);
    case QueryCategory::Delete:
        return ui::namedColor(ui::NamedColor::Red);
    case QueryCategory::Aggregate:
        return ui::namedColor(ui::NamedColor::Purple);
    case QueryCategory::Schema:
        return QColor(0x32, 0xAD, 0xE6); // cyan
    case QueryCategory::Utility:
        return ui::namedColor(ui::NamedColor::Gray);
    }
    // Reached only by a value outside the enumerators; a default-constructed QColor is invalid, so
    // isValid() tells it from a real colour.
    return {};
}

// Keeps the order it is given, so the caller has to pass the newest item first. The reset makes
// attached views drop their current row and selection, and pointers got earlier from itemAt() are
// no longer valid afterwards.
void QueryHistoryListModel::setItems(std::vector<QueryHistoryItem> items) {
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

const QueryHistoryItem* QueryHistoryListModel::itemAt(const QModelIndex& index) const {
    return index.isValid() && index.row() < rowCount() ? &m_items[size_t(index.row())] : nullptr;
}

// A list has no child rows, so a valid parent must report 0.
int QueryHistoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant QueryHistoryListModel::data(const QModelIndex& index, int role) const {
    const QueryHistoryItem* item = itemAt(index);
    if (!item)
        return {};
    switch (role) {
    // The row shows at most 50 characters, while the tooltip and assistive tools get the whole
    // statement.
    case Qt::DisplayRole:
    case ShortQueryRole:
        return shortenedQuery(item->query, 50);
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
    case QueryTextRole:
        return item->query;
    case IdRole:
        return item->id;
    case DetailRole:
        return QString(item->database + kBullet + item->formattedExecutionTime() + kBullet +
                       item->formattedResultCount() + QStringLiteral(" rows"));
    // The presence of an error decides, not its text: an error holding an empty message still
    // marks the row as failed.
    case FailedRole:
        return item->error.has_value();
    case TimeRole: {
        // The relative wording of the saved queries' "last used" serves the history's age too.
        SavedQuery age;
        age.lastUsed = item->executedAt;
        return age.formattedLastUsed();
    }
    default:
        return {};
    }
}

// m_favorite runs parallel to m_saved, one flag per row, so the two must be rebuilt together.
// Favourites are matched by id: saved a, b, c with favourite b gives false, true, false. A
// favourite that is not among the saved queries adds no row.
void SavedQueryListModel::setQueries(std::vector<SavedQuery> saved, const std::vector<SavedQuery>& favorites) {
    beginResetModel();
    m_saved = std::move(saved);
    m_favorite.clear();
    // Loops over m_saved because the parameter has already been moved from.
    for (const SavedQuery& query : m_saved)
        m_favorite.push_back(std::any_of(favorites.begin(), favorites.end(),
                                         [&query](const SavedQuery& f) { return f.id == query.id; }));
    endResetModel();
}

const SavedQuery* SavedQueryListModel::queryAt(const QModelIndex& index) const {
    return index.isValid() && index.row() < rowCount() ? &m_saved[size_t(index.row())] : nullptr;
}

// queryAt() comes first because it checks the row; only then may m_favorite be indexed. An invalid
// index counts as not a favourite.
bool SavedQueryListModel::isFavorite(const QModelIndex& index) const {
    return queryAt(index) && m_favorite[size_t(index.row())];
}

int SavedQueryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_saved.size());
}

QVariant SavedQueryListModel::data(const QModelIndex& index, int role) const {
    const SavedQuery* query = queryAt(index);
    if (!query)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case TitleRole:
        return query->name;
    case QueryTextRole:
    case Qt::ToolTipRole:
        return query->query;
    // Saved rows get 100 characters, twice what history rows get.
    case ShortQueryRole:
        return shortenedQuery(query->query, 100);
    case IdRole:
        return query->id;
    case DetailRole:
        return query->description;
    case TagsRole:
        return joinedTags(query->tags);
    case TimeRole:
        return QString(QStringLiteral("Last used: ") + query->formattedLastUsed());
    case FavoriteRole:
        return isFavorite(index);
    default:
        return {};
    }
}

// Hands out a pointer into the list returned by commonTemplates(), so that list has to outlive the
// call and keep its elements in place.
const QueryTemplate* QueryTemplateListModel::templateAt(const QModelIndex& index) const {
    return index.isValid() && index.row() < rowCount() ? &QueryTemplate::commonTemplates()[size_t(index.row())]
                                                       : nullptr;
}

int QueryTemplateListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(QueryTemplate::commonTemplates().size());
}

QVariant QueryTemplateListModel::data(const QModelIndex& index, int role) const {
    const QueryTemplate* entry = templateAt(index);
    if (!entry)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case TitleRole:
    // The name doubles as the id, so two templates with the same name could not be told apart by
    // IdRole.
    case IdRole:
        return entry->name;
    case QueryTextRole:
    // Unlike in the other two models, the short query is the full text here, with no cut.
    case ShortQueryRole:
    case Qt::ToolTipRole:
        return entry->query;
    case DetailRole:
        return entry->description;
    case CategoryRole:
        return rawValue(entry->category);
    default:
        return {};
    }
}

} // namespace velmora::database::views
