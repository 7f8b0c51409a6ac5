#pragma once

#include "settings/UpdaterServiceInterface.h"

#include <QList>

namespace velmora::test {

// Stands in for the self-update service: counts checks and records the automatic-check flags.
class FakeUpdater : public UpdaterServiceInterface {
public:
    bool available = true;
    int checks = 0;
    QList<bool> automaticFlags;
    QString version = QStringLiteral("1.4.0");
    QString build = QStringLiteral("27");

    QString currentVersion() const override { return version; }
    QString buildVersion() const override { return build; }
    bool hasUpdater() const override { return available; }
    void checkForUpdates() override { ++checks; }
    void setAutomaticallyChecksForUpdates(bool on) override { automaticFlags.append(on); }
};

} // namespace velmora::test
