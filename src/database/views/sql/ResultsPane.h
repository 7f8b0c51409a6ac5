#pragma once

#include "database/CompactResult.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace velmora::ui {
class EmptyState;
}

namespace velmora::database::views {

class ResultTableModel;

// The right half of the SQL editor's Editor tab: "Results" over the error box, the result summary
// and grid, or the "No Results" state.
class ResultsPane : public QWidget {
    Q_OBJECT
public:
    explicit ResultsPane(QWidget* parent);

    void showNothing();
    void showError(const QString& message);
    void showResult(std::shared_ptr<const CompactResult> result);

    QTableView* grid() const { return m_grid; }
    ResultTableModel* model() const { return m_model; }
    QLabel* summary() const { return m_summary; }
    QLabel* errorText() const { return m_errorText; }
    QPushButton* exportButton() const { return m_export; }
    ui::EmptyState* emptyState() const { return m_empty; }
    QWidget* currentPage() const;

signals:
    void exportRequested();

private:
    QWidget* makeErrorBox();
    QWidget* makeResultPage();

    QStackedWidget* m_stack;
    ui::EmptyState* m_empty;
    QWidget* m_errorBox = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_resultPage = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_export = nullptr;
    QTableView* m_grid = nullptr;
    ResultTableModel* m_model;
};

// "3 rows • 12.30 ms": the row count in plain digits and the adapter's time in milliseconds.
QString resultSummary(size_t rowCount, double executionTimeSeconds);

} // namespace velmora::database::views
