// Finding ruby-install on the machine, or fetching the pinned release into the install root.
#include "runtimes/RubyBinaryManager.h"

#include "platform/PlatformWords.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora::runtimes {

// The copy under the install root wins over those elsewhere on the machine, and the others are
// tried in the config's order. Only existence is tested; the execute permission does not matter,
// since runRubyInstall starts the script through bash.
std::optional<QString> RubyBinaryManager::findRubyInstallPath() const {
    QStringList locations{installRoot() + QStringLiteral("/bin/ruby-install")};
    locations += m_config.extraRubyInstallLocations;
    for (const QString& path : locations)
        if (QFileInfo::exists(path))
            return path;
    return std::nullopt;
}

// Runs only when no ruby-install was found. Its steps report fractions from 0.56 to 0.62, and the
// first failure ends it with code 13 for fetching or 14 for copying.
Result<void, InstallError> RubyBinaryManager::installRubyInstall(const ProgressCallback& progress) {
    using R = Result<void, InstallError>;
    SystemLog::log(QStringLiteral("Installing ruby-install to Velmora.app ") +
                   words::applicationDataFolder() + QStringLiteral(" directory..."));
    // Holds both the archive and its unpacked files, so everything needed from it must be copied
    // out before this function returns.
    const WorkFolder work(temporaryDir(), QStringLiteral("ruby-install-"));
    const QString extracted = work.path() + QStringLiteral("/extracted");
    if (!QDir().mkpath(extracted))
        return R::failure(error(13, QStringLiteral("Failed to download ruby-install"),
                                QStringLiteral("Could not create the folder ") + extracted));
    progress(QStringLiteral("Downloading ruby-install from GitHub..."), 0.56);
    SystemLog::log(QStringLiteral("Downloading ruby-install from ") +
                   m_config.rubyInstallArchive.url.toString());
    const QString archive = work.path() + QStringLiteral("/ruby-install.tar.gz");
    // Downloads and unpacks in one call, so the extracting message below is reported once the
    // files are already there. The stop flag lets a cancel or a quit end the download.
    const auto fetched =
        fetchPinnedArchive(m_executor, m_config.rubyInstallArchive, archive, extracted, &m_stopping);
    if (!fetched.ok())
        return R::failure(fetchError(QStringLiteral("RubyBinaryManager"), 13, QStringLiteral("ruby-install"),
                                     m_config.rubyInstallArchive, fetched.error()));
    SystemLog::log(QStringLiteral("Downloaded ruby-install archive: ") +
                   QString::number(QFileInfo(archive).size()) + QStringLiteral(" bytes"));
    progress(QStringLiteral("Extracting ruby-install..."), 0.58);
    SystemLog::log(
        QStringLiteral("Extracted contents: ") +
        quotedNames(QDir(extracted).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)));
    progress(QStringLiteral("Installing ruby-install to ") + words::applicationDataFolder() +
                 QStringLiteral("..."),
             0.6);
    if (auto copied = copyRubyInstallFiles(extracted); !copied.ok())
        return copied;
    progress(QStringLiteral("ruby-install installation complete"), 0.62);
    return {};
}

// Expects the archive's bin and share directly under the given folder, with no top folder in
// between. The script is essential and its absence is an error, while trouble with share is only
// logged.
Result<void, InstallError> RubyBinaryManager::copyRubyInstallFiles(const QString& extracted) {
    using R = Result<void, InstallError>;
    const QString script = extracted + QStringLiteral("/bin/ruby-install");
    const QString destination = installRoot() + QStringLiteral("/bin/ruby-install");
    SystemLog::log(QStringLiteral("Looking for ruby-install script at: ") + script);
    SystemLog::log(QStringLiteral("Will install to: ") + destination);
    if (!QFileInfo(script).isFile())
        return R::failure(
            error(14, QStringLiteral("ruby-install script not found in extracted archive"),
                  QStringLiteral("Expected at ") + script +
                      QStringLiteral(". The downloaded ruby-install archive may be corrupted or have a "
                                     "different structure.")));
    // The bin folder may not exist yet on a fresh install root. A failure here shows up as a
    // failed copy below.
    QDir().mkpath(QFileInfo(destination).absolutePath());
    // QFile::copy refuses to overwrite, so an older script has to go first.
    QFile::remove(destination);
    if (!QFile::copy(script, destination))
        return R::failure(error(14, QStringLiteral("Failed to copy ruby-install script"),
                                QStringLiteral("Copy error: could not write ") + destination));
    SystemLog::log(QStringLiteral("Successfully copied ruby-install script"));
    // Qt's permission bits in hexadecimal: 7 for the owner, 7 for the current user, 5 for the
    // group and 5 for others, which is rwxr-xr-x. A failure is only a warning because the script
    // is run through bash, which needs just to read it.
    if (QFile::setPermissions(destination, QFileDevice::Permissions(0x7755)))
        SystemLog::log(QStringLiteral("Made ruby-install script executable"));
    else
        SystemLog::log(QStringLiteral("Warning: Failed to make ruby-install executable: ") + destination);
    const QString share = extracted + QStringLiteral("/share");
    const QString shareTarget = installRoot() + QStringLiteral("/share");
    if (QFileInfo(share).isDir()) {
        SystemLog::log(QStringLiteral("Copying share directory from ") + share + QStringLiteral(" to ") +
                       shareTarget);
        // Clears the old folder first so that no files of an earlier release mix with the new
        // ones. This empties the whole share folder of the install root, so nothing else should be
        // kept there.
        QDir(shareTarget).removeRecursively();
        if (copyTree(share, shareTarget))
            SystemLog::log(QStringLiteral("Successfully copied share directory"));
        else
            SystemLog::log(QStringLiteral("Warning: Failed to copy share directory: ") + shareTarget);
    } else {
        SystemLog::log(QStringLiteral("No share directory found at ") + share);
    }
    SystemLog::log(QStringLiteral("Successfully installed ruby-install to ") + destination);
    return {};
}

} // namespace velmora::runtimes
