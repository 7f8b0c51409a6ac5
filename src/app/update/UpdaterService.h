#pragma once

#include "app/StartupServices.h"
#include "app/update/Appcast.h"
#include "app/update/UpdateVerifier.h"
#include "platform/JobTracker.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace velmora {

class NotificationCenter;
class ShellSettings;

// The application's self-update service: reads the appcast feed named by the settings, offers the
// newest release of the allowed channels, checks automatically once a day when the settings say
// so, and downloads a release into a folder only after checking it (HTTPS, newer than the running
// version, the announced length and the release key's signature). It publishes its state for the
// settings screen; everything happens on the main thread.
class UpdaterService : public QObject, public UpdateScheduler {
    Q_OBJECT
public:
    struct Options {
        QString currentVersion; // empty: "Unknown"
        QString buildVersion;   // empty: "Unknown"
        QString downloadDir;    // where checked downloads are kept
        // Plain HTTP is accepted only when this is set (tests on a loopback server).
        bool allowInsecureTransport = false;
        int checkIntervalSeconds = 86400;
    };

    UpdaterService(ShellSettings& settings, NotificationCenter& notifications, QNetworkAccessManager& network,
                   Options options, QObject* parent = nullptr);

    bool isCheckingForUpdates() const { return m_isChecking; }
    bool updateAvailable() const { return m_updateAvailable; }
    std::optional<AppcastItem> updateInfo() const { return m_updateInfo; }
    double downloadProgress() const { return m_downloadProgress; }
    bool isDownloading() const { return m_isDownloading; }
    bool automaticChecksEnabled() const { return m_automaticTimer.isActive(); }
    std::optional<UpdateFailure> lastError() const { return m_lastError; }

    QString currentVersion() const;
    QString buildVersion() const;
    // {"beta"} when the channel setting is exactly "beta", else none beyond the default channel.
    QSet<QString> allowedChannels() const;

    virtual void configureUpdater();
    virtual void updateChannelDidChange();
    void setAutomaticUpdateChecks(bool enabled) override;
    // The same without the log line, for a caller that logs the change itself (the settings sheet).
    void applyAutomaticUpdateChecks(bool enabled);
    // A check the user asked for: publishes isCheckingForUpdates until it ends, found or not.
    void checkForUpdates();
    void checkForUpdatesInBackground() override;
    // Downloads the update found by the last check; updateDownloaded() gives the checked file.
    void downloadUpdate();

signals:
    void isCheckingForUpdatesChanged();
    void updateAvailableChanged();
    void updateInfoChanged();
    void downloadProgressChanged();
    void isDownloadingChanged();
    void checkFailed(const QString& message);
    // A check the user asked for has ended: found, up to date or failed (lastError()).
    void userCheckFinished();
    void updateDownloaded(const QString& path);
    void downloadFailed(const QString& message);

private:
    void startCheck(bool userInitiated);
    void finishCheck(QNetworkReply* reply, const JobTracker::Ticket& check, bool userInitiated);
    void endCheck(bool userInitiated, bool failed);
    void finishDownload(QNetworkReply* reply, const AppcastItem& item);
    void failDownload(UpdateFailure failure);
    void setChecking(bool on);
    void setFound(std::optional<AppcastItem> item);
    void setDownloadState(bool downloading, double progress);
    bool addressAllowed(const QUrl& url) const;

    ShellSettings& m_settings;
    QNetworkAccessManager& m_network;
    Options m_options;
    QTimer m_automaticTimer;
    JobTracker m_checks; // a newer check drops the result of an older one
    QPointer<QNetworkReply> m_download;
    bool m_isChecking = false;
    bool m_updateAvailable = false;
    std::optional<AppcastItem> m_updateInfo;
    double m_downloadProgress = 0.0;
    bool m_isDownloading = false;
    std::optional<UpdateFailure> m_lastError;
};

} // namespace velmora
