/*
 * Drives the tab through its main screens against the fixture application and saves a picture of
 * each. One view is carried from the first load through Setup to the schema list and the diagram,
 * so the order of the steps matters: the picture that shows a need for setup has to be taken
 * before Setup runs.
 */
#include "database/sitetab/views/MigrationOutputSheet.h"
#include "database/sitetab/views/SchemaBrowserView.h"
#include "database/sitetab/views/SiteDatabaseView.h"

#include "../../../rails/RailsFixture.h"
#include "models/ProjectSite.h"
#include "support/PictureReady.h"
#include "support/TempHome.h"

#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::database::sitetab;
using namespace velmora::database::sitetab::views;

// The tab at its usual size with the fixture application's real data, saved as PNG files into
// VELMORA_SCREENSHOT_DIR (a temporary folder when unset) for a person to look at.
TEST(DatabaseTabScreens, ManagementSchemaAndOutput) {
    test::TempHome home;
    test::RailsFixtureApp app;
    QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = home.path() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    // A failed ASSERT_TRUE returns from the lambda alone, so the screens after it are still tried.
    const auto save = [&folder](QWidget& widget, const char* name) {
        ASSERT_TRUE(test::readyForPicture(widget)); // the diagram's glide too
        ASSERT_TRUE(widget.grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
    };
    ProjectSite site{QStringLiteral("Shop"), app.path()};
    SiteDatabaseView view(site, {});
    view.resize(1100, 760);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.refreshButton()->isEnabled(); }, std::chrono::seconds(60)));
    save(view, "database-tab-needs-setup");
    view.model().run(DatabaseCommand::Setup);
    // Waiting for the end of loading as well as for the sheet keeps the old status out of the
    // management picture taken below.
    ASSERT_TRUE(test::waitUntil([&] { return view.outputSheet() && !view.model().isLoading(); }, std::chrono::seconds(60)));
    save(*view.outputSheet(), "database-tab-output");
    view.outputSheet()->close();
    save(view, "database-tab-management");
    view.selectTab(DatabaseTab::Schema);
    SchemaBrowserView* browser = view.schemaBrowser();
    browser->tableList()->setCurrentIndex(browser->tableModel()->index(0));
    save(view, "database-tab-schema");
    view.model().setViewMode(SchemaViewMode::Diagram);
    save(view, "database-tab-diagram");
}
