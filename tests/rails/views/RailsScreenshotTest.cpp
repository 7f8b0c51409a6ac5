/*
 * Walks through the site tabs with real widgets and stores a PNG of each, which makes the test a
 * picture maker more than a check of values. The tabs come from the registry once wireRailsArea
 * has filled it, and each must finish loading and be ready before it is grabbed. On the rake tab
 * the walk goes on through the arguments prompt, a run and its output, so those steps depend on
 * one another.
 */
#include "RailsViewSupport.h"

#include "models/ProjectSite.h"
#include "rails/views/ListingModel.h"
#include "rails/views/RailsWiring.h"
#include "rails/views/SiteRakeTasksView.h"
#include "rails/views/TaskSheets.h"
#include "sites/views/SiteTabHost.h"
#include "support/PictureReady.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace velmora;
using namespace velmora::rails::views;
using velmora::test::waitUntil;

// Saves the five tabs of the fixture site, as the site page hosts them, and a task run with
// arguments, when VELMORA_SCREENSHOT_DIR names a folder.
using RailsScreens = test::RailsViewFixture;

TEST_F(RailsScreens, RailsToolsTabsScreenshots) {
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    // The skip leaves the test at once, so an ordinary run pays nothing for the pictures.
    if (folder.isEmpty())
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    // A fixed appearance keeps the pictures the same whatever the desktop's own setting is.
    ui::applyAppearance(*qApp, ui::Appearance::Light);
    test::RailsFixtureApp app;
    ProjectSite site(QStringLiteral("shop"), app.path(), QStringLiteral("shop.test"));
    site.setStatus(SiteStatus::Running);
    sites::views::SiteTabRegistry registry;
    // Must come before the loop, because create() below relies on the tabs registered here.
    wireRailsArea(registry, services());
    const std::pair<SiteDetailTab, QString> tabs[] = {
        {SiteDetailTab::Rails, QStringLiteral("rails-config")},
        {SiteDetailTab::Routes, QStringLiteral("rails-routes")},
        {SiteDetailTab::RakeTasks, QStringLiteral("rails-tasks")},
        {SiteDetailTab::Notes, QStringLiteral("rails-notes")},
        {SiteDetailTab::Stats, QStringLiteral("rails-stats")}};
    for (const auto& [tab, name] : tabs) {
        // With no parent widget the unique_ptr is the only owner, so each tab is gone before the
        // next one is made.
        std::unique_ptr<QWidget> screen(registry.create(tab, site, nullptr));
        screen->resize(1000, 700);
        screen->show();
        // Only tabs built on RailsTabFrame can be asked whether they are loading; the others
        // depend on the readiness check below. The limit is 30 seconds.
        if (auto* frame = qobject_cast<RailsTabFrame*>(screen.get()))
            ASSERT_TRUE(waitUntil([&] { return !frame->isLoading(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(test::readyForPicture(*screen));
        ASSERT_TRUE(screen->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        if (auto* tasks = qobject_cast<SiteRakeTasksView*>(screen.get())) {
            // Run acts on the current row, so the task is looked up by its name in column 1
            // instead of by a fixed row number that would shift with the list.
            for (int row = 0; row < tasks->model()->rowCount(); ++row)
                if (tasks->model()->index(row, 1).data().toString() == QStringLiteral("import[file,limit]"))
                    tasks->table()->setCurrentIndex(tasks->model()->index(row, 0));
            QTest::mouseClick(tasks->runButton(), Qt::LeftButton);
            // This task takes arguments, so the click opens the prompt first. It must be there
            // before its fields are used.
            ASSERT_TRUE(tasks->argumentsPrompt());
            // The fields follow the order in the brackets: file first, then limit.
            QTest::keyClicks(tasks->argumentsPrompt()->fields()[0], QStringLiteral("products.csv"));
            QTest::keyClicks(tasks->argumentsPrompt()->fields()[1], QStringLiteral("25"));
            ASSERT_TRUE(test::readyForPicture(*tasks->argumentsPrompt()));
            ASSERT_TRUE(
                tasks->argumentsPrompt()->grab().save(folder + QStringLiteral("/rails-task-arguments.png")));
            // The prompt's button is found by its caption, so a changed caption means that no run
            // is started.
            for (auto* b : tasks->argumentsPrompt()->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Run Task"))
                    QTest::mouseClick(b, Qt::LeftButton);
            // The output is pictured only after the run has left the list of running tasks, so the
            // sheet shows the finished text.
            ASSERT_TRUE(waitUntil([&] { return tasks->runningTasks().isEmpty(); }, std::chrono::seconds(30)));
            ASSERT_TRUE(tasks->outputSheet());
            ASSERT_TRUE(test::readyForPicture(*tasks->outputSheet()));
            ASSERT_TRUE(tasks->outputSheet()->grab().save(folder + QStringLiteral("/rails-task-output.png")));
        }
    }
}
