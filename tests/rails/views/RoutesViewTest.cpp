/*
 * Checks the routes screen from the listing to the opened address. A view is built on a
 * ProjectSite and the fixture's services, loads its routes by running a command, and then shows
 * rows, an error or a notice. Filters and search narrow the rows together, and a route with
 * parameters goes through a prompt before its address lands in the fixture's opened list. The
 * later tests replace the command with shell scripts to produce missing gems, a listing over the
 * row limit, and a command that has to be ended.
 */
#include "RailsViewSupport.h"

#include "models/AppState.h"
#include "models/ProjectSite.h"
#include "rails/views/ListingModel.h"
#include "rails/views/RouteParameterPrompt.h"
#include "rails/views/RailsTableSetup.h"
#include "rails/views/SiteRoutesView.h"
#include "ui/SearchBar.h"
#include "ui/Widgets.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QComboBox>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <csignal>

using namespace velmora;
using namespace velmora::rails::views;
using velmora::test::waitUntil;

namespace {

class RoutesTab : public test::RailsViewFixture {
protected:
    // The path cell may go on after the path itself, so a row matches on the whole text or on the
    // path followed by a space. The space keeps "/products" from matching "/products/:id". The
    // first match wins when several methods share a path.
    void pickRow(SiteRoutesView& view, const QString& path) {
        for (int row = 0; row < view.model()->rowCount(); ++row)
            if (view.model()->index(row, 2).data().toString().startsWith(path + QLatin1Char(' ')) ||
                view.model()->index(row, 2).data().toString() == path) {
                view.table()->setCurrentIndex(view.model()->index(row, 0));
                return;
            }
    }
    // Skips hidden buttons, which stay in the widget tree along with those of the state on show.
    // Returns null when none fits, so check the result before clicking.
    QPushButton* button(QWidget& view, const QString& text) {
        for (auto* b : view.findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }
};

} // namespace

TEST_F(RoutesTab, TheFixtureRoutesAreListedFilteredAndOpenedThroughThePrompt) {
    test::RailsFixtureApp app;
    ProjectSite site(QStringLiteral("shop"), app.path(), QStringLiteral("shop.test"));
    // Opening needs a running site; the last lines of this test show the button going dead when it
    // stops.
    site.setStatus(SiteStatus::Running);
    SiteRoutesView view(site, services());
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.show();
    ASSERT_TRUE(
        waitUntil([&] { return view.state() == RailsTabFrame::State::Content; }, std::chrono::seconds(60)));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("shop Routes"));
    EXPECT_EQ(view.model()->rowCount(), 22);
    EXPECT_EQ(view.infoLabel()->text(), QStringLiteral("Total: 22 routes"));
    EXPECT_FALSE(view.notice()->isVisible());

    // Setting the text does not emit textActivated, which Qt keeps for choices by the user, so the
    // signal is sent by hand.
    view.controllerPicker()->setCurrentText(QStringLiteral("admin/users"));
    emit view.controllerPicker()->textActivated(QStringLiteral("admin/users"));
    EXPECT_EQ(view.model()->rowCount(), 4);
    // The filters add up: 4 routes belong to admin/users, and 1 of these answers PATCH.
    view.methodPicker()->setCurrentText(QStringLiteral("PATCH"));
    emit view.methodPicker()->textActivated(QStringLiteral("PATCH"));
    EXPECT_EQ(view.model()->rowCount(), 1);
    // Both filters go back to everything before the search, so the 10 matches are taken from all
    // 22 routes. The search ignores case as well.
    emit view.controllerPicker()->textActivated(QStringLiteral("All Controllers"));
    emit view.methodPicker()->textActivated(QStringLiteral("All Methods"));
    QTest::keyClicks(view.searchBar()->field(), QStringLiteral("PRODUCT"));
    EXPECT_EQ(view.model()->rowCount(), 10);

    pickRow(view, QStringLiteral("/products/:id(.:format)"));
    ASSERT_TRUE(view.openButton()->isEnabled());
    // The path cell carries the "params:" badge and says it to assistive technology.
    const QModelIndex path = view.model()->index(view.table()->currentIndex().row(), 2);
    // Both parameters are named, the required ":id" and the optional "(.:format)", without their
    // punctuation.
    EXPECT_EQ(path.data(TrailingBadgeDelegate::TrailingBadgeRole).value<Badge>().text,
              QStringLiteral("params: id, format"));
    EXPECT_EQ(path.data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("/products/:id(.:format), params: id, format"));
    QTest::mouseClick(view.openButton(), Qt::LeftButton);
    RouteParameterPrompt* prompt = view.prompt();
    ASSERT_TRUE(prompt);
    // The required id is still empty, so nothing can be opened. The preview keeps a {id} marker
    // for it but leaves out the optional format altogether.
    EXPECT_FALSE(prompt->openButton()->isEnabled());
    EXPECT_EQ(prompt->preview(), QStringLiteral("http://shop.test/products/{id}"));
    // It opens on the first field; a value set by assistive technology counts like a typed one.
    EXPECT_EQ(prompt->focusWidget(), prompt->field(QStringLiteral("id")));
    QAccessible::queryAccessibleInterface(prompt->field(QStringLiteral("id")))
        ->setText(QAccessible::Value, QStringLiteral("42"));
    EXPECT_TRUE(prompt->openButton()->isEnabled());
    // The example button fills in "json", and the optional part then appears in the address with
    // its dot: 42 becomes 42.json.
    QTest::mouseClick(prompt->exampleButton(QStringLiteral("format")), Qt::LeftButton);
    EXPECT_EQ(prompt->preview(), QStringLiteral("http://shop.test/products/42.json"));
    QTest::keyClick(prompt->field(QStringLiteral("id")), Qt::Key_Return); // Return opens
    // ASSERT guards the index below, which would be out of range if nothing had been opened.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://shop.test/products/42.json")));

    // The values stay with the row: the prompt opens again with them.
    QTest::keyClick(view.table(), Qt::Key_Return);
    ASSERT_TRUE(view.prompt());
    EXPECT_EQ(view.prompt()->field(QStringLiteral("id"))->text(), QStringLiteral("42"));
    // Closing may delete the prompt or only hide it. The QPointer lets the next check accept
    // either without touching a deleted widget.
    QPointer<RouteParameterPrompt> again = view.prompt();
    QTest::keyClick(again->field(QStringLiteral("id")), Qt::Key_Escape); // Escape cancels
    EXPECT_TRUE(again.isNull() || !again->isVisible());
    // Still the one address from before, so the cancelled prompt opened nothing.
    EXPECT_EQ(opened.size(), 1);

    // A stopped site opens nothing.
    site.setStatus(SiteStatus::Stopped);
    // The status changed after the view was built and no reload was asked for, so the view has to
    // follow the site's changes by itself.
    EXPECT_FALSE(view.openButton()->isEnabled());
    EXPECT_EQ(view.openButton()->toolTip(), QStringLiteral("Site must be running to open routes"));
}

TEST_F(RoutesTab, MissingGemsOfferRetryAndTheGemsTab) {
    // The text goes to stderr with a failing exit code. The view is expected to recognise it and
    // show its own advice instead of the raw message.
    stubBundle(
        QStringLiteral("echo \"Could not find gem 'rails' in locally installed gems.\" >&2; exit 7\n"));
    ProjectSite site(QStringLiteral("shop"), project());
    AppState appState;
    // Works on a copy of the services with the application state filled in, because the Gems
    // button reports the wanted tab there. The state is declared before the view and so outlives
    // it.
    auto withState = services();
    withState.appState = &appState;
    SiteRoutesView view(site, withState);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.state() == RailsTabFrame::State::Error; }));
    // The message is dereferenced, which is only right once the Error state has been asserted.
    EXPECT_EQ(*view.errorMessage(), QStringLiteral("Missing gems detected. Please run 'bundle install' in "
                                                   "your project directory or use the Gems tab."));
    QPushButton* gems = button(view, QStringLiteral("Go to Gems Tab"));
    ASSERT_TRUE(gems);
    QTest::mouseClick(gems, Qt::LeftButton);
    EXPECT_EQ(appState.siteDetailInitialTab(), AppState::SiteDetailTab::Gems);

    // Replaced before Retry is clicked, so the button has to run the command anew to get a
    // different answer. The script prints 201 routes, one more than the table shows: 200 rows are
    // left, and the notice gives both numbers.
    stubBundle(QStringLiteral("[ \"$2\" = rails ] || exit 1\nfor i in $(seq 1 201); do echo \"GET "
                              "/r$i(.:format) pages#p$i\"; done\n"));
    QTest::mouseClick(button(view, QStringLiteral("Retry")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.state() == RailsTabFrame::State::Content; }));
    EXPECT_EQ(view.model()->rowCount(), 200);
    EXPECT_TRUE(view.notice()->isVisible());
    EXPECT_TRUE(view.notice()->text().contains(QStringLiteral("Showing first 200 of 201 matching routes")));
}

TEST_F(RoutesTab, CancelAndLeavingThePageStopTheCommand) {
    const QString pidFile = project() + QStringLiteral("/pid");
    // Writes the shell's own process id and then turns into sleep through exec. The id stays the
    // same, so the file names the process that has to disappear.
    stubBundle(QStringLiteral("echo $$ > '%1'\nexec sleep 30\n").arg(pidFile));
    ProjectSite site(QStringLiteral("shop"), project());
    auto view = std::make_unique<SiteRoutesView>(site, services());
    view->show();
    // The shell creates the file before echo writes to it, so existence alone could be seen while
    // it is still empty.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pidFile) && !test::readFile(pidFile).isEmpty(); }));
    ASSERT_TRUE(view->cancelButton()->isVisible());
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->state() == RailsTabFrame::State::Error; }));
    EXPECT_EQ(*view->errorMessage(), QStringLiteral("The command was cancelled."));

    // Without this the next wait would pass at once on the old file and yield the id of the
    // command already cancelled.
    QFile::remove(pidFile);
    view->load();
    ASSERT_TRUE(
        waitUntil([&] { return QFile::exists(pidFile) && !test::readFile(pidFile).trimmed().isEmpty(); }));
    const pid_t pid = test::readFile(pidFile).trimmed().toInt();
    // Destroying the view must end the command and also collect it before returning, as the next
    // line does not wait: a process that has ended but was not reaped still counts as existing.
    view.reset();
    // Signal 0 delivers nothing and only asks whether the process exists.
    EXPECT_NE(::kill(pid, 0), 0) << "the command outlived its tab";
}
