#include "GitTestSupport.h"

#include "platform/ProcessCommandExecutor.h"
#include "sites/git/GitCommandRunner.h"
#include "sites/git/GitStore.h"
#include "support/TempHome.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::sites;

namespace {

class GitStoreTest : public ::testing::Test {
protected:
    QString folder(const QString& name) { return home.file(name); }
    void load() {
        store.loadRepositories();
        ASSERT_TRUE(store.isScanning());
        ASSERT_TRUE(test::waitUntil([&] { return !store.isScanning(); }));
    }
    test::TempHome home;
    ProcessCommandExecutor executor;
    GitCommandRunner runner{executor};
    QStringList paths;
    GitStore store{runner, [this] { return paths; }};
};

} // namespace

TEST_F(GitStoreTest, LoadKeepsSiteOrderAndSkipsFoldersWithoutGit) {
    for (const char* name : {"b", "a"})
        test::makeRepository(folder(QString::fromLatin1(name)));
    QDir().mkpath(folder(QStringLiteral("plain")));
    paths = {folder(QStringLiteral("b")), folder(QStringLiteral("plain")), folder(QStringLiteral("a"))};
    QSignalSpy scanning(&store, &GitStore::isScanningChanged);
    load();
    ASSERT_EQ(store.repositories().size(), 2);
    EXPECT_EQ(store.repositories()[0].name(), QStringLiteral("b"));
    EXPECT_EQ(store.repositories()[1].name(), QStringLiteral("a"));
    EXPECT_EQ(scanning.size(), 2);

    paths.clear();
    load();
    EXPECT_TRUE(store.repositories().isEmpty());
}

TEST_F(GitStoreTest, RefreshReplacesTheEntryAndAFollowingSelection) {
    test::makeRepository(folder(QStringLiteral("a")));
    test::makeRepository(folder(QStringLiteral("b")));
    paths = {folder(QStringLiteral("a")), folder(QStringLiteral("b"))};
    load();
    const GitRepository old = store.repositories().at(1);
    store.setSelectedRepository(old);
    test::commitFile(folder(QStringLiteral("b")), QStringLiteral("x"), QStringLiteral("Second"));

    store.refreshRepository(old);
    EXPECT_TRUE(store.isLoading());
    ASSERT_TRUE(test::waitUntil([&] { return !store.isLoading(); }));
    EXPECT_NE(store.repositories().at(1).id(), old.id());
    EXPECT_EQ(store.repositories().at(1).lastCommit()->message(), QStringLiteral("Second"));
    EXPECT_EQ(store.selectedRepository()->id(), store.repositories().at(1).id());

    // The old value is no longer in the list: a second refresh with it changes nothing.
    const auto before = store.repositories().at(1).id();
    store.refreshRepository(old);
    ASSERT_TRUE(test::waitUntil([&] { return !store.isLoading(); }));
    EXPECT_EQ(store.repositories().at(1).id(), before);
}

TEST_F(GitStoreTest, ANewerLoadOvertakesAnOlderOne) {
    test::makeRepository(folder(QStringLiteral("a")));
    paths = {folder(QStringLiteral("a"))};
    store.loadRepositories();
    paths.clear();
    load();
    EXPECT_TRUE(store.repositories().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(store.repositories().isEmpty());
}
