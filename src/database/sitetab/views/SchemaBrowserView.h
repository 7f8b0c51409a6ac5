#pragma once

#include "database/sitetab/SiteDatabaseModel.h"

#include <QAbstractListModel>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace velmora {
class ProjectSite;
}

namespace velmora::ui {
class SearchBar;
}

namespace velmora::database::views {
class RelationshipDiagramView;
}

namespace velmora::database::sitetab::views {

// The tables of the schema browser's list: the name over "N columns • N indexes • N relationships".
// It points into the tab model's reading and is given the new tables on every change of it, before
// the reading it replaced is let go.
class SchemaTableListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, DetailRole };
    using QAbstractListModel::QAbstractListModel;

    void setTables(std::vector<const DatabaseTable*> tables);
    const std::vector<const DatabaseTable*>& tables() const { return m_tables; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // "3 columns • 1 indexes • 1 relationships"; the plural stays for one and for none.
    static QString detailText(const DatabaseTable& table);

private:
    std::vector<const DatabaseTable*> m_tables;
};

// The Schema sub-tab: the schema file picker, the list or diagram mode, the search over table and
// column names with the list of matching tables beside the selected table's details, or the diagram
// of every table of the file. It shows and changes the tab's model only.
class SchemaBrowserView : public QWidget {
    Q_OBJECT
public:
    SchemaBrowserView(SiteDatabaseModel& model, ProjectSite& site, QWidget* parent = nullptr);

    QToolButton* modeButton(SchemaViewMode mode) const;
    QComboBox* filePicker() const { return m_filePicker; }
    ui::SearchBar* searchBar() const { return m_search; }
    QListView* tableList() const { return m_list; }
    SchemaTableListModel* tableModel() const { return m_tables; }
    QLabel* tableCount() const { return m_tableCount; }
    QLabel* listCount() const { return m_listCount; }
    QWidget* currentState() const; // the main area's page shown
    QWidget* detailPane() const { return m_detail; }
    database::views::RelationshipDiagramView* diagram() const { return m_diagram; }

signals:
    void startSiteRequested(); // the "Start Site" button of a table's data preview

private:
    QWidget* buildHeader();
    QHBoxLayout* buildFileRow(QWidget* header);
    QWidget* buildListMode();
    void refresh();
    void refreshHeader();
    void refreshList();
    void refreshDetail();
    void refreshDiagram();

    SiteDatabaseModel& m_model;
    ProjectSite& m_site;
    QToolButton* m_listButton = nullptr;
    QToolButton* m_diagramButton = nullptr;
    QComboBox* m_filePicker = nullptr;
    ui::SearchBar* m_search = nullptr;
    QLabel* m_tableCount = nullptr;
    QLabel* m_version = nullptr;
    QStackedWidget* m_states = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_noFiles = nullptr;
    QWidget* m_listMode = nullptr;
    QStackedWidget* m_diagramMode = nullptr;
    QWidget* m_noSchema = nullptr;
    QLabel* m_listCount = nullptr;
    QStackedWidget* m_listStates = nullptr;
    QWidget* m_noMatch = nullptr;
    QListView* m_list = nullptr;
    SchemaTableListModel* m_tables = nullptr;
    QStackedWidget* m_detailHost = nullptr;
    QWidget* m_selectTable = nullptr;
    QWidget* m_detail = nullptr;
    QUuid m_detailTable;
    database::views::RelationshipDiagramView* m_diagram = nullptr;
    QUuid m_diagramSchema;
};

} // namespace velmora::database::sitetab::views
