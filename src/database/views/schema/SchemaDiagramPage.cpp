/*
 * Draws a project's parsed schema files as a relationship diagram and shows the selected table
 * beside it. A reload discovers the files on the worker m_tasks, then hands the list to the main
 * thread, where apply() swaps it into m_files and shows the first file. The diagram shares
 * ownership of that list, so a replaced list must outlive the call that gives the diagram its new
 * tables. A stack of three pages follows the state: reading, no file, diagram.
 */
#include "database/views/schema/SchemaDiagramPage.h"
#include "ui/AccessibleRole.h"
#include "database/views/schema/SchemaWidgets.h"

#include "database/views/schema/RelationshipDiagramView.h"
#include "database/views/schema/TableDetailView.h"
#include "models/ProjectSite.h"
#include "platform/MainThread.h"
#include "platform/ReleaseOnWorker.h"
#include "sites/rails/SchemaFileDiscovery.h"
#include "ui/Widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::database::views {

SchemaDiagramPage::SchemaDiagramPage(ProjectSite& site, QWidget* parent)
    : QWidget(parent)
    , m_site(&site) {
    setAccessibleName(QStringLiteral("Schema Diagram"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 6, 12, 6);
    bar->addWidget(ui::makeLabel(QStringLiteral("Schema"), ui::TextStyle::Subheadline, this, true));
    m_picker = new ui::ComboBox(this);
    m_picker->setAccessibleName(QStringLiteral("Schema file"));
    // activated fires only when the user picks an entry, so filling the picker or setting its
    // index from code does not call showSchemaFile() again.
    connect(m_picker, &QComboBox::activated, this, &SchemaDiagramPage::showSchemaFile);
    bar->addWidget(m_picker);
    bar->addStretch(1);
    layout->addLayout(bar);
    layout->addWidget(ui::makeDivider(this));

    // The order of addWidget() fixes the page numbers used elsewhere: 0 reading, 1 no schema file,
    // 2 diagram with details.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(new ui::EmptyState(QStringLiteral("doc.text"), QStringLiteral("Reading Schema"),
                                          QStringLiteral("Reading the project's schema files..."), m_stack));
    m_stack->addWidget(new ui::EmptyState(QStringLiteral("doc.text"), QStringLiteral("No Schema File"),
                                          QStringLiteral("This project has no schema file under db/ to draw."), m_stack));
    m_split = new QSplitter(Qt::Horizontal, m_stack);
    m_diagram = new RelationshipDiagramView({}, m_split);
    connect(m_diagram, &RelationshipDiagramView::tableSelected, this, &SchemaDiagramPage::selectTable);
    m_detailHolder = new QWidget(m_split);
    new QVBoxLayout(m_detailHolder);
    m_detailHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_detailHolder->layout()->addWidget(new ui::EmptyState(
        QStringLiteral("tablecells"), QStringLiteral("Select a Table"),
        QStringLiteral("Click a table in the diagram to see its columns, indexes and relationships"), m_detailHolder));
    m_split->addWidget(m_diagram);
    m_split->addWidget(m_detailHolder);
    m_split->setStretchFactor(0, 3);
    m_split->setStretchFactor(1, 2);
    m_stack->addWidget(m_split);
    layout->addWidget(m_stack, 1);
    // Runs last because reload() switches m_stack at once, and its result fills the picker and the
    // diagram.
    reload();
}

void SchemaDiagramPage::reload() {
    const JobTracker::Ticket load = m_reloads.start();
    // The path is copied here, on the calling thread, so the worker does not touch m_site; a site
    // that is gone gives an empty path.
    const QString projectPath = m_site ? m_site->projectPath() : QString();
    QPointer<SchemaDiagramPage> self(this);
    m_stack->setCurrentIndex(0);
    m_tasks.async([self, load, projectPath] {
        auto files = std::make_shared<std::vector<SchemaFile>>(SchemaFileDiscovery::discoverSchemaFiles(projectPath));
        postToMain(self, [self, load, files] {
            // Of two overlapping reloads only the newer ticket is current, so a late older result
            // cannot replace the newer files.
            if (load.isCurrent())
                self->apply(std::move(*files));
            else // overtaken by a newer reload
                releaseOnWorker(self->m_tasks, std::move(*files));
        });
    });
}

void SchemaDiagramPage::apply(std::vector<SchemaFile> files) {
    // The old list is held in previous until the end, because the diagram still points into it
    // until setTables() runs below.
    auto previous = std::exchange(m_files, std::make_shared<const std::vector<SchemaFile>>(std::move(files)));
    const std::vector<SchemaFile>& shown = *m_files;
    m_picker->clear();
    for (const SchemaFile& file : shown)
        m_picker->addItem(file.displayName() + QStringLiteral(" (") + file.relativePath + u')');
    m_picker->setVisible(shown.size() > 1);
    if (shown.empty()) {
        m_diagram->setTables(std::shared_ptr<const std::vector<DatabaseTable>>());
        m_stack->setCurrentIndex(1);
    } else {
        showSchemaFile(0);
    }
    // The diagram has let go of the previous reading; it is freed on the page's worker.
    releaseOnWorker(m_tasks, std::move(previous));
    emit loaded();
}

void SchemaDiagramPage::showSchemaFile(int index) {
    // Covers calls from code as well as the picker: -1, or 2 when two files are loaded, leaves the
    // page as it is.
    if (index < 0 || index >= int(m_files->size()))
        return;
    m_picker->setCurrentIndex(index);
    // This aliasing shared_ptr points at one file's tables but shares ownership of the whole list,
    // so no table is copied and the tables live as long as the diagram holds the pointer.
    m_diagram->setTables(
        std::shared_ptr<const std::vector<DatabaseTable>>(m_files, &(*m_files)[size_t(index)].tables));
    m_diagram->applyGridLayout();
    m_stack->setCurrentIndex(2);
}

void SchemaDiagramPage::selectTable(const DatabaseTable& table) {
    m_diagram->setSelectedTable(table);
    // Deletes the placeholder or the previous detail view, so m_detail must be set again right
    // after, before detail() can hand out the old pointer.
    clearLayout(m_detailHolder->layout());
    m_detail = new TableDetailView(table, *m_site, m_detailHolder);
    connect(m_detail, &TableDetailView::startSiteRequested, this, &SchemaDiagramPage::startSiteRequested);
    m_detailHolder->layout()->addWidget(m_detail);
}

} // namespace velmora::database::views
