#include "platform/AtomicFile.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velmora;

// Both ways to the disk replace the file the same way.
class AtomicFile : public testing::TestWithParam<WriteDurability> {};

TEST_P(AtomicFile, WritesNewFileCreatingFoldersAndReplacesKeepingMode) {
    test::TempHome home;
    const QString path = home.file(QStringLiteral("a/b/script.sh"));
    ASSERT_TRUE(writeFileAtomically(path, "one", std::nullopt, GetParam()).ok());
    EXPECT_EQ(test::readFile(path), "one");
    // A new file has the permissions any new file gets.
    QFile plain(home.file(QStringLiteral("a/plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    EXPECT_EQ(QFileInfo(path).permissions(), plain.permissions());

    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(writeFileAtomically(path, "two", std::nullopt, GetParam()).ok());
    EXPECT_EQ(test::readFile(path), "two");
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ExeOwner);
    ASSERT_TRUE(writeFileAtomically(path, "three", QFileDevice::ReadOwner | QFileDevice::WriteOwner, GetParam()).ok());
    EXPECT_EQ(test::readFile(path), "three");
    EXPECT_FALSE(QFileInfo(path).permissions() & QFileDevice::ExeOwner);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(home.file(QStringLiteral("a/b"))).entryList(QDir::Files),
              QStringList{QStringLiteral("script.sh")});
}

TEST_P(AtomicFile, TargetThatIsAFolderFailsWithoutHarm) {
    test::TempHome home;
    const QString path = home.file(QStringLiteral("dir"));
    QDir().mkpath(path + QStringLiteral("/inner"));
    EXPECT_FALSE(writeFileAtomically(path, "x", std::nullopt, GetParam()).ok());
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inner")).isDir());
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Durabilities, AtomicFile,
                         testing::Values(WriteDurability::Flushed, WriteDurability::Regenerated));
