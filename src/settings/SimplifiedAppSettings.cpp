/*
 * Holds the rules behind the settings sheet: which choices exist, which are usable on this
 * computer and what a setting falls back to. Values are not cached in the object; getters read the
 * user defaults each time, and setters write there and signal when the value read has changed. The
 * constructor first fills empty lists and then corrects choices that are not listed, so later code
 * starts from listed ones. Choices of editor or terminal are turned into programs by the locator,
 * except "Custom", which uses a path the user typed. Folder paths are stored with their tilde and
 * expanded only when they are checked or asked for in expanded form.
 */
#include "settings/SimplifiedAppSettings.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

namespace velmora {

namespace {
// An empty value is never a valid choice, whatever the list holds.
bool isListed(const QString& value, const QStringList& list) {
    return !value.isEmpty() && list.contains(value);
}

QStringList identifiers(const QList<ChoiceEntry>& entries) {
    QStringList result;
    for (const ChoiceEntry& e : entries)
        result.append(e.identifier);
    return result;
}

// The nearest folder at or above the path that exists (the path itself when it does).
QFileInfo nearestExisting(QString path) {
    // Climbs one folder at a time: for "/a/b/c" where only "/a" exists it tries "/a/b" and then
    // "/a". The root is its own parent, and that equality ends the loop when nothing on the way
    // exists.
    QFileInfo info(path);
    while (!info.exists()) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            break;
        path = parent;
        info = QFileInfo(path);
    }
    return info;
}
} // namespace

SimplifiedAppSettings::SimplifiedAppSettings(UserDefaults& defaults, NotificationCenter& notifications,
                                             HomePaths home, ApplicationLocator locator, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_notifications(notifications)
    , m_home(std::move(home))
    , m_locator(std::move(locator)) {
    // Empty bytes (a key never written included) get the default list; bytes that do not decode
    // are left as they are and read as the default until the user changes the list.
    for (const auto* key : {&simplifiedkeys::watchedSiteDirectories, &simplifiedkeys::defaultRubyGems,
                            &simplifiedkeys::defaultNodePackages})
        if (m_defaults.data(key->key).isEmpty())
            m_defaults.set(key->key, settings::encodeList(key->defaultValue));
    // Runs last because it uses the getters, the setters and the locator, which need the members
    // above. Signals sent from here reach no listener, since nobody can connect to the object
    // before its constructor returns.
    applyDefaultsIfNeeded();
}

QStringList SimplifiedAppSettings::watchedSiteDirectories() const {
    return settings::readList(m_defaults, simplifiedkeys::watchedSiteDirectories);
}
// The signal depends on the list as read, not on the bytes. Setting an empty list reads back as
// the default folder, so the signal is sent only if another list was in force before.
void SimplifiedAppSettings::setWatchedSiteDirectories(const QStringList& list) {
    if (settings::writeList(m_defaults, simplifiedkeys::watchedSiteDirectories, list))
        emit watchedSiteDirectoriesChanged();
}
QStringList SimplifiedAppSettings::defaultRubyGems() const {
    return settings::readList(m_defaults, simplifiedkeys::defaultRubyGems);
}
void SimplifiedAppSettings::setDefaultRubyGems(const QStringList& list) {
    if (settings::writeList(m_defaults, simplifiedkeys::defaultRubyGems, list))
        emit defaultRubyGemsChanged();
}
QStringList SimplifiedAppSettings::defaultNodePackages() const {
    return settings::readList(m_defaults, simplifiedkeys::defaultNodePackages);
}
void SimplifiedAppSettings::setDefaultNodePackages(const QStringList& list) {
    if (settings::writeList(m_defaults, simplifiedkeys::defaultNodePackages, list))
        emit defaultNodePackagesChanged();
}

// Expands on each call and leaves the stored text alone. The result has the same length and order
// as the stored list, so an index means the same folder in both.
QStringList SimplifiedAppSettings::expandedWatchedSiteDirectories() const {
    QStringList result;
    for (const QString& dir : watchedSiteDirectories())
        result.append(m_home.expandTilde(dir));
    return result;
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. "Custom" is added last, after the known names.
const QStringList& SimplifiedAppSettings::availableCodeEditors() {
    static const QStringList list =
        knownApplicationNames(KnownApplication::Kind::Editor) + QStringList{QStringLiteral("Custom")};
    return list;
}
const QStringList& SimplifiedAppSettings::availableTerminals() {
    static const QStringList list =
        knownApplicationNames(KnownApplication::Kind::Terminal) + QStringList{QStringLiteral("Custom")};
    return list;
}
// Unlike the full list, this one is put together on every call from what the locator reports.
// "Custom" is present even when no known editor is installed, so the result is never empty.
QStringList SimplifiedAppSettings::installedCodeEditors() const {
    return m_locator.installed(KnownApplication::Kind::Editor) + QStringList{QStringLiteral("Custom")};
}
QStringList SimplifiedAppSettings::installedTerminals() const {
    return m_locator.installed(KnownApplication::Kind::Terminal) + QStringList{QStringLiteral("Custom")};
}
const QStringList& SimplifiedAppSettings::availableThemes() {
    static const QStringList list = {QStringLiteral("system"), QStringLiteral("light"),
                                     QStringLiteral("dark")};
    return list;
}
const QStringList& SimplifiedAppSettings::availableAccentColors() {
    static const QStringList list = {
        QStringLiteral("blue"),   QStringLiteral("purple"), QStringLiteral("pink"),  QStringLiteral("red"),
        QStringLiteral("orange"), QStringLiteral("yellow"), QStringLiteral("green"), QStringLiteral("mint"),
        QStringLiteral("teal"),   QStringLiteral("cyan"),   QStringLiteral("indigo")};
    return list;
}
// The identifier is the stored value, and applyDefaultsIfNeeded compares against it. Changing one
// here makes a stored old identifier unlisted, and it is then replaced by "stable". The name and
// description take no part in that check.
const QList<ChoiceEntry>& SimplifiedAppSettings::availableUpdateChannels() {
    static const QList<ChoiceEntry> list = {
        {QStringLiteral("stable"), QStringLiteral("Stable"),
         QStringLiteral("Tested releases with proven stability")},
        {QStringLiteral("beta"), QStringLiteral("Beta"),
         QStringLiteral("Early access to new features (may have bugs)")},
    };
    return list;
}
// As with the channels, the identifier is what is stored. "AppIcon" has to stay in this list,
// because it is the default and the value that replaces an unlisted icon.
const QList<ChoiceEntry>& SimplifiedAppSettings::availableAppIcons() {
    static const QList<ChoiceEntry> list = {
        {QStringLiteral("AppIcon"), QStringLiteral("Default"),
         QStringLiteral("The standard Velmora app icon")},
        {QStringLiteral("AppIcon-Light"), QStringLiteral("Light"),
         QStringLiteral("A light-themed version of the app icon")},
        {QStringLiteral("AppIcon-Fun"), QStringLiteral("Fun"),
         QStringLiteral("A playful, colorful app icon")},
        {QStringLiteral("AppIcon-Ruby"), QStringLiteral("Ruby"),
         QStringLiteral("Ruby-themed app icon with gem accent")},
        {QStringLiteral("AppIcon-OG"), QStringLiteral("Original"),
         QStringLiteral("The original Velmora design")},
        {QStringLiteral("AppIcon-meh"), QStringLiteral("Minimal"), QStringLiteral("A clean, minimal design")},
        {QStringLiteral("AppIcon-RGBButton"), QStringLiteral("RGB Button"),
         QStringLiteral("An icon with an RGB color effect")},
    };
    return list;
}

// For "Custom" the typed path is returned unchanged and may be empty. SettingsActions takes an
// empty result to mean that no program is configured.
QString SimplifiedAppSettings::programPath(const QString& choice, const QString& customPath) const {
    return choice == QStringLiteral("Custom") ? customPath : m_locator.programFor(choice);
}
QString SimplifiedAppSettings::codeEditorPath() const {
    return programPath(preferredCodeEditor(), customCodeEditorPath());
}
QString SimplifiedAppSettings::terminalPath() const {
    return programPath(preferredTerminal(), customTerminalPath());
}

// A custom choice is available when its path is set and exists on disk; a named one is left to the
// locator. customPath is ignored unless the choice is "Custom".
bool SimplifiedAppSettings::isAvailable(const QString& choice, const QString& customPath) const {
    if (choice == QStringLiteral("Custom"))
        return !customPath.isEmpty() && QFileInfo::exists(customPath);
    return m_locator.isInstalled(choice);
}
bool SimplifiedAppSettings::isCodeEditorAvailable() const {
    return isAvailable(preferredCodeEditor(), customCodeEditorPath());
}
bool SimplifiedAppSettings::isTerminalAvailable() const {
    return isAvailable(preferredTerminal(), customTerminalPath());
}

bool SimplifiedAppSettings::validateInstallPath() const {
    const QString path = QDir::cleanPath(m_home.expandTilde(velmoraInstallPath()));
    if (path.isEmpty())
        return false;
    // The parent decides, not the install folder itself, which need not exist yet. For
    // "~/.velmora" that parent is the home folder, and when it exists its write permission is the
    // whole answer.
    const QFileInfo parent(QFileInfo(path).absolutePath());
    if (parent.exists() && parent.isDir())
        return parent.isWritable();
    // The folders would be made with their parents when something is installed: what matters is
    // that the nearest existing folder above lets us create them.
    const QFileInfo existing = nearestExisting(parent.absoluteFilePath());
    return existing.exists() && existing.isDir() && existing.isWritable();
}

// Maps each expanded folder to whether it is an existing folder; a plain file gives false. Entries
// that expand to the same path share one key, so the map can be smaller than the list.
QMap<QString, bool> SimplifiedAppSettings::validateWatchedDirectories() const {
    QMap<QString, bool> result;
    for (const QString& dir : expandedWatchedSiteDirectories())
        result.insert(dir, QFileInfo(dir).isDir());
    return result;
}

// The first installed name in list order wins, so the order of the known editors is also their
// priority. "Custom" is skipped in the search and serves as the answer when none is installed.
QString SimplifiedAppSettings::detectDefaultCodeEditor() const {
    for (const QString& name : availableCodeEditors())
        if (name != QStringLiteral("Custom") && m_locator.isInstalled(name))
            return name;
    return QStringLiteral("Custom");
}

// Checks the value each getter returns, so a theme never written reads as "system", is listed and
// causes no write. A stored theme such as "blue" is replaced by "system". For the editor and
// terminal only the name is checked: a listed program that is not installed keeps its place, and
// calling this again changes nothing further once all choices are listed.
void SimplifiedAppSettings::applyDefaultsIfNeeded() {
    if (!isListed(preferredCodeEditor(), availableCodeEditors()))
        setPreferredCodeEditor(detectDefaultCodeEditor());
    if (!isListed(preferredTerminal(), availableTerminals()))
        setPreferredTerminal(QStringLiteral("Terminal"));
    if (!isListed(theme(), availableThemes()))
        setTheme(QStringLiteral("system"));
    if (!isListed(accentColor(), availableAccentColors()))
        setAccentColor(QStringLiteral("blue"));
    if (!isListed(alternateAppIcon(), identifiers(availableAppIcons())))
        setAlternateAppIcon(QStringLiteral("AppIcon"));
    if (!isListed(updateChannel(), identifiers(availableUpdateChannels())))
        setUpdateChannel(QStringLiteral("stable"));
}

// Goes through the setters, so listeners hear about each value that really changes and the keys
// stay present with their default values. The editor is the exception to fixed values: it is
// detected again and can differ from the "VS Code" default in the settings table. The other
// literals repeat that table, so a default changed there has to be changed here too. The
// first-launch flags are not touched; resetOnboarding handles them.
void SimplifiedAppSettings::resetToDefaults() {
    setTheme(QStringLiteral("system"));
    setAccentColor(QStringLiteral("blue"));
    setPreferredCodeEditor(detectDefaultCodeEditor());
    setCustomCodeEditorPath(QString());
    setPreferredTerminal(QStringLiteral("Terminal"));
    setCustomTerminalPath(QString());
    setVelmoraInstallPath(QStringLiteral("~/.velmora"));
    setWatchedSiteDirectories(simplifiedkeys::watchedSiteDirectories.defaultValue);
    setDefaultRubyGems(simplifiedkeys::defaultRubyGems.defaultValue);
    setDefaultNodePackages(simplifiedkeys::defaultNodePackages.defaultValue);
    setLaunchAtLogin(false);
    setUpdateVelmoraAutomatically(true);
    setUpdateChannel(QStringLiteral("stable"));
    setUpdateRubyInstall(true);
    setAlternateAppIcon(QStringLiteral("AppIcon"));
}

void SimplifiedAppSettings::resetOnboarding() {
    // Both flags are removed before the notification is posted, so a receiver that reads them in
    // response finds them already gone.
    m_defaults.remove(simplifiedkeys::onboardingCompleted);
    m_defaults.remove(simplifiedkeys::alreadyLaunched);
    m_notifications.post(QStringLiteral("showOnboarding"));
}

} // namespace velmora
