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
