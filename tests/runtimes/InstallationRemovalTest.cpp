/*
 * Exercises deleting an installed runtime version in three steps: versionFolder builds the path
 * from root, type and version text, checkFolderRemoval decides whether an environment's folder may
 * go, and removeVersionFolder deletes it. The first and last work on paths alone, while the check
 * also looks at the other environments in the model context. That is why the fixture opens a store
 * in a temporary home before each test.
 */
#include "runtimes/InstallationRemoval.h"

#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/RuntimeEnvironment.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::runtimes;

namespace {

class InstallationRemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened =
            ModelStore::open(home.file(QStringLiteral("store.sqlite")), home.secureStore(), home.ports());
        ASSERT_TRUE(opened.ok());
        store = std::move(opened.value());
    }
    ModelContext& context() { return store->mainContext(); }
    RuntimeEnvironment* add(const QString& name, RuntimeType type, const QString& version) {
        auto* environment = new RuntimeEnvironment(name, type, version, std::nullopt);
        context().insert(environment);
        return environment;
    }

    // Members are destroyed in reverse order, so the store goes before the temporary home that
    // holds its database file. Keep this order.
    test::TempHome home;
    std::unique_ptr<ModelStore> store;
};

} // namespace

TEST_F(InstallationRemovalTest, VersionFolderTakesOnePlainPathComponent) {
    const QString root = home.file(QStringLiteral(".velmora"));
    EXPECT_EQ(versionFolder(root, RuntimeType::NodeJs, QStringLiteral("20.11.0")).value(),
              root + QStringLiteral("/versions/node/20.11.0"));
    EXPECT_EQ(versionFolder(root + QStringLiteral("/"), RuntimeType::Ruby, QStringLiteral("3.3.0")).value(),
              root + QStringLiteral("/versions/ruby/3.3.0"));
    // None of these is a single plain name. For example, 3.3/../../ starts like a version, yet
    // below versions/ruby it resolves to versions itself, so deleting it would take the other
    // runtimes too.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"),
                               QStringLiteral("3.3/../../"), QStringLiteral("a\\b"), QStringLiteral("/etc")})
        EXPECT_EQ(versionFolder(root, RuntimeType::Ruby, bad).error().kind, FolderRemovalError::BadVersion)
            << bad.toStdString();
    EXPECT_FALSE(versionFolder(QString(), RuntimeType::Ruby, QStringLiteral("3.3.0")).ok());
}

TEST_F(InstallationRemovalTest, FolderRemovalIsRefusedWhileInUseOrInstalling) {
    const QString root = home.file(QStringLiteral(".velmora"));
    auto* ruby = add(QStringLiteral("Ruby"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    // Neither neighbour shares versions/ruby/3.3.0: one differs in version, the other has the same
    // number under node. The check has to compare type and version together.
    add(QStringLiteral("Other Ruby"), RuntimeType::Ruby, QStringLiteral("3.4.4"));
    add(QStringLiteral("Node"), RuntimeType::NodeJs, QStringLiteral("3.3.0"));
    auto never = [](const QUuid&) { return false; };
    EXPECT_TRUE(checkFolderRemoval(context(), *ruby, root, never).ok());
    EXPECT_EQ(checkFolderRemoval(context(), *ruby, root, [&](const QUuid& id) { return id == ruby->id(); })
                  .error()
                  .kind,
              FolderRemovalError::InstallationRunning);
    auto* copy = add(QStringLiteral("Ruby Copy"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    const auto inUse = checkFolderRemoval(context(), *ruby, root, never);
    EXPECT_EQ(inUse.error().kind, FolderRemovalError::FolderInUse);
    EXPECT_TRUE(inUse.error().message.contains(QStringLiteral("Ruby Copy")));
    // The callback still answers no, yet the result changes from FolderInUse to
    // InstallationRunning. The stored status of another environment on the same folder counts too,
    // and it outranks shared use.
    copy->setInstallationStatus(InstallationStatus::Installing);
    EXPECT_EQ(checkFolderRemoval(context(), *ruby, root, never).error().kind,
              FolderRemovalError::InstallationRunning);
}

TEST_F(InstallationRemovalTest, RemovingAFolderRemovesALinkNotItsTarget) {
    const QString target = home.file(QStringLiteral("elsewhere/ruby"));
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/bin")));
    const QString versions = home.file(QStringLiteral(".velmora/versions/ruby"));
    ASSERT_TRUE(QDir().mkpath(versions));
    ASSERT_TRUE(QFile::link(target, versions + QStringLiteral("/3.3.0")));
    EXPECT_TRUE(removeVersionFolder(versions + QStringLiteral("/3.3.0")).value());
    // QFileInfo::exists follows links and is also false for a dangling one. Only with the next
    // check, that the target is still there, does this prove the link itself was removed.
    EXPECT_FALSE(QFileInfo::exists(versions + QStringLiteral("/3.3.0")));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/bin")));

    const QString real = versions + QStringLiteral("/3.4.4");
    ASSERT_TRUE(QDir().mkpath(real + QStringLiteral("/lib")));
    // Now the folder is real and the link lies inside it, so the recursive delete must unlink it
    // without descending into the target.
    ASSERT_TRUE(QFile::link(target, real + QStringLiteral("/lib/linked")));
    EXPECT_TRUE(removeVersionFolder(real).value());
    EXPECT_FALSE(QFileInfo::exists(real));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/bin")));
    EXPECT_FALSE(removeVersionFolder(real).value()); // already gone: nothing to do
}
