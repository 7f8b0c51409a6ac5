#pragma once

#include "models/StoredKeys.h"
#include "platform/HomePaths.h"
#include "settings/KnownApplications.h"
#include "settings/SettingKey.h"

#include <QMap>
#include <QObject>
#include <QStringList>

namespace velmora {

class NotificationCenter;
class UserDefaults;

// The settings of the settings sheet: type, property name, the name with a capital, default. The
// three list settings follow in `simplifiedkeys` (stored as JSON arrays of strings).
#define VELMORA_SIMPLIFIED_SETTINGS(X)                                                                       \
    X(QString, theme, Theme, QStringLiteral("system"))                                                       \
    X(QString, accentColor, AccentColor, QStringLiteral("blue"))                                             \
    X(QString, alternateAppIcon, AlternateAppIcon, QStringLiteral("AppIcon"))                                \
    X(QString, preferredCodeEditor, PreferredCodeEditor, QStringLiteral("VS Code"))                          \
    X(QString, customCodeEditorPath, CustomCodeEditorPath, QString())                                        \
    X(QString, preferredTerminal, PreferredTerminal, QStringLiteral("Terminal"))                             \
    X(QString, customTerminalPath, CustomTerminalPath, QString())                                            \
    X(QString, velmoraInstallPath, VelmoraInstallPath, QStringLiteral("~/.velmora"))                         \
    X(bool, launchAtLogin, LaunchAtLogin, false)                                                             \
    X(bool, updateVelmoraAutomatically, UpdateVelmoraAutomatically, true)                                    \
    X(QString, updateChannel, UpdateChannel, QStringLiteral("stable"))                                       \
    X(bool, updateRubyInstall, UpdateRubyInstall, true)

namespace simplifiedkeys {
#define VELMORA_X(T, name, Name, def)                                                                        \
    inline const settings::SettingKey<T> name{QStringLiteral("simplified_" #name), def, def};
VELMORA_SIMPLIFIED_SETTINGS(VELMORA_X)
#undef VELMORA_X
inline const settings::ListSettingKey watchedSiteDirectories{
    QStringLiteral("simplified_watchedSiteDirectoriesData"), {QStringLiteral("~/Velmora")}};
inline const settings::ListSettingKey defaultRubyGems{
    QStringLiteral("simplified_defaultRubyGemsData"),
    {QStringLiteral("rails"), QStringLiteral("bundler"), QStringLiteral("pry")}};
inline const settings::ListSettingKey defaultNodePackages{
    QStringLiteral("simplified_defaultNodePackagesData"), {QStringLiteral("npm"), QStringLiteral("yarn")}};
// First-launch flags of the app state, removed by resetOnboarding().
inline const QString& onboardingCompleted = modelkeys::onboardingCompleted;
inline const QString& alreadyLaunched = modelkeys::alreadyLaunched;
} // namespace simplifiedkeys

struct ChoiceEntry {
    QString identifier;
    QString name;
    QString description;
};

// The settings the user edits in the settings sheet, each stored at once under "simplified_" and
// its name. Construction stores the default lists when their bytes are empty and corrects choices
// that are not in their lists. A setter signals only on a real change.
class SimplifiedAppSettings : public QObject {
    Q_OBJECT
#define VELMORA_X(T, name, Name, def) Q_PROPERTY(T name READ name WRITE set##Name NOTIFY name##Changed)
    VELMORA_SIMPLIFIED_SETTINGS(VELMORA_X)
#undef VELMORA_X
    Q_PROPERTY(QStringList watchedSiteDirectories READ watchedSiteDirectories WRITE setWatchedSiteDirectories
                   NOTIFY watchedSiteDirectoriesChanged)
    Q_PROPERTY(QStringList defaultRubyGems READ defaultRubyGems WRITE setDefaultRubyGems NOTIFY
                   defaultRubyGemsChanged)
    Q_PROPERTY(QStringList defaultNodePackages READ defaultNodePackages WRITE setDefaultNodePackages NOTIFY
                   defaultNodePackagesChanged)

public:
    SimplifiedAppSettings(UserDefaults& defaults, NotificationCenter& notifications, HomePaths home,
                          ApplicationLocator locator = ApplicationLocator(), QObject* parent = nullptr);

#define VELMORA_X(T, name, Name, def)                                                                        \
    T name() const {                                                                                         \
        return settings::readSetting(m_defaults, simplifiedkeys::name);                                      \
    }                                                                                                        \
    void set##Name(const T& value) {                                                                         \
        if (settings::writeSetting(m_defaults, simplifiedkeys::name, value))                                 \
            emit name##Changed();                                                                            \
    }
    VELMORA_SIMPLIFIED_SETTINGS(VELMORA_X)
#undef VELMORA_X

    QStringList watchedSiteDirectories() const;
    void setWatchedSiteDirectories(const QStringList& list);
    QStringList defaultRubyGems() const;
    void setDefaultRubyGems(const QStringList& list);
    QStringList defaultNodePackages() const;
    void setDefaultNodePackages(const QStringList& list);
    QStringList expandedWatchedSiteDirectories() const;

    static const QStringList& availableCodeEditors();
    static const QStringList& availableTerminals();
    // What the pickers offer: the editors (terminals) of the list above that are installed here,
    // and "Custom".
    QStringList installedCodeEditors() const;
    QStringList installedTerminals() const;
    static const QStringList& availableThemes();
    static const QStringList& availableAccentColors();
    static const QList<ChoiceEntry>& availableUpdateChannels();
    static const QList<ChoiceEntry>& availableAppIcons();

    // The program that opens folders: the custom path for "Custom", else the known program.
    QString codeEditorPath() const;
    QString terminalPath() const;

    // Whether the install folder can be used: its parent is a writable folder, or the nearest
    // existing folder above it is writable so it can be made. Creates nothing.
    bool validateInstallPath() const;
    QMap<QString, bool> validateWatchedDirectories() const;
    bool isCodeEditorAvailable() const;
    bool isTerminalAvailable() const;
    QString detectDefaultCodeEditor() const;

    void applyDefaultsIfNeeded();
    void resetToDefaults();
    // Removes the first-launch flags and posts "showOnboarding".
    void resetOnboarding();

    const HomePaths& home() const {
        return m_home;
    }
    const ApplicationLocator& locator() const {
        return m_locator;
    }

signals:
#define VELMORA_X(T, name, Name, def) void name##Changed();
    VELMORA_SIMPLIFIED_SETTINGS(VELMORA_X)
#undef VELMORA_X
    void watchedSiteDirectoriesChanged();
    void defaultRubyGemsChanged();
    void defaultNodePackagesChanged();

private:
    bool isAvailable(const QString& choice, const QString& customPath) const;
    QString programPath(const QString& choice, const QString& customPath) const;

    UserDefaults& m_defaults;
    NotificationCenter& m_notifications;
    HomePaths m_home;
    ApplicationLocator m_locator;
};

} // namespace velmora
