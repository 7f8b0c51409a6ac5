/*
 * Checks the update feed, by timer or on request, and downloads the release it found. A check runs
 * from startCheck() through the network reply to finishCheck(), which parses the feed, stores the
 * newest fitting release with setFound() and ends in endCheck(). downloadUpdate() works on that
 * stored release, so a check must have found one first; finishDownload() verifies the data before
 * writing it to disk. Both paths record their failure in m_lastError and clear it on success. The
 * setters signal a change only when a value really differs.
 */
#include "app/update/UpdaterService.h"

#include "app/ShellSettings.h"
#include "platform/AtomicFile.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace velmora {

namespace {
const QString kUnknown = QStringLiteral("Unknown");
// One minute, used for the feed and the download alike. Qt counts it as time without any data
// moving, so a slow but steady download may take longer.
constexpr int kTimeoutMs = 60000;

QString boolText(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

UpdaterService::UpdaterService(ShellSettings& settings, NotificationCenter& notifications,
                               QNetworkAccessManager& network, Options options, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_network(network)
    , m_options(std::move(options)) {
    // The option is in seconds and QTimer counts milliseconds: 3600 becomes 3600000. The first
    // timed check comes one full interval after the timer starts, not at once.
    m_automaticTimer.setInterval(m_options.checkIntervalSeconds * 1000);
    connect(&m_automaticTimer, &QTimer::timeout, this, &UpdaterService::checkForUpdatesInBackground);
    configureUpdater();
    notifications.addObserver(QStringLiteral("updateChannelChanged"), this,
                              [this](const Notification&) { updateChannelDidChange(); });
}

// Never empty. The comparisons use this text too: against "Unknown", a release such as "1.0"
// counts as newer, because a number orders after text.
QString UpdaterService::currentVersion() const {
    return m_options.currentVersion.isEmpty() ? kUnknown : m_options.currentVersion;
}

QString UpdaterService::buildVersion() const {
    return m_options.buildVersion.isEmpty() ? kUnknown : m_options.buildVersion;
}

// Names the channels allowed besides the default one, which newestUpdate() accepts anyway. Any
// setting other than "beta" therefore means default releases only.
QSet<QString> UpdaterService::allowedChannels() const {
    if (m_settings.updateChannel() == u"beta")
        return {QStringLiteral("beta")};
    return {};
}

// Brings the timer in line with the settings. Starting a timer that already runs restarts it, so a
// channel change also puts the next timed check a full interval away.
void UpdaterService::configureUpdater() {
    const bool automatic = m_settings.updateAutomatically();
    if (automatic)
        m_automaticTimer.start();
    else
        m_automaticTimer.stop();
    SystemLog::log(QStringLiteral("🔄 Update service configured with feed: ") +
                   m_settings.updateFeedUrl().toString());
    SystemLog::log(QStringLiteral("Automatic updates: ") + boolText(automatic));
    SystemLog::log(QStringLiteral("Update channel: ") + m_settings.updateChannel());
}

// Starts no check of its own. The new channel takes effect when a feed is next evaluated, as
// finishCheck() reads the setting at that moment.
void UpdaterService::updateChannelDidChange() {
    configureUpdater();
    SystemLog::log(QStringLiteral("Update channel changed to: ") + m_settings.updateChannel());
}

void UpdaterService::setAutomaticUpdateChecks(bool enabled) {
    applyAutomaticUpdateChecks(enabled);
    SystemLog::log(QStringLiteral("Automatic update checking set to: ") + boolText(enabled));
}

// Moves the timer without logging or storing the choice. The next configureUpdater() goes by the
// stored setting again, so a caller that wants the choice to last must save it there.
void UpdaterService::applyAutomaticUpdateChecks(bool enabled) {
    if (enabled)
        m_automaticTimer.start();
    else
        m_automaticTimer.stop();
}

// The busy flag goes up before the check starts, because startCheck() can end at once on a refused
// address and has to find the flag set to clear it.
void UpdaterService::checkForUpdates() {
    setChecking(true);
    startCheck(true);
}

void UpdaterService::checkForUpdatesInBackground() {
    startCheck(false);
}

// Plain http passes only with the option set; other schemes, and the empty one of an unset
// address, are refused.
bool UpdaterService::addressAllowed(const QUrl& url) const {
    return url.scheme() == u"https" || (m_options.allowInsecureTransport && url.scheme() == u"http");
}

void UpdaterService::startCheck(bool userInitiated) {
    const JobTracker::Ticket check = m_checks.start();
    const QUrl feed = m_settings.updateFeedUrl();
    if (!addressAllowed(feed)) {
        m_lastError =
            UpdateFailure{UpdateError::InsecureAddress,
                          QStringLiteral("The update feed must be an HTTPS address: ") + feed.toString()};
        SystemLog::log(QStringLiteral("❌ ") + m_lastError->message);
        endCheck(userInitiated, true);
        return;
    }
    QNetworkRequest request(feed);
    request.setTransferTimeout(kTimeoutMs);
    // Lets redirects through except from https to http, which would get round the address test
    // made above on the first address only.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network.get(request);
    // The ticket travels with the reply, so finishCheck() can tell whether its result still
    // counts. With this as context, the callback is not run once the service is destroyed.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, check, userInitiated] { finishCheck(reply, check, userInitiated); });
}

// With failed set, m_lastError must already hold the failure, as its message is read here. The
// busy flag is cleared first, so listeners to the signals below find the check over.
void UpdaterService::endCheck(bool userInitiated, bool failed) {
    setChecking(false);
    if (failed)
        emit checkFailed(m_lastError->message);
    if (userInitiated)
        emit userCheckFinished();
}

void UpdaterService::finishCheck(QNetworkReply* reply, const JobTracker::Ticket& check, bool userInitiated) {
    reply->deleteLater();
    // A stale check leaves the error, the found release and the busy flag untouched. Its reply is
    // already scheduled for deletion above.
    if (check.isStale())
        return;
    if (reply->error() != QNetworkReply::NoError) {
        m_lastError =
            UpdateFailure{UpdateError::FeedUnavailable,
                          QStringLiteral("The update feed could not be loaded: ") + reply->errorString()};
    } else if (auto items = parseAppcast(reply->readAll()); !items) {
        m_lastError = UpdateFailure{UpdateError::FeedUnreadable, items.error()};
    } else {
        m_lastError.reset();
        SystemLog::log(QStringLiteral("📡 The update feed finished loading"));
        // Finding nothing is a success: setFound() then clears an earlier release. A failed check
        // does not get here and leaves the earlier release on offer.
        const auto found = newestUpdate(items.value(), currentVersion(), allowedChannels());
        if (found)
            SystemLog::log(QStringLiteral("✅ Found a valid update: ") + found->displayVersion);
        else
            SystemLog::log(QStringLiteral("No update found"));
        setFound(found);
        endCheck(userInitiated, false);
        return;
    }
    // A failed check ends the check all the same, so the settings screen does not spin forever.
    SystemLog::log(QStringLiteral("❌ ") + m_lastError->message);
    endCheck(userInitiated, true);
}

void UpdaterService::downloadUpdate() {
    if (!m_updateInfo)
        return failDownload({UpdateError::NotAvailable, QStringLiteral("There is no update to download.")});
    // Copied, because a check that finishes during the download may replace m_updateInfo. The data
    // must be verified against the release it was requested for.
    const AppcastItem item = *m_updateInfo;
    // Tested again although newestUpdate() has already filtered by version, so that an equal or
    // older release is refused at the point of download as well.
    if (compareVersions(item.version, currentVersion()) <= 0)
        return failDownload(
            {UpdateError::Downgrade, QStringLiteral("Release %1 is not newer than the running version %2.")
                                         .arg(item.displayVersion, currentVersion())});
    if (!addressAllowed(item.downloadUrl))
        return failDownload(
            {UpdateError::InsecureAddress,
             QStringLiteral("The download must be an HTTPS address: ") + item.downloadUrl.toString()});
    // One download at a time: a second request during a running one is dropped without a signal.
    if (m_download)
        return;
    SystemLog::log(QStringLiteral("⬇️ Downloading update ") + item.displayVersion);
    setDownloadState(true, 0.0);
    QNetworkRequest request(item.downloadUrl);
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network.get(request);
    m_download = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, item] { finishDownload(reply, item); });
}

void UpdaterService::finishDownload(QNetworkReply* reply, const AppcastItem& item) {
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return failDownload({UpdateError::DownloadFailed,
                             QStringLiteral("The update could not be downloaded: ") + reply->errorString()});
    const QByteArray data = reply->readAll();
    // Comes before the file is written, so data with a wrong length or signature never reaches the
    // download folder.
    if (auto checked = verifyDownload(data, item, m_settings.updatePublicKey()); !checked)
        return failDownload(checked.error());
    // Takes the last part of the address path: "/releases/app.zip" gives "app.zip". A path ending
    // in a slash gives no name, and version 2.0 is then stored as "velmora-update-2.0".
    const QString name = QFileInfo(item.downloadUrl.path()).fileName();
    const QString path =
        QDir(m_options.downloadDir)
            .filePath(name.isEmpty() ? QStringLiteral("velmora-update-") + item.version : name);
    QDir().mkpath(m_options.downloadDir);
    // An existing folder is no problem for mkpath(), and its result is not needed: without the
    // folder the write fails and is reported here.
    if (auto written = writeFileAtomically(path, data); !written)
        return failDownload({UpdateError::WriteFailed, written.error()});
    SystemLog::log(QStringLiteral("✅ Update downloaded and verified: ") + item.displayVersion);
    m_lastError.reset();
    // The state is settled before updateDownloaded goes out, so a listener sees a finished
    // download at full progress and no old error.
    setDownloadState(false, 1.0);
    emit updateDownloaded(path);
}

// The common end of a refused, failed or unverified download. Progress returns to 0, and the error
// is stored before the signals, so listeners can already read it.
void UpdaterService::failDownload(UpdateFailure failure) {
    SystemLog::log(QStringLiteral("❌ Update download failed: ") + failure.message);
    m_lastError = failure;
    setDownloadState(false, 0.0);
    emit downloadFailed(failure.message);
}

void UpdaterService::setChecking(bool on) {
    if (m_isChecking == on)
        return;
    m_isChecking = on;
    emit isCheckingForUpdatesChanged();
}

void UpdaterService::setFound(std::optional<AppcastItem> item) {
    const bool available = item.has_value();
    if (m_updateAvailable != available) {
        m_updateAvailable = available;
        emit updateAvailableChanged();
    }
    // Compared field by field, so a feed that offers the same release again causes no signal,
    // while changed release notes alone do.
    if (m_updateInfo != item) {
        m_updateInfo = std::move(item);
        emit updateInfoChanged();
    }
}

void UpdaterService::setDownloadState(bool downloading, double progress) {
    if (m_isDownloading != downloading) {
        m_isDownloading = downloading;
        emit isDownloadingChanged();
    }
    if (m_downloadProgress != progress) {
        m_downloadProgress = progress;
        emit downloadProgressChanged();
    }
}

} // namespace velmora
