/*
 * Tests the sidebar at two levels. The model is checked alone for its sections, groups, order,
 * colours and badges, by flattening it to text; the view is then shown and driven by mouse,
 * keyboard, focus and accessibility actions. The state shared between view and test is AppState: a
 * choice in the sidebar must change its selected tab or site, and a change there must move the
 * sidebar's current row. Each test builds its own ShellFixture, so sites and organizations never
 * carry over.
 */
#include "ShellFixture.h"

#include "app/views/SidebarView.h"
#include "ui/Theme.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QAccessibleActionInterface>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using Kind = SidebarModel::Kind;

namespace {

// The sidebar's rows as text: headers and items at the top, "  " before a group's sites.
QStringList rows(const SidebarModel& model) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex top = model.index(r, 0);
        QString line = top.data().toString();
        // Only organization groups get their count appended, so a line such as "Work (1)" checks
        // name and count together, while "Uncategorized" stays bare.
        if (top.data(SidebarModel::KindRole).toInt() == int(Kind::Organization))
            line += QStringLiteral(" (%1)").arg(top.data(SidebarModel::CountRole).toInt());
        out << line;
        // Two levels are enough: groups hold sites, and sites hold nothing.
        for (int c = 0; c < model.rowCount(top); ++c)
            out << QStringLiteral("  ") + model.index(c, 0, top).data().toString();
    }
    return out;
}

} // namespace

TEST(Sidebar, SectionsItemsAndGroupsByOrganization) {
    test::ShellFixture f;
    Organization* work = f.addOrganization(QStringLiteral("Work"), QStringLiteral("blue"));
    Organization* empty = f.addOrganization(QStringLiteral("Empty"));
    Organization* acme = f.addOrganization(QStringLiteral("Acme"), QStringLiteral("#007AFF"));
    Q_UNUSED(empty);
    f.addSite(QStringLiteral("api"), work->uuidString());
    f.addSite(QStringLiteral("shop"), acme->uuidString().toLower()); // case never hides a site
    // Neither this id nor the random one below matches an organization. Such sites must still be
    // listed, so they land in "Uncategorized" beside the one with no id at all.
    f.addSite(QStringLiteral("orphan"), QStringLiteral("not-a-uuid"));
    f.addSite(QStringLiteral("gone"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    f.addSite(QStringLiteral("loose"));

    SidebarModel model(f.context(), f.badges);
    // Checks the model's signals and indexes during every change below and aborts on the first
    // inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Acme comes before Work although it was added later, so groups go by name. Empty has no sites
    // and gets no row. Sites under "Uncategorized" keep the order in which they were added.
    EXPECT_EQ(
        rows(model),
        (QStringList{QStringLiteral("RUNTIME MANAGEMENT"), QStringLiteral("Environments"),
                     QStringLiteral("Control Center"), QStringLiteral("SITE MANAGEMENT"),
                     QStringLiteral("Manage Sites"), QStringLiteral("Organizations"),
                     QStringLiteral("Acme (1)"), QStringLiteral("  shop"), QStringLiteral("Work (1)"),
                     QStringLiteral("  api"), QStringLiteral("Uncategorized"), QStringLiteral("  orphan"),
                     QStringLiteral("  gone"), QStringLiteral("  loose"), QStringLiteral("DEVELOPMENT TOOLS"),
                     QStringLiteral("Email Inbox"), QStringLiteral("Debug Sessions"),
                     QStringLiteral("CONFIGURATION"), QStringLiteral("Settings")}));
    // Colour text that is no hex colour gives the accent; "#007AFF" gives (0, 122, 255).
    EXPECT_EQ(model.index(7, 0).data(SidebarModel::ColorRole).value<QColor>(), ui::currentColors().accent);
    // Row numbers count top-level rows from 0 and skip the sites inside groups: 6 is Acme and 7 is
    // Work.
    EXPECT_EQ(model.index(6, 0).data(SidebarModel::ColorRole).value<QColor>(), QColor(0, 122, 255));

    // Moving a site to another organization regroups it.
    f.context().fetch<ProjectSite>().last()->setOrganizationId(work->uuidString());
    // Work held api alone, so the moved site makes 2. No waiting here: the model must have
    // regrouped when the setter returns.
    EXPECT_TRUE(rows(model).contains(QStringLiteral("Work (2)")));
    // A renamed site shows its new name at once; a renamed organization moves its group.
    f.context().fetch<ProjectSite>().first()->setName(QStringLiteral("api2"));
    EXPECT_TRUE(rows(model).contains(QStringLiteral("  api2")));
    acme->setName(QStringLiteral("Zeta"));
    // The new order may arrive later, so it is polled. While "Zeta (1)" is absent indexOf gives
    // -1, which is not greater than Work's row, and the wait goes on.
    ASSERT_TRUE(test::waitUntil([&] {
        return rows(model).indexOf(QStringLiteral("Zeta (1)")) > rows(model).indexOf(QStringLiteral("Work (2)"));
    }));
}

TEST(Sidebar, BadgesShowUnreadMailAndDebugSessions) {
    test::ShellFixture f;
    SidebarModel model(f.context(), f.badges);
    // Plain indexes, not persistent ones, are kept across the badge changes, so those changes must
    // not reset the model or move its rows.
    const QModelIndex inbox = model.indexOfTab(AppState::AppTab::Emails);
    const QModelIndex debug = model.indexOfTab(AppState::AppTab::Debug);
    // No badge is an invalid value rather than a 0, which lets a delegate tell "nothing to show"
    // from a count.
    EXPECT_FALSE(inbox.data(SidebarModel::BadgeRole).isValid());
    f.badges.setUnreadEmails(120);
    // The full number comes through; the model does not cap it.
    EXPECT_EQ(inbox.data(SidebarModel::BadgeRole).toLongLong(), 120);
    EXPECT_EQ(inbox.data(SidebarModel::BadgeColorRole).value<QColor>(), ui::namedColor(ui::NamedColor::Red));
    EXPECT_FALSE(debug.data(SidebarModel::BadgeRole).isValid());
    f.badges.setDebugging(true, 0);
    EXPECT_EQ(debug.data(SidebarModel::BadgeRole).toLongLong(), 0);
}

TEST(Sidebar, SelectionFollowsTheTabAndASiteRowOpensItsPage) {
    test::ShellFixture f;
    Organization* work = f.addOrganization(QStringLiteral("Work"));
    ProjectSite* site = f.addSite(QStringLiteral("blog"), work->uuidString());
    site->setStatus(SiteStatus::Running);
    SidebarView view(f.context(), f.appState, f.badges);
    // A real size and a shown view give the rows the geometry that the clicks below take from
    // visualRect.
    view.resize(250, 700);
    view.show();
    SidebarModel& model = view.sidebarModel();

    // Both directions are checked: first the state moves the view's current row, then the view's
    // current row moves the state.
    f.appState.setSelectedTab(AppState::AppTab::Settings);
    EXPECT_EQ(view.currentIndex(), model.indexOfTab(AppState::AppTab::Settings));
    view.setCurrentIndex(model.indexOfTab(AppState::AppTab::Sites));
    EXPECT_EQ(f.appState.selectedTab(), AppState::AppTab::Sites);

    // A new organization's group is open, so its site row is on screen.
    const QModelIndex row = model.indexOfSite(site);
    // A row in a closed group has an empty rectangle, so the click below would miss it.
    ASSERT_TRUE(view.isExpanded(row.parent()));
    EXPECT_TRUE(row.data(SidebarModel::RunningRole).toBool());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(row).center());
    EXPECT_EQ(f.appState.selectedTab(), AppState::AppTab::SiteDetail);
    EXPECT_EQ(f.appState.selectedSite(), site);
    EXPECT_EQ(f.appState.siteDetailInitialTab(), AppState::SiteDetailTab::Overview);
    EXPECT_TRUE(view.isSelected(site));
    // The open site's highlight is kept by the view itself; Qt's selection model stays empty, so
    // the two must be asked separately.
    EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty());
    // "Manage Sites" leads back to the list from a site's page.
    const QModelIndex manageSites = model.indexOfTab(AppState::AppTab::Sites);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(manageSites).center());
    EXPECT_EQ(f.appState.selectedTab(), AppState::AppTab::Sites);
    EXPECT_FALSE(view.isSelected(site));

    // Closing the group is kept with the organization.
    view.collapse(row.parent());
    EXPECT_FALSE(work->isExpanded());
}

TEST(Sidebar, AnEntryChosenThroughTheAccessibilityTreeOpensItsScreen) {
    test::ShellFixture f;
    SidebarView view(f.context(), f.appState, f.badges);
    view.resize(250, 700);
    view.show();
    f.appState.setSelectedTab(AppState::AppTab::Sites);
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(tree);
    // An ASSERT inside this lambda leaves only the lambda. The test goes on, and the tab check
    // after the call fails as well.
    const auto choose = [tree](const QString& name) {
        QAccessibleInterface* entry = nullptr;
        for (int i = 0; i < tree->childCount() && !entry; ++i)
            if (QAccessibleInterface* child = tree->child(i); child && child->text(QAccessible::Name) == name)
                entry = child;
        ASSERT_TRUE(entry) << name.toStdString();
        ASSERT_TRUE(entry->actionInterface());
        const QStringList actions = entry->actionInterface()->actionNames();
        ASSERT_FALSE(actions.isEmpty());
        // The action is taken by position, so the test does not depend on what it is called.
        entry->actionInterface()->doAction(actions.first());
    };
    choose(QStringLiteral("Organizations"));
    EXPECT_EQ(f.appState.selectedTab(), AppState::AppTab::Organizations);
    // From a site's page, "Manage Sites" leads back to the list.
    f.appState.setSelectedTab(AppState::AppTab::SiteDetail);
    choose(QStringLiteral("Manage Sites"));
    EXPECT_EQ(f.appState.selectedTab(), AppState::AppTab::Sites);
}

TEST(Sidebar, TheDarkLookPaintsADarkSidebar) {
    test::ShellFixture f;
    SidebarView view(f.context(), f.appState, f.badges);
    view.resize(250, 400);
    view.show();
    // Pending events run first, so a new palette is in place before the grab. The pixel sits just
    // inside the bottom right corner.
    const auto corner = [&view] {
        QCoreApplication::processEvents();
        const QImage image = view.viewport()->grab().toImage();
        return image.pixelColor(image.width() - 3, image.height() - 3);
    };
    // Added while the view is on screen, so its rows change before the look does.
    f.addSite(QStringLiteral("blog"));
    ui::applyAppearance(*qApp, ui::Appearance::Dark);
    // Lightness runs from 0 to 255, so 128 splits dark from light.
    EXPECT_LT(corner().lightness(), 128) << corner().name().toStdString();
    // The picture is saved only when the variable names a folder; a normal run writes nothing.
    if (const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR"); !dir.isEmpty())
        view.grab().save(dir + QStringLiteral("/sidebar-dark.png"));
    // The look belongs to the whole application, so going back to light also keeps the dark one
    // from reaching later tests in this process.
    ui::applyAppearance(*qApp, ui::Appearance::Light);
    EXPECT_GT(corner().lightness(), 128);
}

// The view makes its first row current when it takes the focus (from Tab, or from a control of
// the page that hid itself): that is no choice of the person and opens no screen.
TEST(Sidebar, TakingTheFocusOnASitePageStaysOnThePage) {
    test::ShellFixture f;
    ProjectSite* site = f.addSite(QStringLiteral("blog"));
    // Declared after the fixture, so it is destroyed first and takes its child view along while
    // the context and state the view uses still exist.
    QWidget window;
    auto* other = new QPushButton(QStringLiteral("Elsewhere"), &window);
    auto* view = new SidebarView(f.context(), f.appState, f.badges, &window);
    view->move(0, 40);
    view->resize(250, 600);
    window.resize(300, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->selectSite(site);
    // The precondition of this test: with a row already current, taking the focus would have no
    // first row to choose.
    ASSERT_FALSE(view->currentIndex().isValid());
    for (const Qt::FocusReason reason : {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::OtherFocusReason}) {
        // The focus has to leave the view each time, or the next setFocus would be no new focus
        // event.
        other->setFocus();
        view->setFocus(reason);
        EXPECT_EQ(f.appState.selectedTab(), AppState::AppTab::SiteDetail) << reason;
        EXPECT_EQ(f.appState.selectedSite(), site);
    }
    // The keyboard still moves through the entries and opens the one it selects.
    view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_NE(f.appState.selectedTab(), AppState::AppTab::SiteDetail);
    // Which entry Down reaches depends on the row that was current, so the state is compared with
    // the tab number stored in the current row instead of a fixed tab.
    EXPECT_EQ(f.appState.selectedTab(),
              static_cast<AppState::AppTab>(view->currentIndex().data(SidebarModel::TabRole).toInt()));
}
