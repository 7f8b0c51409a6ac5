#pragma once

#include "rails/RailsCommand.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace velmora::test {

// The small Rails application of the fixtures, copied to a temporary folder, and the outputs of
// its commands captured once.
class RailsFixtureApp {
public:
    RailsFixtureApp();
    QString path() const { return m_dir.filePath(QStringLiteral("shop")); }
    rails::RailsSiteValues site() const { return {path(), std::nullopt, std::nullopt, false}; }
    // Makes the application a two-database one (primary and animals, both SQLite) and migrates
    // the primary alone with the real Rails, so the second database is not created yet. Returns
    // why it failed, or nothing.
    QString splitIntoTwoDatabasesWithThePrimaryMigrated() const;

private:
    QTemporaryDir m_dir;
};

// Writes `script` into the application and runs it with `rails runner` (one boot of the
// application); its output lines, or none with a test failure when it fails.
QStringList runRailsScript(const QString& appPath, const QByteArray& script);

// A captured output under tests/fixtures/rails_outputs.
QString capturedOutput(const QString& name);

// Writes an executable script `name` into `folder` (created when missing).
void writeScript(const QString& folder, const QString& name, const QString& body);

} // namespace velmora::test
