#pragma once

#include "platform/JobTracker.h"
#include "platform/TaskOwner.h"
#include "sites/rails/SchemaRecords.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QSplitter;
class QStackedWidget;

namespace velmora {
class ProjectSite;
}

namespace velmora::database::views {

class RelationshipDiagramView;
class TableDetailView;

// The project's parsed schema as a diagram, with the chosen table's details beside it. The schema
// files are read on the page's own worker; leaving the page drops a read that has not finished.
class SchemaDiagramPage : public QWidget {
    Q_OBJECT
public:
    explicit SchemaDiagramPage(ProjectSite& site, QWidget* parent = nullptr);

    void reload();
    const std::vector<SchemaFile>& schemaFiles() const { return *m_files; }
    void showSchemaFile(int index);
    RelationshipDiagramView* diagram() const { return m_diagram; }
    TableDetailView* detail() const { return m_detail; }
    void selectTable(const DatabaseTable& table);

signals:
    void loaded();
    void startSiteRequested();

private:
    void apply(std::vector<SchemaFile> files);

    QPointer<ProjectSite> m_site;
    // Shared with the diagram, which draws one file's tables; a replaced reading is freed on m_tasks.
    std::shared_ptr<const std::vector<SchemaFile>> m_files =
        std::make_shared<const std::vector<SchemaFile>>();
    JobTracker m_reloads; // a newer reload drops the files an older one found
    QComboBox* m_picker;
    QStackedWidget* m_stack;
    QSplitter* m_split;
    RelationshipDiagramView* m_diagram = nullptr;
    TableDetailView* m_detail = nullptr;
    QWidget* m_detailHolder;
    TaskOwner m_tasks{QStringLiteral("com.velmora.database.schema"), TaskOwner::Kind::Serial};
};

} // namespace velmora::database::views
