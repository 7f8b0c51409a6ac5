#pragma once

#include "rails/RailsCommand.h"

#include <QString>
#include <QTemporaryDir>

namespace velmora::test {

// The small Rails application of the fixtures, copied to a temporary folder, and the outputs of
// its commands captured once.
class RailsFixtureApp {
public:
    RailsFixtureApp();
    QString path() const { return m_dir.filePath(QStringLiteral("shop")); }
    rails::RailsSiteValues site() const { return {path(), std::nullopt, std::nullopt, false}; }

private:
    QTemporaryDir m_dir;
};

// A captured output under tests/fixtures/rails_outputs.
QString capturedOutput(const QString& name);

// Writes an executable script `name` into `folder` (created when missing).
void writeScript(const QString& folder, const QString& name, const QString& body);

} // namespace velmora::test
