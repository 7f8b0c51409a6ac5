#pragma once

#include "sites/rails/SchemaRecords.h"

#include <QDialog>

namespace velmora::database::views {

// The sheet the diagram opens on a press and hold: the table's name and up to ten of its columns
// with their types and key and null marks.
class TableDetailSheet : public QDialog {
    Q_OBJECT
public:
    explicit TableDetailSheet(const DatabaseTable& table, QWidget* parent = nullptr);
    const DatabaseTable& table() const { return m_table; }

    // "... and 3 more columns" for a table of 13 columns; empty up to 10.
    static QString moreText(const DatabaseTable& table);
    // "PK", "NOT NULL" as they apply to a column.
    static QStringList columnTags(const TableColumn& column);

private:
    DatabaseTable m_table;
};

} // namespace velmora::database::views
