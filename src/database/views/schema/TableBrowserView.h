#pragma once

#include "database/DatabaseRecords.h"
#include "database/views/schema/CardList.h"

#include <QWidget>

class QListView;

namespace velmora::database::views {

// The Browser mode of the database manager: six overview cards (rows, columns, size, indexes,
// relations, primary key) over the table's columns, indexes and foreign keys.
class TableBrowserView : public QWidget {
    Q_OBJECT
public:
    explicit TableBrowserView(const DatabaseTableInfo& table, QWidget* parent = nullptr);

    // Title and value of each overview card, in order.
    static std::vector<std::pair<QString, QString>> overview(const DatabaseTableInfo& table);
    // The headings and rows below the cards.
    static std::vector<Card> sections(const DatabaseTableInfo& table);

    QListView* list() const { return m_list; }
    CardListModel* model() const { return m_model; }

private:
    CardListModel* m_model;
    QListView* m_list;
};

} // namespace velmora::database::views
