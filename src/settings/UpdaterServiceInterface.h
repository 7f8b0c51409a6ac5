#pragma once

#include <QObject>
#include <QString>

namespace velmora {

// What the settings sheet uses of the application's self-update service. The service publishes
// its two flags on the main thread.
class UpdaterServiceInterface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // "Unknown" when the application carries no version.
    virtual QString currentVersion() const = 0;
    virtual QString buildVersion() const = 0;
    // Whether the update framework is set up; without it checks and the automatic flag go nowhere.
    virtual bool hasUpdater() const = 0;
    virtual void checkForUpdates() = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;

    bool isCheckingForUpdates() const { return m_checking; }
    void setIsCheckingForUpdates(bool checking) {
        if (checking != m_checking) {
            m_checking = checking;
            emit isCheckingForUpdatesChanged();
        }
    }
    bool updateAvailable() const { return m_updateAvailable; }
    void setUpdateAvailable(bool available) {
        if (available != m_updateAvailable) {
            m_updateAvailable = available;
            emit updateAvailableChanged();
        }
    }

signals:
    void isCheckingForUpdatesChanged();
    void updateAvailableChanged();

private:
    bool m_checking = false;
    bool m_updateAvailable = false;
};

} // namespace velmora
