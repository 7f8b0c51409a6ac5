/*
 * Saves pictures of the database screens and checks only that each widget gets ready and its file
 * is written. Nothing compares the images. The tests are skipped unless the environment names a
 * folder. DatabaseTab takes the manager view and then the diagram page through their modes and
 * tabs, saving after each change, and LargeDiagram draws 24 generated tables.
 */
#include "RailsFixture.h"

#include "database/views/schema/DatabaseManagerView.h"
#include "database/views/schema/DatabaseWiring.h"
#include "database/views/schema/RelationshipDiagramView.h"
#include "database/views/schema/SchemaDiagramPage.h"
#include "database/views/schema/TableBrowserSidebar.h"
#include "database/views/schema/TableDetailView.h"
#include "database/views/schema/TableStructureView.h"
#include "models/ProjectSite.h"
#include "support/PictureReady.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QListView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::database::views;
using test::waitUntil;

namespace {

// Saves the screens as PNGs into VELMORA_SCREENSHOT_DIR, for a person to look at.
class Screens : public ::testing::Test {
protected:
    // Skipping here skips the test body as well, and it comes before the appearance is set, so a
    // skipped run leaves the application as it was.
    void SetUp() override {
        folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        if (folder.isEmpty())
            GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
        ui::applyAppearance(*qApp, ui::Appearance::Light);
    }
    // A failed ASSERT leaves only this function, so the test goes on to its next picture. The
    // folder must already exist, because saving does not create it.
    void save(QWidget& widget, const QString& name) {
        ASSERT_TRUE(test::readyForPicture(widget)); // the layout's glide too
        ASSERT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    QString folder;
    // Must stay above the site, whose initialiser reads the project's path: members are built in
    // the order they are declared.
    test::RailsFixture project;
    ProjectSite site{QStringLiteral("Shop"), project.path()};
};

} // namespace

TEST_F(Screens, DatabaseTab) {
    DatabaseManagerView tab(site, DatabaseManagerHosts{});
    tab.resize(1200, 780);
    tab.show();
    DatabaseManagerView* page = &tab;
    // The tables arrive some time after the view is shown, and front() on an empty list would be
    // undefined.
    ASSERT_TRUE(waitUntil([&] { return !page->sidebar()->filteredTables().empty(); }));
    page->selectTable(page->sidebar()->filteredTables().front());
    save(tab, QStringLiteral("database-browser"));
    page->setViewMode(DatabaseManagerView::ViewMode::Structure);
    save(tab, QStringLiteral("database-structure"));
    // The cast fits only while Structure mode is on, so this has to come before the switch to
    // Query.
    qobject_cast<TableStructureView*>(page->modeContent())->selectSection(StructureSection::Sql);
    save(tab, QStringLiteral("database-structure-sql"));
    page->setViewMode(DatabaseManagerView::ViewMode::Query);
    save(tab, QStringLiteral("database-query-placeholder"));
    SchemaDiagramPage diagramPage(site);
    diagramPage.resize(1200, 780);
    diagramPage.show();
    ASSERT_TRUE(waitUntil([&] { return !diagramPage.schemaFiles().empty(); }));
    diagramPage.selectTable(diagramPage.diagram()->tables().front());
    save(diagramPage, QStringLiteral("database-diagram"));
    diagramPage.detail()->selectTab(TableDetailTab::Relationships);
    save(diagramPage, QStringLiteral("database-diagram-relationships"));
    diagramPage.detail()->selectTab(TableDetailTab::Indexes);
    save(diagramPage, QStringLiteral("database-diagram-indexes"));
    // The site must be running and the delay set before the Data tab is selected, because
    // selecting it starts the load.
    site.setStatus(SiteStatus::Running);
    diagramPage.detail()->setSampleDelay(10);
    diagramPage.detail()->selectTab(TableDetailTab::Data);
    save(diagramPage, QStringLiteral("database-diagram-data"));
}

TEST_F(Screens, LargeDiagram) {
    std::vector<DatabaseTable> tables;
    for (int i = 0; i < 24; ++i) {
        DatabaseTable t;
        t.name = QStringLiteral("table_%1").arg(i);
        for (const char* c : {"id", "name", "account_id", "status", "notes", "extra", "more", "created_at"}) {
            TableColumn column;
            column.name = QString::fromLatin1(c);
            column.dataType = column.name == u"id" || column.name.endsWith(u"_id") ? QStringLiteral("integer")
                                                                                    : QStringLiteral("string");
            t.columns.push_back(column);
        }
        // The first table gets no key, since 0 / 3 is 0 and it would refer to itself.
        if (i > 0) {
            ForeignKey key;
            key.fromTable = t.name;
            key.fromColumn = QStringLiteral("account_id");
            // Integer division makes a tree: tables 1 and 2 refer to table_0, 3 to 5 to table_1,
            // and 23 to table_7. That gives the hierarchical layout four levels.
            key.toTable = QStringLiteral("table_%1").arg(i / 3);
            key.toColumn = QStringLiteral("id");
            t.foreignKeys.push_back(key);
        }
        tables.push_back(t);
    }
    RelationshipDiagramView view(tables);
    view.resize(1100, 760);
    view.show();
    view.setSelectedTable(tables[1]);
    save(view, QStringLiteral("diagram-grid"));
    view.applyHierarchicalLayout();
    view.zoomOut();
    view.zoomOut();
    save(view, QStringLiteral("diagram-hierarchy-zoomed-out"));
}
