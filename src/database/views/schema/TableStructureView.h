#pragma once

#include "database/DatabaseRecords.h"

#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace velmora::database::views {

class CardListView;

enum class StructureSection { Columns, Indexes, Constraints, Sql };
QString rawValue(StructureSection section);
std::optional<StructureSection> structureSectionFromRaw(const QString& raw);
// The number on a section's button: none for SQL and for empty indexes or constraints.
std::optional<int> sectionCount(const DatabaseTableInfo& table, StructureSection section);

// The Structure mode of the database manager: the table's columns, indexes and foreign keys as
// detail cards, and its CREATE TABLE text with a button that copies it.
class TableStructureView : public QWidget {
    Q_OBJECT
public:
    explicit TableStructureView(const DatabaseTableInfo& table, QWidget* parent = nullptr);

    StructureSection selectedSection() const { return m_selected; }
    void selectSection(StructureSection section);
    void copySQL() const;

    QToolButton* sectionButton(StructureSection section) const;
    CardListView* cardList(StructureSection section) const;
    QPlainTextEdit* sqlText() const { return m_sql; }
    QPushButton* copyButton() const { return m_copy; }

private:
    QWidget* makeSectionBar();
    QWidget* makeSqlPage();

    DatabaseTableInfo m_table;
    StructureSection m_selected = StructureSection::Columns;
    QStackedWidget* m_pages = nullptr;
    QPlainTextEdit* m_sql = nullptr;
    QPushButton* m_copy = nullptr;
};

} // namespace velmora::database::views
