#pragma once

#include "database/DataRecords.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velmora::database::records {

// "Equals", "Not Equals", …: the label of an operator in the filter row.
QString operatorLabel(FilterOperator op);

// One filter: a column, an operator and, unless the operator needs none, a value. Every change
// after the row was built is reported through updated().
class FilterRowView : public QWidget {
    Q_OBJECT
public:
    FilterRowView(const DataFilter& filter, const std::vector<ColumnInfo>& columns,
                  QWidget* parent = nullptr);

    DataFilter filter() const;
    QComboBox* columnPicker() const { return m_column; }
    QComboBox* operatorPicker() const { return m_operator; }
    QLineEdit* valueField() const { return m_value; }
    QToolButton* removeButton() const { return m_remove; }

signals:
    void updated(const DataFilter& filter);
    void removeRequested();

private:
    void report();

    QComboBox* m_column;
    QComboBox* m_operator;
    QLineEdit* m_value;
    QToolButton* m_remove;
    QString m_columnName; // kept when the entry's column is not among the choices
};

// The grid's filter list: one row per entry, "Clear All" and "Add Filter". A change of the list
// that should reload the grid is announced by filtersChanged(); adding an entry is not one.
class RecordFilterPanel : public QWidget {
    Q_OBJECT
public:
    explicit RecordFilterPanel(QWidget* parent = nullptr);

    void setColumns(std::vector<ColumnInfo> columns);
    const std::vector<DataFilter>& filters() const { return m_filters; }
    QList<FilterRowView*> rows() const { return m_rows; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* clearButton() const { return m_clear; }

signals:
    void filtersChanged();
    void filtersEdited(); // also on an added entry, which starts no load

private:
    void rebuild();

    std::vector<ColumnInfo> m_columns;
    std::vector<DataFilter> m_filters;
    QList<FilterRowView*> m_rows;
    QVBoxLayout* m_rowsLayout;
    QLabel* m_empty;
    QPushButton* m_clear;
    QPushButton* m_add;
};

} // namespace velmora::database::records
