#include "app/ShellSettings.h"

#include "platform/UserDefaults.h"

namespace velmora {

namespace {

// Keys and defaults as the settings objects store them.
struct BoolKey {
    const char* key;
    bool fallback;
};
constexpr BoolKey kOnboardingCompleted{"onboardingCompleted", false};
constexpr BoolKey kMigrationCompleted{"settings_migration_completed", false};
constexpr const char* kMigrationVersion = "settings_migration_version";
constexpr const char* kTheme = "theme";
constexpr const char* kSimplifiedTheme = "simplified_theme";
constexpr BoolKey kShowSidebarByDefault{"showSidebarByDefault", true};
constexpr BoolKey kCompactMode{"compactMode", false};
constexpr BoolKey kSiteDiscovery{"enableAutomaticSiteDiscovery", true};
constexpr BoolKey kAutoStartSites{"autoStartSites", true};
constexpr BoolKey kAutoStartCaddy{"autoStartCaddy", true};
constexpr BoolKey kEmailCapture{"enableEmailCapture", true};
constexpr BoolKey kLaunchAtLogin{"simplified_launchAtLogin", false};
constexpr BoolKey kUpdateAutomatically{"simplified_updateVelmoraAutomatically", true};
constexpr const char* kUpdateChannel = "simplified_updateChannel";
// The feed address and the signing key are settings, so a test or a fork points them elsewhere.
constexpr const char* kUpdateFeedUrl = "updateFeedURL";
constexpr const char* kUpdatePublicKey = "updatePublicKey";
const QString kDefaultFeedUrl = QStringLiteral("https://updates.velmora.app/appcast.xml");
const QString kDefaultPublicKey = QStringLiteral("1bS6CCl2bM/mj4Cd0dYkczpo5OLjG7/q7BOhYaJaaRI=");

QString keyText(const char* key) {
    return QString::fromLatin1(key);
}

} // namespace

UserDefaultsShellSettings::UserDefaultsShellSettings(UserDefaults& defaults, QObject* parent)
    : ShellSettings(parent)
    , m_defaults(defaults) {}

bool UserDefaultsShellSettings::flag(const char* key, bool fallback) const {
    return m_defaults.boolValue(keyText(key), fallback);
}

QString UserDefaultsShellSettings::text(const char* key, const QString& fallback) const {
    return m_defaults.string(keyText(key)).value_or(fallback);
}

bool UserDefaultsShellSettings::onboardingCompleted() const {
    return flag(kOnboardingCompleted.key, kOnboardingCompleted.fallback);
}

void UserDefaultsShellSettings::setOnboardingCompleted(bool on) {
    set(keyText(kOnboardingCompleted.key), on);
}

QString UserDefaultsShellSettings::effectiveTheme() const {
    const bool migrated = flag(kMigrationCompleted.key, kMigrationCompleted.fallback) &&
                          m_defaults.number(keyText(kMigrationVersion)).value_or(0) >= 1;
    return text(migrated ? kSimplifiedTheme : kTheme, QStringLiteral("system"));
}

bool UserDefaultsShellSettings::showSidebarByDefault() const {
    return flag(kShowSidebarByDefault.key, kShowSidebarByDefault.fallback);
}
bool UserDefaultsShellSettings::compactMode() const {
    return flag(kCompactMode.key, kCompactMode.fallback);
}
bool UserDefaultsShellSettings::enableAutomaticSiteDiscovery() const {
    return flag(kSiteDiscovery.key, kSiteDiscovery.fallback);
}
bool UserDefaultsShellSettings::autoStartSites() const {
    return flag(kAutoStartSites.key, kAutoStartSites.fallback);
}
bool UserDefaultsShellSettings::autoStartCaddy() const {
    return flag(kAutoStartCaddy.key, kAutoStartCaddy.fallback);
}
bool UserDefaultsShellSettings::enableEmailCapture() const {
    return flag(kEmailCapture.key, kEmailCapture.fallback);
}
bool UserDefaultsShellSettings::launchAtLogin() const {
    return flag(kLaunchAtLogin.key, kLaunchAtLogin.fallback);
}
bool UserDefaultsShellSettings::updateAutomatically() const {
    return flag(kUpdateAutomatically.key, kUpdateAutomatically.fallback);
}
QString UserDefaultsShellSettings::updateChannel() const {
    return text(kUpdateChannel, QStringLiteral("stable"));
}
QUrl UserDefaultsShellSettings::updateFeedUrl() const {
    return QUrl(text(kUpdateFeedUrl, kDefaultFeedUrl));
}
QByteArray UserDefaultsShellSettings::updatePublicKey() const {
    return text(kUpdatePublicKey, kDefaultPublicKey).toLatin1();
}

void UserDefaultsShellSettings::set(const QString& key, const QVariant& value) {
    m_defaults.set(key, value);
    emit changed();
}

} // namespace velmora
