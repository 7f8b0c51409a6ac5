#pragma once

#include "sites/rails/SchemaRecords.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QStackedWidget;
class QTableView;

namespace velmora {
class ProjectSite;
namespace ui {
class EmptyState;
}
} // namespace velmora

namespace velmora::database::views {

// At most ten sample rows under at most ten columns, with a "..." column when the table has more.
class SampleRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SampleRowsModel(QObject* parent = nullptr);
    void setContent(const DatabaseTable& table, std::vector<TableRow> rows);
    bool hasMoreColumn() const { return m_more; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_columns;
    std::vector<TableRow> m_rows;
    bool m_more = false;
};

// The Data tab of the table detail view: loading, a refusal, the sample grid, or an invitation to
// load. It shows what it is given and asks for a load through loadRequested().
class DataPreviewView : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Error, Rows, Empty };
    DataPreviewView(const DatabaseTable& table, ProjectSite& site, QWidget* parent = nullptr);

    void present(const std::vector<TableRow>& rows, bool isLoading, const std::optional<QString>& error);
    State state() const { return m_state; }
    SampleRowsModel* model() const { return m_model; }
    QPushButton* startSiteButton() const { return m_startSite; }
    QPushButton* loadButton() const { return m_load; }
    ui::EmptyState* errorView() const { return m_error; }

signals:
    void loadRequested();
    void startSiteRequested();

private:
    void refreshStartSite();
    ui::EmptyState* makeErrorView(const QString& message);

    DatabaseTable m_table;
    QPointer<ProjectSite> m_site;
    State m_state = State::Empty;
    SampleRowsModel* m_model;
    QStackedWidget* m_stack;
    ui::EmptyState* m_error;
    QPushButton* m_startSite;
    QPushButton* m_load;
};

} // namespace velmora::database::views
