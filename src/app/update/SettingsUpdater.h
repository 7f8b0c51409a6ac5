#pragma once

#include "app/update/UpdaterService.h"
#include "settings/UpdaterServiceInterface.h"

namespace velmora {

// The update service as the settings sheet sees it: its two published flags follow the service.
class SettingsUpdater : public UpdaterServiceInterface {
    Q_OBJECT
public:
    explicit SettingsUpdater(UpdaterService& updater, QObject* parent = nullptr)
        : UpdaterServiceInterface(parent)
        , m_updater(updater) {
        connect(&updater, &UpdaterService::isCheckingForUpdatesChanged, this,
                [this] { setIsCheckingForUpdates(m_updater.isCheckingForUpdates()); });
        connect(&updater, &UpdaterService::updateAvailableChanged, this,
                [this] { setUpdateAvailable(m_updater.updateAvailable()); });
        setIsCheckingForUpdates(updater.isCheckingForUpdates());
        setUpdateAvailable(updater.updateAvailable());
    }

    QString currentVersion() const override { return m_updater.currentVersion(); }
    QString buildVersion() const override { return m_updater.buildVersion(); }
    bool hasUpdater() const override { return true; }
    void checkForUpdates() override { m_updater.checkForUpdates(); }
    void setAutomaticallyChecksForUpdates(bool enabled) override {
        m_updater.applyAutomaticUpdateChecks(enabled); // the settings sheet writes the one log line
    }

private:
    UpdaterService& m_updater;
};

} // namespace velmora
