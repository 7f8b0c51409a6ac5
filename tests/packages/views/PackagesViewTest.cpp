/*
 * Drives the tab for Node.js packages with a small site that has one local package. The first test
 * uses the real npm; the others give the site a Node.js runtime with a chosen package manager and
 * check which command is run, or what is said when it cannot be found. The runtime has to be
 * configured before the view is built. Results are read from the view's state and lists after a
 * wait, as the commands run in the background.
 */
#include "PackagesViewSupport.h"

#include "packages/views/PackageRows.h"
#include "packages/views/SitePackagesView.h"
#include "ui/SearchBar.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::packages;
using namespace velmora::packages::views;
using velmora::test::named;
using velmora::test::pressAccessibly;
using velmora::test::waitUntil;
using State = SitePackagesView::State;

namespace {

// Each test gets its own copy of the site, so an install in one leaves no node_modules behind for
// the next.
class PackagesViewTest : public test::PackagesViewFixture {
protected:
    void SetUp() override { test::copyFixture(QStringLiteral("packages/node_site"), project()); }
    std::unique_ptr<SitePackagesView> showView() { return test::showTab<SitePackagesView>(QSize(900, 600), site, services); }
};

} // namespace

TEST_F(PackagesViewTest, ListsThePackagesAndInstallsThemWithRealNpm) {
    auto view = showView();
    QAbstractItemModelTester tester(view->list()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(view->state(), State::List);
    ASSERT_EQ(view->list()->model()->rowCount(), 1);
    EXPECT_EQ(view->list()->model()->index(0, 0).data().toString(), QStringLiteral("local-greeting"));
    EXPECT_TRUE(test::showsLabel(*view, QStringLiteral("Package Manager: npm")));
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("npm Install")));
    // The installed file can appear before npm has ended and the tab has reloaded, so the state is
    // part of the wait. The limit is long because a real process runs.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(project() + QStringLiteral("/node_modules/local-greeting/index.js")) &&
                                       view->state() == State::List; },
                          std::chrono::seconds(60)));
    EXPECT_EQ(view->errorMessage(), std::nullopt);

    QLineEdit* search = view->findChild<ui::SearchBar*>()->field();
    search->setFocus();
    // Capitals find local-greeting, so the search ignores case. The text is kept when x is typed
    // after it: "GREETx" matches nothing, and the tab shows NoMatch instead of an empty list.
    QTest::keyClicks(search, QStringLiteral("GREET"));
    EXPECT_EQ(view->list()->model()->rowCount(), 1);
    QTest::keyClicks(search, QStringLiteral("x"));
    EXPECT_EQ(view->state(), State::NoMatch);
}

// The site's configured manager decides the button's label, the command that runs and how its
// report is read. No lock file or real Yarn is involved in the check.
TEST_F(PackagesViewTest, AYarnSiteChecksWithYarnsLineReportAndUpdatesAfterADoubleDash) {
    addRuntime(RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    EnvironmentConfiguration configuration;
    // The Node.js part is optional and has to be filled before a field in it can be set.
    configuration.nodejs = NodeConfiguration{};
    configuration.nodejs->packageManager = PackageManager::Yarn;
    runtimes.back()->setConfiguration(configuration);
    const QString bin = nodeBin(QStringLiteral("20.11.0"));
    // Status 1 comes together with a full report of outdated packages, so the view must read the
    // output and not report an error.
    test::writeRecordingStub(bin, QStringLiteral("yarn"),
                             test::fixturePath(QStringLiteral("packages/outputs/yarn1-outdated.jsonl")), 1);
    auto view = showView();
    EXPECT_TRUE(test::present<QPushButton>(*view, QStringLiteral("Yarn Install")));
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Check Outdated")));
    ASSERT_TRUE(waitUntil([&] { return !view->outdatedPackages().isEmpty(); }));
    EXPECT_TRUE(view->packages()[0].isOutdated);
    EXPECT_EQ(view->packages()[0].latestVersion, QStringLiteral("0.2.0"));
    // The report names 2 packages while the site lists one, so the count comes from the report and
    // not from the marked rows.
    EXPECT_TRUE(test::showsLabel(*view, QStringLiteral("2 outdated packages found")));

    // The same command now succeeds silently, and its record will hold the update's arguments in
    // place of the check's.
    test::writeRecordingStub(bin, QStringLiteral("yarn"), {}, 0);
    view->list()->setCurrentIndex(view->list()->model()->index(0, 0));
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Update")));
    // Only the updated package leaves the outdated set, so 2 becomes 1. The other stays, as no new
    // check was run.
    ASSERT_TRUE(waitUntil([&] { return view->outdatedPackages().size() == 1 && view->state() == State::List; }));
    EXPECT_EQ(test::recordedArguments(bin, QStringLiteral("yarn")),
              (QStringList{QStringLiteral("upgrade"), QStringLiteral("--"), QStringLiteral("local-greeting")}));
}

// The runtime's folder gets no stub here, so the command can be found neither there nor on the
// search path.
TEST_F(PackagesViewTest, AManagerWithoutItsCommandSaysSo) {
    addRuntime(RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    EnvironmentConfiguration configuration;
    configuration.nodejs = NodeConfiguration{};
    configuration.nodejs->packageManager = PackageManager::Pnpm;
    runtimes.back()->setConfiguration(configuration);
    // The environment belongs to the whole process, so the old value is kept and put back at the
    // end for the tests that follow.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/usr/bin:/bin"); // no pnpm there
    auto view = showView();
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Check Outdated")));
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::Error; }));
    // Only the start is compared, so the rest of the message may change freely. It must name both
    // the action that failed and the missing command.
    EXPECT_TRUE(view->errorMessage()->startsWith(QStringLiteral("Outdated check failed: The command \"pnpm\" was not found")))
        << view->errorMessage()->toStdString();
    qputenv("PATH", path);
}
