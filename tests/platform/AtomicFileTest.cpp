#include "platform/AtomicFile.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velmora;

TEST(AtomicFile, WritesNewFileCreatingFoldersAndReplacesKeepingMode) {
    test::TempHome home;
    const QString path = home.file(QStringLiteral("a/b/script.sh"));
    ASSERT_TRUE(writeFileAtomically(path, "one").ok());
    EXPECT_EQ(test::readFile(path), "one");

    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(writeFileAtomically(path, "two").ok());
    EXPECT_EQ(test::readFile(path), "two");
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ExeOwner);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(home.file(QStringLiteral("a/b"))).entryList(QDir::Files),
              QStringList{QStringLiteral("script.sh")});
}

TEST(AtomicFile, TargetThatIsAFolderFailsWithoutHarm) {
    test::TempHome home;
    const QString path = home.file(QStringLiteral("dir"));
    QDir().mkpath(path + QStringLiteral("/inner"));
    EXPECT_FALSE(writeFileAtomically(path, "x").ok());
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inner")).isDir());
}

// A file that is made again before it is read is replaced the same way without the flush to disk.
TEST(AtomicFile, RegeneratedFileIsReplacedTheSameWay) {
    test::TempHome home;
    const QString path = home.file(QStringLiteral("a/b/Caddyfile"));
    ASSERT_TRUE(writeFileAtomically(path, "one", std::nullopt, WriteDurability::Regenerated).ok());
    EXPECT_EQ(test::readFile(path), "one");
    // A new file has the permissions any new file gets.
    QFile plain(home.file(QStringLiteral("a/plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    EXPECT_EQ(QFileInfo(path).permissions(), plain.permissions());

    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(writeFileAtomically(path, "two", std::nullopt, WriteDurability::Regenerated).ok());
    EXPECT_EQ(test::readFile(path), "two");
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ExeOwner);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(writeFileAtomically(path, "three", ownerOnly, WriteDurability::Regenerated).ok());
    EXPECT_EQ(test::readFile(path), "three");
    EXPECT_FALSE(QFileInfo(path).permissions() & QFileDevice::ExeOwner);
    EXPECT_EQ(QDir(home.file(QStringLiteral("a/b"))).entryList(QDir::Files), QStringList{QStringLiteral("Caddyfile")});

    // Through a link, the file it leads to is replaced and the link stays.
    const QString link = home.file(QStringLiteral("a/link"));
    ASSERT_TRUE(QFile::link(path, link));
    ASSERT_TRUE(writeFileAtomically(link, "four", std::nullopt, WriteDurability::Regenerated).ok());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(test::readFile(path), "four");

    // A folder in its place stays, and no temporary file is left beside it.
    const QString folder = home.file(QStringLiteral("dir"));
    QDir().mkpath(folder + QStringLiteral("/inner"));
    EXPECT_FALSE(writeFileAtomically(folder, "x", std::nullopt, WriteDurability::Regenerated).ok());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inner")).isDir());
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList());
}
