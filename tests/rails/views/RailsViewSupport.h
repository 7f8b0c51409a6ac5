#pragma once

#include "../RailsFixture.h"
#include "support/TempHome.h"

#include "rails/views/RailsScreenServices.h"

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace velmora::test {

// A temporary HOME, a `bundle` stub first on PATH for the tabs' commands (restored afterwards),
// and services that record what the tabs open.
class RailsViewFixture : public ::testing::Test {
protected:
    RailsViewFixture();
    ~RailsViewFixture() override;

    // The stub `bundle` runs `body` (sh) with the command's arguments; without it the real one runs.
    void stubBundle(const QString& body);
    QString project() const { return m_stubs.filePath(QStringLiteral("project")); }
    rails::views::RailsScreenServices services();

    TempHome home;
    QList<QUrl> opened;
    QList<QStringList> started;

private:
    QTemporaryDir m_stubs;
    QByteArray m_path;
};

} // namespace velmora::test
