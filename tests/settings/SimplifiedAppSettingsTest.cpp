/*
 * Checks SimplifiedAppSettings and the ApplicationLocator that finds its editors and terminals.
 * Its own settings are stored under keys that start with simplified_, and its lists as JSON
 * arrays. Stored choices are checked during construction, so tests write raw values to f.defaults
 * and then call f.reopen() to have them examined. The search path is a single folder in the
 * temporary home, which f.install fills, so a test controls which programs are found there.
 */
#include "SettingsTestSupport.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::SettingsFixture;

TEST(SimplifiedAppSettingsTest, FreshAccountStoresOnlyTheDefaultLists) {
    SettingsFixture f;
    // Construction writes the three lists even on a fresh account. The comparison is on exact
    // bytes, so the JSON must stay compact, with no blanks after the commas.
    EXPECT_EQ(f.defaults->data(QStringLiteral("simplified_watchedSiteDirectoriesData")),
              QByteArray(R"(["~/Velmora"])"));
    EXPECT_EQ(f.defaults->data(QStringLiteral("simplified_defaultRubyGemsData")),
              QByteArray(R"(["rails","bundler","pry"])"));
    EXPECT_EQ(f.defaults->data(QStringLiteral("simplified_defaultNodePackagesData")),
              QByteArray(R"(["npm","yarn"])"));
    // Single values behave differently from the lists: their defaults are read without being
    // stored. The names here lack the prefix, which the loop adds.
    for (const char* key : {"theme", "accentColor", "alternateAppIcon", "preferredCodeEditor",
                            "launchAtLogin", "updateChannel", "velmoraInstallPath"})
        EXPECT_FALSE(f.defaults->contains(QStringLiteral("simplified_") + QLatin1String(key))) << key;
    EXPECT_EQ(f.settings->preferredCodeEditor(), QStringLiteral("VS Code")); // even though not installed
    EXPECT_TRUE(f.settings->updateVelmoraAutomatically());
    EXPECT_EQ(f.settings->velmoraInstallPath(), QStringLiteral("~/.velmora"));
}

TEST(SimplifiedAppSettingsTest, ConstructionCorrectsChoicesOutsideTheirLists) {
    SettingsFixture f;
    // Each value lies outside its list. "Dark" shows that the comparison respects case, and with
    // no editor installed an unknown editor name becomes Custom.
    f.defaults->set(QStringLiteral("simplified_preferredCodeEditor"), QStringLiteral("Notepad"));
    f.defaults->set(QStringLiteral("simplified_theme"), QStringLiteral("Dark"));
    f.defaults->set(QStringLiteral("simplified_updateChannel"), QStringLiteral("nightly"));
    f.defaults->set(QStringLiteral("simplified_alternateAppIcon"), QStringLiteral("Nope"));
    f.reopen();
    EXPECT_EQ(f.settings->preferredCodeEditor(), QStringLiteral("Custom"));
    EXPECT_EQ(f.settings->theme(), QStringLiteral("system"));
    EXPECT_EQ(f.settings->updateChannel(), QStringLiteral("stable"));
    EXPECT_EQ(f.settings->alternateAppIcon(), QStringLiteral("AppIcon"));

    f.install(QStringLiteral("cursor"));
    f.install(QStringLiteral("subl"));
    // Stored once more so that the next construction again has an unknown name to correct, now
    // with two editors installed. Cursor was installed first and also sorts first by name, yet
    // Sublime Text wins: the order is that of the known applications.
    f.defaults->set(QStringLiteral("simplified_preferredCodeEditor"), QStringLiteral("Notepad"));
    f.reopen();
    EXPECT_EQ(f.settings->preferredCodeEditor(), QStringLiteral("Sublime Text")); // first installed in order
}

TEST(SimplifiedAppSettingsTest, ListsReadTheirDefaultsForEmptyOrBadData) {
    SettingsFixture f;
    const QStringList gems = {QStringLiteral("rails"), QStringLiteral("bundler"), QStringLiteral("pry")};
    QSignalSpy spy(f.settings.get(), &SimplifiedAppSettings::defaultRubyGemsChanged);
    f.settings->setDefaultRubyGems({QStringLiteral("puma")});
    EXPECT_EQ(f.settings->defaultRubyGems(), QStringList{QStringLiteral("puma")});
    // An empty list cannot be kept as a choice of no gems, because it reads as the defaults. The
    // change is signalled all the same, which makes two signals with the one for puma.
    f.settings->setDefaultRubyGems({});
    EXPECT_EQ(f.settings->defaultRubyGems(), gems);
    // Counted before the loop below, because reopen() destroys the object this spy listens to.
    EXPECT_EQ(spy.count(), 2);

    // Three ways to be unusable: text that is not JSON, JSON that is not an array, and an array
    // whose elements are not strings. Unlike a missing list, which construction fills in, bad data
    // is left in the store.
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray(R"({"a":1})"), QByteArray(R"([1,2])")}) {
        f.defaults->set(QStringLiteral("simplified_defaultRubyGemsData"), bad);
        f.reopen();
        EXPECT_EQ(f.settings->defaultRubyGems(), gems) << bad.toStdString();
        // Left as stored until the user changes the list.
        EXPECT_EQ(f.defaults->data(QStringLiteral("simplified_defaultRubyGemsData")), bad);
    }
    // Given out of alphabetical order, to show that the list is kept in the order it was set.
    f.settings->setDefaultRubyGems({QStringLiteral("sidekiq"), QStringLiteral("pry")});
    f.reopen();
    EXPECT_EQ(f.settings->defaultRubyGems(), (QStringList{QStringLiteral("sidekiq"), QStringLiteral("pry")}));
}

TEST(SimplifiedAppSettingsTest, ApplicationPathsAndAvailability) {
    SettingsFixture f;
    // Custom is available only when its path leads to a program: first there is no path, then a
    // path to nothing, then an installed script.
    f.settings->setPreferredTerminal(QStringLiteral("Custom"));
    EXPECT_FALSE(f.settings->isTerminalAvailable());
    EXPECT_EQ(f.settings->terminalPath(), QString());
    f.settings->setCustomTerminalPath(f.home.file(QStringLiteral("missing")));
    EXPECT_FALSE(f.settings->isTerminalAvailable());
    f.install(QStringLiteral("myterm"));
    f.settings->setCustomTerminalPath(f.binDir + QStringLiteral("/myterm"));
    EXPECT_TRUE(f.settings->isTerminalAvailable());

    // A known editor that is not installed still names its program, so a launch reports it.
    EXPECT_EQ(f.settings->codeEditorPath(), QStringLiteral("code"));
    EXPECT_FALSE(f.settings->isCodeEditorAvailable());
    // The same settings object finds the editor right after it is installed, so availability is
    // worked out on each call and not remembered from construction.
    f.install(QStringLiteral("code"));
    EXPECT_EQ(f.settings->codeEditorPath(), f.binDir + QStringLiteral("/code"));
    EXPECT_TRUE(f.settings->isCodeEditorAvailable());
    f.settings->setPreferredTerminal(QStringLiteral("Terminal"));
    // As with the editor, a terminal that is not found gives its bare command name.
    EXPECT_EQ(f.settings->terminalPath(), QStringLiteral("x-terminal-emulator"));
}

TEST(SimplifiedAppSettingsTest, InstallPathCheckNeverCreatesFolders) {
    SettingsFixture f;
    EXPECT_TRUE(f.settings->validateInstallPath()); // ~/.velmora: the home folder is writable
    // Neither deep nor er exists. The check passes on the strength of the nearest folder that
    // does, the writable home, and must leave the disk as it was.
    f.settings->setVelmoraInstallPath(QStringLiteral("~/deep/er/runtimes"));
    EXPECT_TRUE(f.settings->validateInstallPath());
    EXPECT_FALSE(QFileInfo::exists(f.home.file(QStringLiteral("deep"))));
    // A plain file stands where a parent folder would be needed, so no folder could be made
    // beneath it, even though the home itself is writable.
    velmora::test::writeFile(f.home.file(QStringLiteral("afile")), "x");
    f.settings->setVelmoraInstallPath(QStringLiteral("~/afile/runtimes"));
    EXPECT_FALSE(f.settings->validateInstallPath());
}

TEST(SimplifiedAppSettingsTest, WatchedDirectoriesAreExpandedAndChecked) {
    SettingsFixture f;
    QDir().mkpath(f.home.file(QStringLiteral("Sites")));
    velmora::test::writeFile(f.home.file(QStringLiteral("file")), "x");
    // Four entries give three results, because the result is keyed by expanded path and ~/Sites
    // appears twice. A path that exists but is a file counts as invalid, just like one that does
    // not exist.
    f.settings->setWatchedSiteDirectories({QStringLiteral("~/Sites"), QStringLiteral("~/file"),
                                           QStringLiteral("~/Sites"), QStringLiteral("/nowhere")});
    EXPECT_EQ(f.settings->expandedWatchedSiteDirectories().first(), f.home.file(QStringLiteral("Sites")));
    const auto result = f.settings->validateWatchedDirectories();
    EXPECT_EQ(result.size(), 3);
    EXPECT_TRUE(result.value(f.home.file(QStringLiteral("Sites"))));
    EXPECT_FALSE(result.value(f.home.file(QStringLiteral("file"))));
    EXPECT_FALSE(result.value(QStringLiteral("/nowhere")));
}

TEST(SimplifiedAppSettingsTest, ResetAndResetOnboarding) {
    SettingsFixture f;
    // One value of each kind is moved off its default first, so that the checks after the reset
    // cannot pass by accident.
    f.settings->setTheme(QStringLiteral("dark"));
    f.settings->setLaunchAtLogin(true);
    f.settings->setDefaultNodePackages({QStringLiteral("pnpm")});
    f.settings->setAlternateAppIcon(QStringLiteral("AppIcon-Fun"));
    f.settings->setCustomCodeEditorPath(QStringLiteral("/x"));
    f.settings->resetToDefaults();
    EXPECT_EQ(f.settings->theme(), QStringLiteral("system"));
    EXPECT_FALSE(f.settings->launchAtLogin());
    EXPECT_EQ(f.settings->defaultNodePackages(),
              (QStringList{QStringLiteral("npm"), QStringLiteral("yarn")}));
    EXPECT_EQ(f.settings->alternateAppIcon(), QStringLiteral("AppIcon"));
    // A fresh account reads VS Code here, but a reset with no editor installed gives Custom. The
    // custom path is emptied too, so no program is left behind that choice.
    EXPECT_EQ(f.settings->preferredCodeEditor(), QStringLiteral("Custom"));
    EXPECT_EQ(f.settings->customCodeEditorPath(), QString());

    // Declared before context and so destroyed after it: the observer holds a reference to this
    // counter.
    int posted = 0;
    QObject context;
    f.notifications.addObserver(QStringLiteral("showOnboarding"), &context,
                                [&](const Notification&) { ++posted; });
    // These two flags are stored without the simplified_ prefix.
    f.defaults->set(QStringLiteral("onboardingCompleted"), true);
    f.defaults->set(QStringLiteral("alreadyLaunched"), true);
    f.settings->resetOnboarding();
    EXPECT_FALSE(f.defaults->contains(QStringLiteral("onboardingCompleted")));
    EXPECT_FALSE(f.defaults->contains(QStringLiteral("alreadyLaunched")));
    f.settings->resetOnboarding(); // already absent: still posts
    // No event loop has run since the calls, so the observer is called before resetOnboarding
    // returns.
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(f.settings->theme(), QStringLiteral("system"));
}

// The data model reads the install path and the first-launch flags itself: the same keys and
// default as the settings' table.
TEST(SimplifiedAppSettingsTest, TheKeysTheDataModelReadsAreTheTablesOwn) {
    // Two sets of constants name the same stored value. If one side were renamed alone, the data
    // model and the settings would read different entries.
    EXPECT_EQ(simplifiedkeys::velmoraInstallPath.key, modelkeys::runtimeInstallPath);
    EXPECT_EQ(simplifiedkeys::velmoraInstallPath.defaultValue, modelkeys::runtimeInstallPathDefault);
    // Compared with literal text because these names are in users' settings files: a changed key
    // would no longer find the flag already stored.
    EXPECT_EQ(simplifiedkeys::alreadyLaunched, QStringLiteral("alreadyLaunched"));
    EXPECT_EQ(simplifiedkeys::onboardingCompleted, QStringLiteral("onboardingCompleted"));
}

// An editor or terminal counts as installed when its program is on the search path, or when its
// desktop entry runs a program that exists with nothing but field codes after it.
TEST(ApplicationLocatorTest, FindsProgramsOnThePathAndThroughDesktopEntries) {
    // Uses a bare temporary home instead of the fixture, because the locator is built below with
    // its own program folder and desktop entry folder.
    test::TempHome home;
    const QString bin = home.file(QStringLiteral("bin"));
    const QString apps = home.file(QStringLiteral("applications"));
    QDir().mkpath(bin);
    QDir().mkpath(apps);
    const auto program = [&](const QString& path) {
        test::writeFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    };
    program(bin + QStringLiteral("/gedit"));
    // Placed outside bin, so that only the desktop entry can lead to it.
    const QString opt = home.file(QStringLiteral("opt/zed/zed-editor"));
    QDir().mkpath(QFileInfo(opt).path());
    program(opt);
    // Only the first entry counts. Its program exists and %U is a field code. The second has
    // further arguments after its program, the third names a program that does not exist, and the
    // fourth has its Exec line under an action group, not under [Desktop Entry].
    const struct {
        const char* entry;
        QByteArray text;
    } entries[] = {
        {"dev.zed.Zed.desktop", "[Desktop Entry]\nName=Zed\nExec=" + opt.toUtf8() + " %U\n"},
        {"org.gnome.Terminal.desktop", "[Desktop Entry]\nExec=/usr/bin/flatpak run org.gnome.Terminal\n"},
        {"org.kde.konsole.desktop", "[Desktop Entry]\nExec=" + home.file(QStringLiteral("missing")).toUtf8() + "\n"},
        {"kitty.desktop", "[Desktop Action new]\nExec=" + opt.toUtf8() + "\n[Desktop Entry]\nName=kitty\n"},
    };
    for (const auto& e : entries)
        test::writeFile(apps + QLatin1Char('/') + QString::fromUtf8(e.entry), e.text);
    const ApplicationLocator locator({bin}, QStringList{apps});
    // Zed is found through its entry and gedit on the search path; both land in one list.
    EXPECT_EQ(locator.installed(KnownApplication::Kind::Editor),
              (QStringList{QStringLiteral("Zed"), QStringLiteral("gedit")}));
    EXPECT_EQ(locator.installed(KnownApplication::Kind::Terminal), QStringList());
    EXPECT_EQ(locator.programFor(QStringLiteral("Zed")), opt);
    EXPECT_EQ(locator.programFor(QStringLiteral("gedit")), bin + QStringLiteral("/gedit"));
    // The rejected entry is not used for the path either: the answer is the plain command name.
    EXPECT_EQ(locator.programFor(QStringLiteral("Konsole")), QStringLiteral("konsole"));
    // No editor or terminal of another platform is offered here.
    for (const char* other : {"Xcode", "iTerm2", "TextMate"}) {
        EXPECT_FALSE(SimplifiedAppSettings::availableCodeEditors().contains(QString::fromUtf8(other))) << other;
        EXPECT_FALSE(SimplifiedAppSettings::availableTerminals().contains(QString::fromUtf8(other))) << other;
    }
}
