#pragma once

#include "platform/Sqlite.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora::test {

// A project folder with a real SQLite database file made by the test.
class DatabaseProject {
public:
    DatabaseProject() { EXPECT_TRUE(m_dir.isValid()); }

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.filePath(relative); }

    // Creates (or extends) the database at the relative path with the statements given.
    void makeDatabase(const QString& relative, const QString& sql) {
        QDir().mkpath(QFileInfo(file(relative)).absolutePath());
        auto db = SqliteDatabase::open(file(relative));
        ASSERT_TRUE(db.ok()) << db.error().message.toStdString();
        auto done = db.value().exec(sql);
        ASSERT_TRUE(done.ok()) << done.error().message.toStdString();
    }

    void writeDatabaseYml(const QByteArray& yaml) {
        writeFile(file(QStringLiteral("config/database.yml")), yaml);
    }

private:
    QTemporaryDir m_dir;
};

// Runs the sqlite3 command-line tool on a database and returns what it printed.
inline QString sqliteCli(const QString& database, const QString& sql) {
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {database, sql});
    EXPECT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace velmora::test
