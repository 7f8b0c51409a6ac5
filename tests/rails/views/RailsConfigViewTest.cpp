/*
 * Checks the tab that shows a Rails application's settings, once with the fixture application and
 * once with an empty folder. Both tests show the view, wait for its background loading and then
 * compare shownSections, which maps each section title to its rows, a row being caption and value
 * in one text. The first test goes on to the labels' accessibility and to a change of environment.
 */
#include "RailsViewSupport.h"

#include "models/ProjectSite.h"
#include "rails/views/SiteRailsConfigView.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::rails::views;
using velmora::test::waitUntil;

using RailsConfigTab = test::RailsViewFixture;

TEST_F(RailsConfigTab, TheFixtureConfigurationIsShownPerEnvironment) {
    test::RailsFixtureApp app;
    ProjectSite site(QStringLiteral("shop"), app.path());
    SiteRailsConfigView view(site);
    view.show();
    // Waiting for the result as well as the end of loading keeps a view that has not started to
    // load from passing.
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading() && view.railsAppInfo(); }));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("shop Rails Config"));
    auto sections = view.shownSections();
    EXPECT_TRUE(sections.value(QStringLiteral("Application Information"))
                    .contains(QStringLiteral("Application Name Shop")));
    EXPECT_TRUE(sections.value(QStringLiteral("Application Information"))
                    .contains(QStringLiteral("Environment Development")));
    EXPECT_TRUE(
        sections.value(QStringLiteral("Database Configuration")).contains(QStringLiteral("Adapter SQLite")));
    // The unit is added for display, as the row ends in "5000ms".
    EXPECT_TRUE(
        sections.value(QStringLiteral("Database Configuration")).contains(QStringLiteral("Timeout 5000ms")));
    // Comparing the whole list also fixes the order of the rows and rules out extra ones.
    EXPECT_EQ(
        sections.value(QStringLiteral("Application Configuration")),
        (QStringList{QStringLiteral("Cache Store Memory_Store"), QStringLiteral("Active Job Adapter Async"),
                     QStringLiteral("Mailer Delivery Test")}));
    // Without issues the section is left out altogether, not shown empty.
    EXPECT_FALSE(sections.contains(QStringLiteral("Configuration Issues")));

    // A screen reader hears the value itself, labelled by its caption.
    QLabel* adapter = nullptr;
    for (QLabel* label : view.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("SQLite"))
            adapter = label;
    // Stops here if no label shows the value, since the accessibility lookup below needs a real
    // widget.
    ASSERT_NE(adapter, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(adapter);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("SQLite"));
    // Each relation pairs another element with its role. The one expected here is the caption that
    // labels the value.
    const auto labels = face->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->text(QAccessible::Name), QStringLiteral("Adapter"));

    // The picker reloads at once.
    view.environmentPicker()->setCurrentIndex(2);
    // Setting the index in code does not count as a user's choice, so activated is sent by hand to
    // start the reload.
    emit view.environmentPicker()->activated(2);
    // No events are processed between the signal and this check, so loading must begin inside the
    // handler itself. Refresh is disabled meanwhile, which keeps a second load from being started
    // there.
    EXPECT_TRUE(view.isLoading());
    EXPECT_FALSE(view.refreshButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    EXPECT_TRUE(view.shownSections()
                    .value(QStringLiteral("Database Configuration"))
                    .contains(QStringLiteral("Database db/production.sqlite3")));
}

TEST_F(RailsConfigTab, AFolderWithoutTheFilesListsItsIssuesInOrder) {
    // The fixture creates this folder and puts nothing in it, so each file the view looks for is
    // missing.
    ProjectSite site(QStringLiteral("empty"), project());
    SiteRailsConfigView view(site);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading() && view.railsAppInfo(); }));
    const auto sections = view.shownSections();
    EXPECT_EQ(sections.value(QStringLiteral("Configuration Issues")),
              (QStringList{QStringLiteral("database.yml not found"), QStringLiteral("Gemfile not found"),
                           QStringLiteral("config/application.rb not found")}));
    // Without its file the database section is absent, while the frontend section still has its
    // three rows.
    EXPECT_FALSE(sections.contains(QStringLiteral("Database Configuration")));
    EXPECT_EQ(sections.value(QStringLiteral("Frontend Stack")).size(), 3);
    // value() gives an empty list for an unknown title too, so this holds whether the section is
    // missing or has no rows.
    EXPECT_TRUE(sections.value(QStringLiteral("Application Configuration")).isEmpty());
}
