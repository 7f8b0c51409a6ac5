/*
 * Exercises the scripts screen from a package.json on disk to the output of a finished script. A
 * test writes the file, opens the view through the fixture and waits for it to leave its loading
 * state, then checks the resulting state, the rows in the model and what running a script leaves
 * behind. The home folder and the site are shared by the helpers, and the site points at the
 * folder the package file is written to. One test runs real npm and needs it installed.
 */
#include "GitViewSupport.h"

#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "node/views/ScriptListModel.h"
#include "node/views/ScriptOutputSheet.h"
#include "node/views/SiteScriptsView.h"
#include "ui/SearchBar.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::node;
using namespace velmora::node::views;
using velmora::test::named;
using velmora::test::pressAccessibly;
using velmora::test::waitUntil;
using State = SiteScriptsView::State;

namespace {

class ScriptsViewTest : public ::testing::Test {
protected:
    ScriptsViewTest()
        : site(QStringLiteral("Shop"), home.file(QStringLiteral("shop"))) {}

    void writePackage(const QByteArray& json) { test::writeFile(home.file(QStringLiteral("shop/package.json")), json); }
    // Waits only for loading to end, whatever the outcome, so that tests can open a view on a
    // missing or empty package file and check its state themselves. The view keeps a callback into
    // the fixture and must not outlive it.
    std::unique_ptr<SiteScriptsView> showView() {
        auto view = std::make_unique<SiteScriptsView>(site, [this] { return home.path(); });
        view->resize(900, 600);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return view->state() != State::Loading; }));
        return view;
    }
    QStringList names(const SiteScriptsView& view) {
        QStringList list;
        for (int row = 0; row < view.model()->rowCount(); ++row)
            list.append(view.model()->index(row).data().toString());
        return list;
    }

    // Must stay above the site: members are built in this order, and the site's path is taken from
    // the home.
    test::TempHome home;
    ProjectSite site;
};

} // namespace

TEST_F(ScriptsViewTest, AScriptRunsWithRealNpmAndItsOutputOpensInTheSheet) {
    writePackage(R"({"name":"shop","scripts":{"hello":"echo hello-from-npm","build":"echo built","test":"jest"}})");
    auto view = showView();
    // Watches the model through the whole run and aborts on an inconsistent row change.
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(view->state(), State::List);
    // The file lists hello, build, test; the view sorts them by name. That is why hello is row 1
    // below.
    EXPECT_EQ(names(*view), (QStringList{QStringLiteral("build"), QStringLiteral("hello"), QStringLiteral("test")}));
    EXPECT_EQ(view->model()->index(1).data(ScriptListModel::PreviewRole).toString(), QStringLiteral("npm run hello"));

    const QModelIndex hello = view->model()->index(1);
    // Rebuilds the top line of the row by hand: the rectangle is shrunk by 12 at the sides and 6
    // above and below, then cut to the font height plus 6. With a font 17 pixels high the strip is
    // 23 high. A change to the row's layout has to be followed here.
    const QRect row = view->list()->visualRect(hello).adjusted(12, 6, -12, -6);
    const QRect firstLine(row.left(), row.top(), row.width(), QFontMetrics(QApplication::font()).height() + 6);
    test::clickRowButton(*view->list(), firstLine, {{1, QStringLiteral("Run")}}, 1, 0);
    // Checked without a wait, so the click itself must mark the script as running before the
    // process has reported anything.
    EXPECT_TRUE(view->runningScripts().contains(QStringLiteral("hello")));
    // Reuses the index from before the click, which holds only while starting a script leaves the
    // rows in place.
    EXPECT_TRUE(view->model()->data(hello, ScriptListModel::IsRunningRole).toBool());
    ASSERT_TRUE(waitUntil([&] { return view->runningScripts().isEmpty(); }, std::chrono::seconds(60)));
    ScriptOutputSheet* sheet = view->outputSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->scriptName(), QStringLiteral("hello"));
    EXPECT_TRUE(sheet->output().contains(QStringLiteral("hello-from-npm"))) << sheet->output().toStdString();
    // Copied before the sheet closes, because the sheet is gone when the two are compared.
    const QString shown = sheet->output();
    pressAccessibly(named<QPushButton>(*sheet, QStringLiteral("Done")));
    EXPECT_TRUE(waitUntil([&] { return !view->outputSheet(); }));
    EXPECT_EQ(view->scriptOutput().value(QStringLiteral("hello")), shown); // closing keeps the output
}

TEST_F(ScriptsViewTest, SearchingByKeyboardAndRunningTheCurrentRowWithReturn) {
    writePackage(R"({"scripts":{"lint":"eslint .","-v":"echo should-not-run","dev":"vite"}})");
    auto view = showView();
    QLineEdit* field = view->findChild<ui::SearchBar*>()->field();
    QTest::keyClicks(field, QStringLiteral("ESLINT"));
    // "eslint" is not part of the name "lint" but of its command "eslint .", so this match shows
    // that the search covers commands and ignores case.
    EXPECT_EQ(names(*view), QStringList{QStringLiteral("lint")});
    field->clear();
    QTest::keyClicks(field, QStringLiteral("nothing like this"));
    EXPECT_EQ(view->state(), State::NoMatch);
    field->clear();
    EXPECT_EQ(view->model()->rowCount(), 3);

    // A name that reads as an option is refused with a message, and nothing runs.
    view->list()->setFocus();
    view->list()->setCurrentIndex(view->model()->indexOf(QStringLiteral("-v")));
    QTest::keyClick(view->list(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view->scriptOutput().contains(QStringLiteral("-v")); }));
    EXPECT_TRUE(view->scriptOutput().value(QStringLiteral("-v")).startsWith(QStringLiteral("Error: ")));
    EXPECT_TRUE(view->scriptOutput().value(QStringLiteral("-v")).contains(QStringLiteral("begins with \"-\"")));
}

TEST_F(ScriptsViewTest, LoadFaultsAndEmptyLists) {
    // The folder exists but holds no package.json, and that alone leads to the error state.
    QDir().mkpath(home.file(QStringLiteral("shop")));
    auto view = showView();
    EXPECT_EQ(view->state(), State::Error);
    EXPECT_TRUE(test::present<QPushButton>(*view, QStringLiteral("Retry")));
    // "a" is a valid script, but the number given for "b" makes the view treat the file as having
    // no scripts at all.
    writePackage(R"({"scripts":{"a":"x","b":3}})");
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Retry")));
    // Relies on Retry having switched to Loading already; otherwise the old Error state would end
    // this wait at once.
    ASSERT_TRUE(waitUntil([&] { return view->state() != State::Loading; }));
    EXPECT_EQ(view->state(), State::NoScripts);
    writePackage(R"({"scripts":{"start":"node app.js"}})");
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Refresh")));
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::List; }));
    // No runtime is attached to the site here, so npm is the default.
    EXPECT_EQ(view->packageManager(), PackageManager::Npm);
}

TEST_F(ScriptsViewTest, TheSitesNodeRuntimeChoosesThePackageManagerAndItsBinFolder) {
    writePackage(R"({"scripts":{"build":"vite build"}})");
    RuntimeEnvironment node(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    EnvironmentConfiguration configuration;
    // The Node part is optional and must be filled before the next line reaches into it.
    configuration.nodejs = NodeConfiguration{};
    configuration.nodejs->packageManager = PackageManager::Yarn;
    node.setConfiguration(configuration);
    site.addEnvironment(&node);
    auto view = showView();
    EXPECT_EQ(view->packageManager(), PackageManager::Yarn);
    // Yarn's preview has no "run", unlike "npm run hello" for npm.
    EXPECT_EQ(view->model()->index(0).data(ScriptListModel::PreviewRole).toString(), QStringLiteral("yarn build"));
    // The site holds a pointer to the local runtime and outlives it, so the runtime is detached
    // before it goes out of scope.
    site.setEnvironments({});
}
