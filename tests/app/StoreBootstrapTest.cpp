/*
 * Checks that opening the application store uses the path under the home folder, reserves the
 * ports of the sites it holds, and falls back to another folder or fails with both paths named.
 * Every test works in its own temporary home, but the port manager is shared by the process, so a
 * port taken here has to be given back.
 */
#include "app/StoreBootstrap.h"
#include "process/PortManager.h"
#include "support/TempHome.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velmora;

TEST(StoreBootstrap, OpensTheStoreUnderTheHomeFolderAndSeedsPorts) {
    test::TempHome home;
    const HomePaths paths = HomePaths::current();
    int port = 0;
    {
        auto store = openApplicationStore(paths);
        ASSERT_TRUE(store.ok());
        EXPECT_EQ(store.value()->path(), paths.storePath());
        auto* site = new ProjectSite(QStringLiteral("S"), QStringLiteral("/s"));
        port = site->httpPort();
        store.value()->mainContext().insert(site);
        ASSERT_TRUE(store.value()->mainContext().save().ok());
        // Released by hand, so that an allocated port after the reopening can only come from the
        // stored site.
        PortManager::shared().releasePort(port);
    }
    EXPECT_FALSE(PortManager::shared().isAllocated(port));
    auto store = openApplicationStore(paths);
    ASSERT_TRUE(store.ok());
    EXPECT_TRUE(PortManager::shared().isAllocated(port));
    PortManager::shared().releasePort(port);
}

TEST(StoreBootstrap, FallsBackWhenTheStoreCannotBeOpenedAndKeepsTheBadFile) {
    test::TempHome home;
    const HomePaths paths = HomePaths::current();
    test::writeFile(paths.storePath(), QByteArray(2048, 'x'));
    auto store = openApplicationStore(paths);
    ASSERT_TRUE(store.ok());
    EXPECT_TRUE(store.value()->path().startsWith(paths.appDataFallback()));
    EXPECT_EQ(test::readFile(paths.storePath()), QByteArray(2048, 'x'));
}

TEST(StoreBootstrap, ReportsBothFailures) {
    test::TempHome home;
    const HomePaths paths = HomePaths::current();
    test::writeFile(paths.storePath(), QByteArray(2048, 'x'));
    // A plain file at the fallback folder's path keeps the second attempt from succeeding there.
    test::writeFile(paths.appDataFallback(), "a file where the folder should be");
    auto store = openApplicationStore(paths);
    ASSERT_FALSE(store.ok());
    EXPECT_TRUE(store.error().contains(paths.storePath()));
    EXPECT_TRUE(store.error().contains(paths.appDataFallback()));
}
