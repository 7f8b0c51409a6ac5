/*
 * Copies the older application settings into the newer ones, one group at a time, and then records
 * that this was done. Control enters at migrateIfNeeded, which returns at once when the stored
 * marks show an earlier run. The steps share the two settings objects: they read from the older
 * one and write through the setters of the newer one, so its change signals fire as usual.
 * Validation then reads the new values back and prints what it finds without altering them. The
 * marks also decide which of the two objects effectiveTheme asks.
 */
#include "settings/SettingsMigrationManager.h"

#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/SimplifiedAppSettings.h"

namespace velmora {

namespace {
QString boolText(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

// The text " ~/Sites, ,~/Code" gives "~/Sites" and "~/Code" in that order. Repeated folders are
// kept, and a tilde is left as it is. An empty text, or one with only commas and blanks, gives the
// default folder.
QStringList watchedFoldersFromDiscoveryPaths(const QString& discoveryPaths,
                                             const QString& defaultSiteDirectory) {
    QStringList folders;
    for (const QString& piece : discoveryPaths.split(QLatin1Char(','))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            folders.append(trimmed);
    }
    return folders.isEmpty() ? QStringList{defaultSiteDirectory} : folders;
}

SettingsMigrationManager::SettingsMigrationManager(UserDefaults& defaults, AppSettings& appSettings,
                                                   SimplifiedAppSettings& settings, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_app(appSettings)
    , m_settings(settings) {}

bool SettingsMigrationManager::migrationCompleted() const {
    return settings::readSetting(m_defaults, migrationkeys::migrationCompleted);
}
// Reads 0 when the key was never written, which isMigrated() takes as not migrated even if the
// completion flag is set.
int SettingsMigrationManager::migrationVersion() const {
    return settings::readSetting(m_defaults, migrationkeys::migrationVersion);
}

void SettingsMigrationManager::migrateIfNeeded() {
    if (isMigrated())
        return;
    // One save of the file for the whole migration, its completion mark included.
    const UserDefaults::Batch batch(m_defaults);
    SystemLog::print(QStringLiteral("Starting settings migration from version %1 to %2")
                         .arg(migrationVersion())
                         .arg(currentMigrationVersion));
    // The order matters: the copies and the new defaults must be in place before validation, which
    // reads only the new settings. The completion marks follow last.
    migrateAppearanceSettings();
    migratePathSettings();
    migrateBehaviorSettings();
    setDefaultsForNewSettings();
    validateMigratedSettings();
    // Both marks are written whatever validation found, so its issues are printed for this run and
    // do not cause another one. Both are needed, because isMigrated() asks for the flag and for a
    // version above 0.
    settings::writeSetting(m_defaults, migrationkeys::migrationCompleted, true);
    settings::writeSetting(m_defaults, migrationkeys::migrationVersion, int(currentMigrationVersion));
    SystemLog::print(QStringLiteral("Settings migration completed successfully"));
}

// The marks are read on each call, so the answer switches to the newer settings as soon as both
// are stored, with nothing cached here.
QString SettingsMigrationManager::effectiveTheme() const {
    return isMigrated() ? m_settings.theme() : m_app.theme();
}

void SettingsMigrationManager::migrateAppearanceSettings() {
    m_settings.setTheme(m_app.theme());
    m_settings.setAccentColor(m_app.accentColor());
    // The message reads the values back from the new settings, so it shows what they now return
    // and not what was passed in.
    SystemLog::print(QStringLiteral("Migrated appearance settings: theme=") + m_settings.theme() +
                     QStringLiteral(", accentColor=") + m_settings.accentColor());
}

void SettingsMigrationManager::migratePathSettings() {
    m_settings.setVelmoraInstallPath(m_app.rubyInstallPath());
    m_settings.setWatchedSiteDirectories(
        watchedFoldersFromDiscoveryPaths(m_app.siteDiscoveryPaths(), m_app.defaultSiteDirectory()));
    // The quotes are for the printed line only; the stored folders do not get them.
    QStringList quoted;
    for (const QString& dir : m_settings.watchedSiteDirectories())
        quoted.append(QLatin1Char('"') + dir + QLatin1Char('"'));
    SystemLog::print(QStringLiteral("Migrated path settings: velmora=") + m_settings.velmoraInstallPath() +
                     QStringLiteral(", directories=[") + quoted.join(QStringLiteral(", ")) +
                     QLatin1Char(']'));
}

void SettingsMigrationManager::migrateBehaviorSettings() {
    m_settings.setLaunchAtLogin(m_app.launchAtLogin());
    m_settings.setUpdateVelmoraAutomatically(m_app.autoCheckForUpdates());
    SystemLog::print(QStringLiteral("Migrated behavior settings: launchAtLogin=") +
                     boolText(m_settings.launchAtLogin()) + QStringLiteral(", autoUpdate=") +
                     boolText(m_settings.updateVelmoraAutomatically()));
}

// These values have no older setting to come from, so they are set outright and replace whatever
// the new settings held before, such as an editor chosen earlier. The automatic update flag is not
// among them because migrateBehaviorSettings has already carried it over.
void SettingsMigrationManager::setDefaultsForNewSettings() {
    // The installed editors are tried in the settings' own fixed order.
    m_settings.setPreferredCodeEditor(m_settings.detectDefaultCodeEditor());
    m_settings.setPreferredTerminal(QStringLiteral("Terminal"));
    m_settings.setUpdateChannel(QStringLiteral("stable"));
    m_settings.setUpdateRubyInstall(true);
    SystemLog::print(QStringLiteral("Set defaults for new settings: editor=") +
                     m_settings.preferredCodeEditor() + QStringLiteral(", terminal=") +
                     m_settings.preferredTerminal());
}

void SettingsMigrationManager::validateMigratedSettings() {
    QStringList issues;
    if (!m_settings.validateInstallPath())
        issues.append(QStringLiteral("Ruby installation path is not writable: ") +
                      m_settings.velmoraInstallPath());
    // The map's keys are the folders with the tilde expanded, so the printed paths can differ from
    // the stored text. They come out in sorted key order, not in the order of the list.
    const QMap<QString, bool> dirs = m_settings.validateWatchedDirectories();
    for (auto it = dirs.begin(); it != dirs.end(); ++it)
        if (!it.value())
            issues.append(QStringLiteral("Watched directory does not exist: ") + it.key());
    if (!m_settings.isCodeEditorAvailable())
        issues.append(QStringLiteral("Preferred code editor is not available: ") +
                      m_settings.preferredCodeEditor());
    if (!m_settings.isTerminalAvailable())
        issues.append(QStringLiteral("Preferred terminal is not available: ") +
                      m_settings.preferredTerminal());
    if (issues.isEmpty()) {
        SystemLog::print(QStringLiteral("All migrated settings validated successfully"));
        return;
    }
    SystemLog::print(QStringLiteral("Migration validation issues found:"));
    for (const QString& issue : issues)
        SystemLog::print(QStringLiteral("  - ") + issue);
}

} // namespace velmora
