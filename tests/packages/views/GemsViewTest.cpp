/*
 * Drives the gems tab with a copied Rails site, a loopback server for gem metadata and, in most
 * tests that run a command, a stub script in place of bundle. The view lists the gems of
 * Gemfile.lock first; metadata, outdated marks and command results arrive later, so the tests wait
 * for them. The locked gems are listed in a fixed order with rack at index 2, which several tests
 * rely on. One test runs the real Bundler to see a command outlive its tab.
 */
#include "PackagesViewSupport.h"

#include "packages/views/GemRows.h"
#include "packages/views/SiteGemsView.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::packages;
using namespace velmora::packages::views;
using velmora::test::named;
using velmora::test::pressAccessibly;
using velmora::test::waitUntil;
using State = SiteGemsView::State;

namespace {

class GemsViewTest : public test::PackagesViewFixture {
protected:
    // Only rack gets a metadata answer here. Its source link carries a javascript: address on
    // purpose, so that one reply gives both a link that may open and one that may not.
    void SetUp() override {
        test::copyFixture(QStringLiteral("packages/rails_site"), project());
        server.route("GET", QStringLiteral("/api/v1/gems/rack.json"),
                     test::HttpResponse::json(R"json({"info":"A modular Ruby webserver interface.",
                         "homepage_uri":"https://github.com/rack/rack","source_code_uri":"javascript:alert(1)"})json"));
    }
    std::unique_ptr<SiteGemsView> showView() { return test::showTab<SiteGemsView>(QSize(1000, 700), site, services); }
    // Reads the names from the model's rows, so it sees what the current filter leaves, in the
    // order shown.
    QStringList shownNames(const SiteGemsView& view) {
        QStringList names;
        for (int row = 0; row < view.model()->rowCount(); ++row)
            names.append(view.model()->index(row).data().toString());
        return names;
    }
};

} // namespace

TEST_F(GemsViewTest, ListsTheLockedGemsFillsTheirMetadataAndFilters) {
    auto view = showView();
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(view->state(), State::List);
    EXPECT_EQ(shownNames(*view), (QStringList{QStringLiteral("concurrent-ruby"), QStringLiteral("i18n"),
                                              QStringLiteral("rack"), QStringLiteral("rake")}));
    // Both conditions are needed: four requests do not mean that the replies have been handled,
    // and an empty loading set does not mean that the fetches were made.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 4 && view->metadataLoadingGems().isEmpty(); }));
    const GemInfo& rack = view->gems()[2];
    EXPECT_EQ(rack.links.summary, QStringLiteral("A modular Ruby webserver interface."));

    // The links of the current row, by keyboard: a javascript: link never opens.
    view->list()->setFocus();
    view->list()->setCurrentIndex(view->model()->index(2));
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Show Links")));
    EXPECT_TRUE(view->model()->showsLinks(view->gems()[2]));
    EXPECT_FALSE(named<QPushButton>(*view, QStringLiteral("Source"))->isEnabled());
    // The fixture's services put the address into opened instead of starting a browser. The list
    // must hold this one link and nothing else.
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Homepage")));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://github.com/rack/rack"))}));

    auto* filter = named<QComboBox>(*view, QStringLiteral("Filter"));
    filter->setFocus();
    // The keys walk the filter one entry at a time from its first item, so the test depends on the
    // order of the entries. The third press reaches the filter for outdated gems.
    QTest::keyClick(filter, Qt::Key_Down); // Direct Dependencies
    QTest::keyClick(filter, Qt::Key_Down); // Transitive Dependencies
    EXPECT_EQ(shownNames(*view), QStringList{QStringLiteral("concurrent-ruby")});
    QTest::keyClick(filter, Qt::Key_Down);
    EXPECT_EQ(view->state(), State::EmptyFilter); // nothing is outdated before a check
}

// Follows the outdated marks through their life: absent at first, set from the check's report,
// then gone after an update and the reload behind it.
TEST_F(GemsViewTest, TheOutdatedCheckMarksTheListAndAnUpdateRunsForThatGem) {
    addRuntime(RuntimeType::Ruby, QStringLiteral("3.3.0"));
    const QString bin = rubyBin(QStringLiteral("3.3.0"));
    // The stub must be in place before the check runs. It exits with 1 because Bundler does so
    // when it finds outdated gems, so the view has to read the report and not treat this status as
    // a failure.
    test::writeRecordingStub(bin, QStringLiteral("bundle"),
                             test::fixturePath(QStringLiteral("packages/outputs/bundle-outdated.txt")), 1);
    auto view = showView();
    EXPECT_FALSE(test::present<QPushButton>(*view, QStringLiteral("Update All Direct")));
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Bundle Outdated")));
    ASSERT_TRUE(waitUntil([&] { return !view->outdatedGems().isEmpty(); }));
    // Both labels count the same report: 3 direct and 1 transitive make 4.
    EXPECT_TRUE(test::showsLabel(*view, QStringLiteral("4 outdated gems found")));
    EXPECT_TRUE(test::showsLabel(*view, QStringLiteral("3 direct, 1 transitive")));
    const GemInfo& rack = view->gems()[2];
    EXPECT_TRUE(rack.isOutdated);
    EXPECT_EQ(rack.latestVersion, QStringLiteral("3.1.8"));
    EXPECT_EQ(rack.requestedVersion, QStringLiteral(">= 2.0"));

    // A transitive gem's update stays disabled; rack's runs with the name after "--".
    test::writeRecordingStub(bin, QStringLiteral("bundle"), {}, 0);
    // Row 0 is concurrent-ruby, which is in the lock file only as a dependency of another gem.
    view->list()->setCurrentIndex(view->model()->index(0));
    EXPECT_FALSE(named<QPushButton>(*view, QStringLiteral("Update"))->isEnabled());
    view->list()->setCurrentIndex(view->model()->index(2));
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Update")));
    // The mark may go before the list is back, so the wait also asks for the List state; rows read
    // during the reload would not be settled.
    ASSERT_TRUE(waitUntil([&] { return !view->outdatedGems().contains(QStringLiteral("rack")) &&
                                       view->state() == State::List; }));
    // The stub keeps only its last run, so this also shows that no other bundle command followed
    // the update. After "--" a name can no longer be taken for an option.
    EXPECT_EQ(test::recordedArguments(bin, QStringLiteral("bundle")),
              (QStringList{QStringLiteral("update"), QStringLiteral("--conservative"), QStringLiteral("--"),
                           QStringLiteral("rack")}));
    EXPECT_FALSE(view->gems()[2].isOutdated); // the reload drops the marks
}

// A failed command puts the tab into Error with a message made of the action's name and what the
// command printed.
TEST_F(GemsViewTest, AFailedInstallShowsItsOutputWithRetry) {
    addRuntime(RuntimeType::Ruby, QStringLiteral("3.3.0"));
    test::writeFile(home.file(QStringLiteral("out.txt")), "Could not reach host index.rubygems.org.");
    // Status 17 is plainly a failure, and the script prints the text written above as its output.
    test::writeRecordingStub(rubyBin(QStringLiteral("3.3.0")), QStringLiteral("bundle"), home.file(QStringLiteral("out.txt")), 17);
    auto view = showView();
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Bundle Install")));
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::Error; }));
    EXPECT_EQ(view->errorMessage(), QStringLiteral("Bundle install failed: Could not reach host index.rubygems.org."));
    // The stub would still fail with 17, yet Retry leads back to the list of locked gems.
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Retry")));
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::List; }));
}

// Leaving the tab must not stop an install halfway. The Gemfile is Ruby code that Bundler
// evaluates, so it can signal through one file that it has started and wait for another, which
// fixes the order without guessing at times.
TEST_F(GemsViewTest, ARunningInstallGoesOnToItsEndWhenTheTabIsLeft) {
    // The real Bundler, held inside the Gemfile until the test lets it go on.
    test::writeFile(project() + QStringLiteral("/Gemfile"),
                    "source \"https://rubygems.org\"\n"
                    "File.write(File.join(__dir__, \"started\"), \"\")\n"
                    "sleep 0.05 until File.exist?(File.join(__dir__, \"go\"))\n");
    // With the old lock file gone, a new one can only come from an install that ran to its end.
    QFile::remove(project() + QStringLiteral("/Gemfile.lock"));
    auto view = showView();
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Bundle Install")));
    // Starting the real Bundler can be slow, hence the long limit. Once this file exists, the
    // process is known to be held in the loop.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(project() + QStringLiteral("/started")); }, std::chrono::seconds(60)));
    // A screen reader hears what the button reads.
    EXPECT_FALSE(named<QPushButton>(*view, QStringLiteral("Installing..."))->isEnabled());
    EXPECT_FALSE(test::present<QPushButton>(*view, QStringLiteral("Bundle Install")));
    view.reset(); // the tab is left while Bundler runs
    // Bundler is let go only after the view is destroyed, so the rest of the install runs without
    // it.
    test::writeFile(project() + QStringLiteral("/go"), "");
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(project() + QStringLiteral("/Gemfile.lock")); },
                          std::chrono::seconds(60)));
    // The command belongs to the fixture's task owner, which outlives the view. Waiting until it
    // is idle keeps the temporary home from being removed under a running process.
    EXPECT_TRUE(changes.waitIdle(std::chrono::seconds(60)));
}

// A damaged lock file still gives a list of what could be read, with a note saying where reading
// stopped. The note must go once the file is whole again.
TEST_F(GemsViewTest, ALockFileCutShortIsNamedAboveTheList) {
    QByteArray lock = test::readFile(project() + QStringLiteral("/Gemfile.lock"));
    // Cuts from PLATFORMS on, so the gem entries before it survive and the DEPENDENCIES section is
    // lost.
    test::writeFile(project() + QStringLiteral("/Gemfile.lock"), lock.left(lock.indexOf("PLATFORMS")));
    auto view = showView();
    ASSERT_EQ(view->state(), State::List);
    // The label is looked up by a name that differs from its text, so the text can be checked
    // separately.
    auto* note = named<QLabel>(*view, QStringLiteral("Lock file problem"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QStringLiteral("Gemfile.lock could not be read whole: it ends at line 9 before its "
                                           "DEPENDENCIES section. Gems after that are not listed."));
    test::writeFile(project() + QStringLiteral("/Gemfile.lock"), lock);
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Refresh")));
    // The cleared problem and the List state together show that the refresh has ended, and not
    // merely begun.
    ASSERT_TRUE(waitUntil([&] { return view->lockProblem().isEmpty() && view->state() == State::List; }));
    EXPECT_FALSE(test::present<QLabel>(*view, QStringLiteral("Lock file problem")));
}
