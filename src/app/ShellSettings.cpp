/*
 * Gives the windows one settings object over three sources: the two settings objects and a few
 * keys read straight from the defaults store. Getters hold no copies, so each call returns the
 * current value. Four change signals from the settings objects, and each write through set(), are
 * merged into the single changed signal.
 */
#include "app/ShellSettings.h"

#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/SettingsMigrationManager.h"
#include "settings/SimplifiedAppSettings.h"

namespace velmora {

namespace {

// The shell's own keys, beside the settings objects' tables. The feed address and the signing key
// are settings, so a test or a fork points them elsewhere.
const settings::SettingKey<bool> kOnboardingCompleted{simplifiedkeys::onboardingCompleted, false, {}};
// The second value is the default; updateFeedUrl() parses the setting as a URL at each call.
const settings::SettingKey<QString> kUpdateFeedUrl{
    QStringLiteral("updateFeedURL"), QStringLiteral("https://updates.velmora.app/appcast.xml"), {}};
const settings::SettingKey<QString> kUpdatePublicKey{
    QStringLiteral("updatePublicKey"), QStringLiteral("1bS6CCl2bM/mj4Cd0dYkczpo5OLjG7/q7BOhYaJaaRI="), {}};

} // namespace

// Both settings objects and the defaults are kept by reference and must outlive this one.
AppShellSettings::AppShellSettings(UserDefaults& defaults, AppSettings& appSettings,
                                   SimplifiedAppSettings& settings, QObject* parent)
    : ShellSettings(parent)
    , m_defaults(defaults)
    , m_app(appSettings)
    , m_settings(settings) {
    // The values the windows show again when the settings sheet changes them.
    connect(&m_app, &AppSettings::themeChanged, this, &ShellSettings::changed);
    connect(&m_app, &AppSettings::showSidebarByDefaultChanged, this, &ShellSettings::changed);
    connect(&m_app, &AppSettings::compactModeChanged, this, &ShellSettings::changed);
    // Both theme signals are forwarded because either object may supply the theme, so changed can
    // also fire when effectiveTheme() returns the same value as before.
    connect(&m_settings, &SimplifiedAppSettings::themeChanged, this, &ShellSettings::changed);
}

bool AppShellSettings::onboardingCompleted() const {
    return settings::readSetting(m_defaults, kOnboardingCompleted);
}

void AppShellSettings::setOnboardingCompleted(bool on) {
    set(kOnboardingCompleted.key, on);
}

// The simplified settings supply the theme only once migration is marked complete with version 1
// or higher. Completed with version 0, or version 1 without the completed mark, still gives the
// older object's theme.
QString AppShellSettings::effectiveTheme() const {
    const bool migrated = settings::readSetting(m_defaults, migrationkeys::migrationCompleted) &&
                          settings::readSetting(m_defaults, migrationkeys::migrationVersion) >= 1;
    return migrated ? m_settings.theme() : m_app.theme();
}

bool AppShellSettings::showSidebarByDefault() const {
    return m_app.showSidebarByDefault();
}
bool AppShellSettings::compactMode() const {
    return m_app.compactMode();
}
bool AppShellSettings::enableAutomaticSiteDiscovery() const {
    return m_app.enableAutomaticSiteDiscovery();
}
bool AppShellSettings::autoStartSites() const {
    return m_app.autoStartSites();
}
bool AppShellSettings::autoStartCaddy() const {
    return m_app.autoStartCaddy();
}
bool AppShellSettings::enableEmailCapture() const {
    return m_app.enableEmailCapture();
}
// From here the values come from the simplified settings, whereas the switches above are read from
// AppSettings.
bool AppShellSettings::launchAtLogin() const {
    return m_settings.launchAtLogin();
}
bool AppShellSettings::updateAutomatically() const {
    return m_settings.updateVelmoraAutomatically();
}
QString AppShellSettings::updateChannel() const {
    return m_settings.updateChannel();
}
QUrl AppShellSettings::updateFeedUrl() const {
    return QUrl(settings::readSetting(m_defaults, kUpdateFeedUrl));
}
// The setting's text is returned as bytes, one per character, without decoding; that is left to
// the caller.
QByteArray AppShellSettings::updatePublicKey() const {
    return settings::readSetting(m_defaults, kUpdatePublicKey).toLatin1();
}

// Stores first and signals afterwards, so a listener that reads back during changed sees the new
// value. The signal is sent even when the value is the same as before.
void AppShellSettings::set(const QString& key, const QVariant& value) {
    m_defaults.set(key, value);
    emit changed();
}

} // namespace velmora
