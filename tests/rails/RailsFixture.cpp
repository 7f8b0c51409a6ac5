/*
 * Supplies the Rails tests with files and processes: a private copy of the fixture application,
 * Ruby scripts run inside it, captured outputs and small shell scripts. The constructor makes the
 * copy, so later calls on the object work under path() and leave the original fixtures alone. The
 * free helpers report trouble as a failure of the running test, whereas the migration step returns
 * its reason as text, empty on success.
 */
#include "RailsFixture.h"

#include "rails/RailsCommand.h"
#include "support/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace velmora::test {

namespace {

QString fixtures() {
    return fixturePath(QStringLiteral("."));
}

// `from` must not end in a slash, since the rest of each path is appended as it is: with from
// "/f/app", "/f/app/config/a.rb" becomes `to` + "/config/a.rb".
void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    // Hidden is needed to bring along dot files.
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(source, target);
    }
}

} // namespace

QString RailsFixtureApp::splitIntoTwoDatabasesWithThePrimaryMigrated() const {
    QFile yml(QDir(path()).filePath(QStringLiteral("config/database.yml")));
    if (!yml.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return yml.errorString();
    yml.write("development:\n  primary:\n    adapter: sqlite3\n    database: db/development.sqlite3\n"
              "  animals:\n    adapter: sqlite3\n    database: db/animals.sqlite3\n"
              "    migrations_paths: db/animals_migrate\n");
    // Closing flushes the text to disk before the Rails process reads it.
    yml.close();
    QDir(path()).mkpath(QStringLiteral("db/animals_migrate"));
    const auto migrated = rails::runRailsCommand(
        {QStringLiteral("bundle"), QStringLiteral("exec"), QStringLiteral("rails"), QStringLiteral("db:migrate:primary")},
        site(), {});
    if (!migrated)
        return migrated.error();
    // Only the exit status decides, so warnings from a successful migration are dropped.
    return migrated.value().exitStatus == 0 ? QString() : migrated.value().standardError;
}

RailsFixtureApp::RailsFixtureApp() {
    copyTree(fixtures() + QStringLiteral("/rails_app"), path());
}

// The file name is fixed, so a later call replaces the earlier script, and two runs in one
// application must not overlap.
QStringList runRailsScript(const QString& appPath, const QByteArray& script) {
    QFile file(appPath + QStringLiteral("/velmora_test_script.rb"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    QProcess rails;
    rails.setWorkingDirectory(appPath);
    rails.start(QStringLiteral("ruby"),
                {QStringLiteral("bin/rails"), QStringLiteral("runner"), QStringLiteral("velmora_test_script.rb")});
    EXPECT_TRUE(rails.waitForFinished(180000));
    EXPECT_EQ(rails.exitCode(), 0) << rails.readAllStandardError().toStdString();
    // EXPECT does not leave the function, so a failed run needs this return of its own.
    if (rails.exitCode() != 0)
        return {};
    // Blank lines are dropped, so a caller that counts lines must have its script print something
    // on each.
    return QString::fromUtf8(rails.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QString capturedOutput(const QString& name) {
    QFile file(fixtures() + QStringLiteral("/rails_outputs/") + name);
    // ASSERT cannot be used in a function that returns a value; if the file does not open, the
    // caller gets empty text.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

void writeScript(const QString& folder, const QString& name, const QString& body) {
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    // A failed ASSERT leaves only this function, and the calling test goes on, marked as failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((QStringLiteral("#!/bin/sh\n") + body).toUtf8());
    // The file must be closed before it is run, as Linux refuses to execute a file that is still
    // open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace velmora::test
