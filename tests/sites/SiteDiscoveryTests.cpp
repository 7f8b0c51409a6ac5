/*
 * Runs automatic site discovery on real folders in a temporary home, with a model store opened
 * from a path there. The fixture writes project folders, the manager scans or watches them, and
 * the catalog saves new sites and passes each to a callback that collects it in handedOver. Tests
 * judge the outcome by the sites in the store, the collected list and the log lines. Scans finish
 * through the event loop, so tests wait for a signal or a condition before checking for new sites.
 */
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "platform/SystemLog.h"
#include "sites/lifecycle/SiteCatalog.h"
#include "sites/lifecycle/SiteDiscoveryManager.h"
#include "support/TempHome.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::sites;

namespace {

// Member order matters here: the store is opened from home, the catalog takes the store's context,
// and the manager takes the catalog. Members are built in that order and destroyed in reverse, so
// each one outlives those that refer to it.
class DiscoveryTest : public ::testing::Test {
protected:
    // Uses EXPECT because gtest's ASSERT macros return without a value, which a function with a
    // result cannot do.
    std::unique_ptr<ModelStore> openStore(const QString& path) {
        auto opened = ModelStore::open(path, home.secureStore(), home.ports());
        EXPECT_TRUE(opened.ok());
        return opened.ok() ? std::move(opened).value() : nullptr;
    }
    // Saves a Ruby environment up front, because a scan creates no site without one. The body runs
    // after all members are built, so the store is already open.
    DiscoveryTest() {
        context().insert(
            new RuntimeEnvironment(QStringLiteral("ruby-3.3.0"), RuntimeType::Ruby, QStringLiteral("3.3.0")));
        EXPECT_TRUE(context().save().ok());
        settings.paths = QStringLiteral("~/Velmora");
    }
    ModelContext& context() { return store->mainContext(); }
    QString watched() const { return home.file(QStringLiteral("Velmora")); }
    // The marker is a path inside the project and may include a folder, such as
    // config/application.rb. The file gets no content, so detection in these tests rests on which
    // files exist.
    void project(const QString& name, const char* marker = "Gemfile") {
        test::writeFile(watched() + QLatin1Char('/') + name + QLatin1Char('/') + QLatin1String(marker), {});
    }
    // Returns a count instead of a yes or no, so a site created twice shows up as 2.
    int sitesAt(const QString& path) {
        FetchDescriptor<ProjectSite> d;
        d.predicate = [&](const ProjectSite& s) { return s.projectPath() == path; };
        return int(context().fetch(d).size());
    }
    // QSignalSpy::wait counts just the signals that arrive after it is called, so this relies on
    // scanFinished coming from the event loop once scanDirectory has returned. A failed ASSERT
    // leaves this helper but not the calling test.
    void scanAndWait() {
        QSignalSpy done(&manager, &SiteDiscoveryManager::scanFinished);
        manager.scanDirectory(watched());
        ASSERT_TRUE(done.wait(10000));
    }

    test::TempHome home;
    std::unique_ptr<ModelStore> store = openStore(home.file(QStringLiteral("store/velmora.store")));
    QList<ProjectSite*> handedOver;
    // The callback records the site and reports success. It writes to handedOver, which therefore
    // has to be declared earlier.
    StoreSiteCatalog catalog{context(), [this](ProjectSite* s) {
                                 handedOver << s;
                                 return Result<void, QString>();
                             }};
    SiteDiscoverySettings settings;
    // Settings are passed as a function, so the manager sees whatever a test has assigned by the
    // time it asks, even though it was built before the constructor body set the paths.
    SiteDiscoveryManager manager{catalog, [this] { return settings; }, HomePaths(home.path())};
};

} // namespace

TEST_F(DiscoveryTest, ScanCreatesSitesOnceAndSkipsNonProjects) {
    project(QStringLiteral("My App"), "config/application.rb");
    // A package.json alone does not make a Rails project: the folder counts among the 2
    // directories found but gets no site.
    project(QStringLiteral("frontend"), "package.json");
    LogCapture log;
    scanAndWait();
    const QString path = watched() + QStringLiteral("/My App");
    ASSERT_EQ(sitesAt(path), 1);
    ASSERT_EQ(handedOver.size(), 1);
    // The domain is the folder name in lower case with the space turned into a hyphen, while the
    // site name keeps the original spelling.
    EXPECT_EQ(handedOver[0]->domain(), QStringLiteral("my-app.test"));
    EXPECT_EQ(handedOver[0]->name(), QStringLiteral("My App"));
    EXPECT_EQ(sitesAt(watched() + QStringLiteral("/frontend")), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("🔍 Found 2 directories in ") + watched()));
    EXPECT_TRUE(log.contains(QStringLiteral("🛤️ Detected Rails project at ") + path));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Auto-discovered site created: My App")));

    // A second scan of the same folder must neither add a site nor call the callback again.
    scanAndWait();
    EXPECT_EQ(sitesAt(path), 1);
    EXPECT_EQ(handedOver.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("📍 Site already exists for project: My App")));

    // A store opened again (the next launch) still knows the site.
    store.reset();
    // The first store is released before the same path is opened, so the site has to come from
    // disk and not from objects in memory. From here on context() must not be called, as its store
    // is gone.
    auto reopened =
        ModelStore::open(home.file(QStringLiteral("store/velmora.store")), home.secureStore(), home.ports());
    ASSERT_TRUE(reopened.ok());
    FetchDescriptor<ProjectSite> all;
    EXPECT_EQ(reopened.value()->mainContext().fetch(all).size(), 1);
}

TEST_F(DiscoveryTest, FolderNamesBecomeValidDomainsOrAreSkippedWithTheReason) {
    // The underscore in my_app becomes a hyphen, whereas ___ leaves nothing to build a domain
    // from. The bad name is skipped without stopping the scan, so exactly one site is handed over.
    project(QStringLiteral("my_app"), "config/application.rb");
    project(QStringLiteral("___"), "config/application.rb");
    LogCapture log;
    scanAndWait();
    ASSERT_EQ(handedOver.size(), 1);
    EXPECT_EQ(handedOver[0]->domain(), QStringLiteral("my-app.test"));
    EXPECT_EQ(sitesAt(watched() + QStringLiteral("/___")), 0);
    EXPECT_TRUE(log.containsPart(QStringLiteral("⚠️ Skipping project ") + watched() +
                                 QStringLiteral("/___: “___” has no letters or digits")));
}

TEST_F(DiscoveryTest, NoRubyEnvironmentMeansNoSite) {
    // A descriptor without a predicate fetches every environment, including the one the fixture
    // added.
    for (RuntimeEnvironment* env : context().fetch(FetchDescriptor<RuntimeEnvironment>{}))
        context().remove(env);
    ASSERT_TRUE(context().save().ok());
    project(QStringLiteral("shop"));
    LogCapture log;
    scanAndWait();
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ No suitable Ruby environment found for project: shop")));
    EXPECT_EQ(sitesAt(watched() + QStringLiteral("/shop")), 0);
}

TEST_F(DiscoveryTest, WatchingCreatesTheFolderAndRescansOnChange) {
    LogCapture log;
    // No project has been written yet, so the watched folder does not exist and startWatching has
    // to create it.
    manager.startWatching();
    EXPECT_TRUE(QFileInfo(watched()).isDir());
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Created watched directory at ") + watched()));
    EXPECT_TRUE(log.contains(QStringLiteral("⏰ Started periodic discovery timer (interval: 30.0s)")));
    manager.startWatching(); // twice: still one watcher per folder
    EXPECT_EQ(manager.watchedPaths(), QStringList{watched()});

    // Nothing here asks for a scan, so the site can only come from the manager's own watching.
    project(QStringLiteral("blog"), "Procfile");
    EXPECT_TRUE(test::waitUntil([&] { return sitesAt(watched() + QStringLiteral("/blog")) == 1; }));

    manager.stopWatching();
    EXPECT_FALSE(manager.isWatching());
    // A watcher of the test's own hears the change that the manager must no longer act on.
    QFileSystemWatcher own{QStringList{watched()}};
    QSignalSpy changed(&own, &QFileSystemWatcher::directoryChanged);
    project(QStringLiteral("later"));
    // Checking at once would prove nothing, since the change might not have been noticed yet. The
    // test waits until its own watcher has heard it, then delivers posted events so that a manager
    // still listening would have had its chance to act.
    ASSERT_TRUE(test::waitUntil([&] { return changed.count() > 0; }));
    ASSERT_TRUE(test::deliverPostedEvents());
    EXPECT_EQ(sitesAt(watched() + QStringLiteral("/later")), 0);
}

TEST_F(DiscoveryTest, DisabledDiscoveryDoesNothing) {
    // Both entry points check the setting for themselves and log different messages, so both are
    // called.
    settings.enabled = false;
    LogCapture log;
    manager.startDiscovery();
    manager.startWatching();
    EXPECT_TRUE(log.contains(QStringLiteral("🔍 Automatic site discovery is disabled")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("🔍 Automatic site discovery is disabled, not starting watchers")));
    // Unlike an enabled start, this one must not even create the folder.
    EXPECT_FALSE(QFileInfo::exists(watched()));
    EXPECT_FALSE(manager.isWatching());
}

TEST_F(DiscoveryTest, StartDiscoveryScansEveryWatchedFolder) {
    // Entries are split at the comma, trimmed, and have ~ replaced by the home path, so this text
    // yields exactly the Velmora and Other folders in the temporary home.
    settings.paths = QStringLiteral(" ~/Velmora , ~/Other ");
    project(QStringLiteral("one"));
    // Written directly because project() can only place folders under the Velmora directory.
    test::writeFile(home.file(QStringLiteral("Other/two/Rakefile")), {});
    LogCapture log;
    manager.startDiscovery();
    EXPECT_TRUE(log.contains(QStringLiteral("🔍 Updated watched directories: [\"") + watched() +
                             QStringLiteral("\", \"") + home.file(QStringLiteral("Other")) +
                             QStringLiteral("\"]")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔍 Starting automatic site discovery in 2 directories")));
    // Each folder holds one project, so reaching 2 takes a finished scan of both.
    EXPECT_TRUE(test::waitUntil([&] { return handedOver.size() == 2; }));
}
