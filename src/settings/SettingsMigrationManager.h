#pragma once

#include "settings/SettingKey.h"

#include <QObject>

namespace velmora {

class AppSettings;
class SimplifiedAppSettings;
class UserDefaults;

namespace migrationkeys {
inline const settings::SettingKey<bool> migrationCompleted{
    QStringLiteral("settings_migration_completed"), false, {}};
inline const settings::SettingKey<int> migrationVersion{QStringLiteral("settings_migration_version"), 0, {}};
} // namespace migrationkeys

// Moves the older application settings into the settings-sheet settings once per account, fills
// the settings that have no older counterpart and prints what it finds wrong with the result.
class SettingsMigrationManager : public QObject {
    Q_OBJECT
public:
    static constexpr int currentMigrationVersion = 1;

    SettingsMigrationManager(UserDefaults& defaults, AppSettings& appSettings,
                             SimplifiedAppSettings& settings, QObject* parent = nullptr);

    bool migrationCompleted() const;
    int migrationVersion() const;
    // True once the migration has run at version 1 or later: the window then takes its colour
    // scheme from the settings-sheet theme.
    bool isMigrated() const { return migrationCompleted() && migrationVersion() > 0; }

    void migrateIfNeeded();

    // The window's colour scheme ("system", "light" or "dark"): the settings-sheet theme once the
    // migration has run, the older application theme before.
    QString effectiveTheme() const;

private:
    void migrateAppearanceSettings();
    void migratePathSettings();
    void migrateBehaviorSettings();
    void setDefaultsForNewSettings();
    void validateMigratedSettings();

    UserDefaults& m_defaults;
    AppSettings& m_app;
    SimplifiedAppSettings& m_settings;
};

// The watched folders from the comma-separated discovery paths: trimmed pieces, empty ones dropped,
// or the default site folder alone when nothing is left.
QStringList watchedFoldersFromDiscoveryPaths(const QString& discoveryPaths,
                                             const QString& defaultSiteDirectory);

} // namespace velmora
