#include "ShellFixture.h"

#include "app/update/SettingsUpdater.h"
#include "app/views/AppWindows.h"
#include "settings/views/SettingsWiring.h"
#include "sites/views/AccessibleTree.h"
#include "support/LogCapture.h"
#include "ui/Dialogs.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace Qt::StringLiterals;
using velmora::test::act;
using velmora::test::findAccessible;
using velmora::test::waitUntil;

namespace {

const QString kPress = QAccessibleActionInterface::pressAction();
const QString kToggle = QAccessibleActionInterface::toggleAction();

// Works a window the way a person with a screen reader does: each control found by its role and
// name, and acted on through its accessible actions; text is typed into the focused field.
struct Reader {
    QAccessibleInterface* root;

    QAccessibleInterface* find(QAccessible::Role role, const QString& name) const {
        QAccessibleInterface* node = findAccessible(root, role, name);
        EXPECT_NE(node, nullptr) << name.toStdString();
        return node;
    }
    void press(QAccessible::Role role, const QString& name) const { act(find(role, name), kPress); }
    void toggle(const QString& name) const { act(find(QAccessible::CheckBox, name), kToggle); }
    // Opens a menu button and chooses the item, as the popup announces it. The button's menu runs
    // its own event loop while it is open, so the choice is made from within it.
    void choose(const QString& menu, const QString& item) const {
        bool chosen = false;
        QTimer::singleShot(0, qApp, [&chosen, item] {
            QAccessibleInterface* entry =
                findAccessible(test::accessibleFocus(), QAccessible::MenuItem, item);
            if (entry && entry->actionInterface())
                entry->actionInterface()->doAction(kPress);
            chosen = entry != nullptr;
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        act(find(QAccessible::ButtonMenu, menu), QAccessibleActionInterface::showMenuAction());
        EXPECT_TRUE(chosen) << item.toStdString();
    }
    // Focuses the field, replaces its text by typing and ends with Return.
    void type(const QString& field, const QString& text) const {
        QAccessibleInterface* node = find(QAccessible::EditableText, field);
        ASSERT_NE(node, nullptr);
        // The window in front takes the keys, as the window system makes it after a popup closes.
        QWidget* window = static_cast<QWidget*>(node->object())->window();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        act(node, QAccessibleActionInterface::setFocusAction());
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        ASSERT_EQ(focused->accessibleName(), field);
        QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focused, text);
        QTest::keyClick(focused, Qt::Key_Return);
    }
};

class AccessibleSettingsTest : public ::testing::Test {
protected:
    AccessibleSettingsTest() {
        wireSettingsArea(f.shell.screens,
                         SettingsAreaServices{f.settingsObjects.simplified, f.settingsObjects.app,
                                              f.notifications, updater});
        f.settings.setOnboardingCompleted(true);
        windows.start();
    }
    ~AccessibleSettingsTest() override {
        ui::FileDialog::clearNextFileNames();
        ui::applyAppearance(*qApp, ui::Appearance::Light);
        ui::setAccentColor(*qApp, std::nullopt);
    }
    Reader mainWindow() { return {QAccessible::queryAccessibleInterface(windows.mainWindow())}; }
    // Opens the sheet through the menu bar's "Settings..." item.
    QDialog* openSheet() {
        act(mainWindow().find(QAccessible::MenuItem, u"Help"_s),
            QAccessibleActionInterface::showMenuAction());
        act(findAccessible(test::accessibleFocus(), QAccessible::MenuItem, u"Settings..."_s), kPress);
        QDialog* sheet = windows.mainWindow()->settingsSheet();
        EXPECT_TRUE(sheet && QTest::qWaitForWindowExposed(sheet));
        if (sheet) { // shown in front, as the window system does
            QApplication::setActiveWindow(sheet);
            EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        }
        return sheet;
    }

    test::ShellFixture f;
    SettingsUpdater updater{f.updater};
    StartupServices services{f.noop, f.noop, f.noop, f.noop, f.caddy, f.noop, f.updater};
    AppLifecycle lifecycle{services, f.settings, f.context()};
    AppWindows windows{*qApp, f.shell, lifecycle, AppWindows::Options{}};
};

} // namespace

// Every control of the settings sheet once, by the accessibility tree alone, with the Settings tab
// open behind the sheet: each change is stored, Return in a field stays in the field, and only Done
// (or Escape) closes the sheet.
TEST_F(AccessibleSettingsTest, EverySettingChangesThroughTheTreeAndOnlyDoneOrEscapeCloseTheSheet) {
    SimplifiedAppSettings& s = f.settingsObjects.simplified;
    // The terminal picker offers the terminals that are installed: Ghostty is.
    const QString ghostty = test::ShellSettingsObjects::applicationsFolder(f.home.paths()) + u"/ghostty"_s;
    QDir().mkpath(QFileInfo(ghostty).path());
    test::writeFile(ghostty, "#!/bin/sh\n");
    QFile::setPermissions(ghostty, QFile::permissions(ghostty) | QFile::ExeOwner);
    act(findAccessible(mainWindow().root, QAccessible::TreeItem, u"Settings"_s), kToggle);
    ASSERT_EQ(f.appState.selectedTab(), AppState::AppTab::Settings);
    QDialog* sheet = openSheet();
    ASSERT_TRUE(sheet);
    const Reader r{QAccessible::queryAccessibleInterface(sheet)};
    const auto stillOpen = [&] { return sheet->isVisible() && f.appState.showingPreferences(); };

    r.press(QAccessible::RadioButton, u"Theme Light"_s);
    EXPECT_EQ(s.theme(), u"light"_s);
    r.choose(u"Accent Color: Blue"_s, u"Purple"_s);
    EXPECT_EQ(s.accentColor(), u"purple"_s);
    r.press(QAccessible::RadioButton, u"Ruby"_s);
    EXPECT_NE(s.alternateAppIcon(), u"AppIcon"_s);
    r.choose(u"Preferred Code Editor: VS Code"_s, u"Custom"_s);
    EXPECT_EQ(s.preferredCodeEditor(), u"Custom"_s);
    r.type(u"Application path"_s, u"/usr/bin/vi"_s);
    EXPECT_EQ(s.customCodeEditorPath(), u"/usr/bin/vi"_s);
    EXPECT_TRUE(stillOpen());
    r.choose(u"Preferred Terminal: Terminal"_s, u"Ghostty"_s);
    EXPECT_EQ(s.preferredTerminal(), u"Ghostty"_s);

    r.type(u"Installation path"_s, u"~/tools"_s);
    EXPECT_EQ(s.velmoraInstallPath(), u"~/tools"_s);
    EXPECT_TRUE(stillOpen());
    ui::FileDialog::setNextFileName(f.home.file(u".velmora"_s));
    r.press(QAccessible::Button, u"Browse for the installation path"_s);
    ASSERT_TRUE(waitUntil([&] { return s.velmoraInstallPath() == u"~/.velmora"_s; }));

    const QString projects = f.home.file(u"projects"_s);
    QDir().mkpath(projects);
    ui::FileDialog::setNextFileName(projects);
    r.press(QAccessible::Button, u"Add Directory"_s);
    ASSERT_TRUE(waitUntil([&] { return s.watchedSiteDirectories().size() == 2; }));
    r.press(QAccessible::Button, u"Remove directory"_s); // the first row's
    EXPECT_EQ(s.watchedSiteDirectories(), QStringList{u"~/projects"_s});

    r.type(u"Enter gem name (e.g., rails, puma, sidekiq)"_s, u"puma"_s);
    EXPECT_TRUE(s.defaultRubyGems().contains(u"puma"_s));
    r.type(u"Enter package name (e.g., express, nodemon, typescript)"_s, u"nodemon"_s);
    EXPECT_TRUE(s.defaultNodePackages().contains(u"nodemon"_s));
    EXPECT_TRUE(stillOpen());
    r.press(QAccessible::Button, u"npm"_s); // edit the row
    r.type(u"Package name"_s, u"pnpm"_s);
    EXPECT_EQ(s.defaultNodePackages(), (QStringList{u"pnpm"_s, u"yarn"_s, u"nodemon"_s}));
    r.press(QAccessible::Button, u"Remove yarn"_s);
    EXPECT_EQ(s.defaultNodePackages(), (QStringList{u"pnpm"_s, u"nodemon"_s}));
    EXPECT_TRUE(stillOpen());

    r.toggle(u"Launch at Login"_s);
    EXPECT_TRUE(s.launchAtLogin());
    {
        LogCapture log;
        ASSERT_FALSE(s.updateVelmoraAutomatically()); // the fixture's
        r.toggle(u"Update Velmora Automatically"_s);
        EXPECT_TRUE(s.updateVelmoraAutomatically());
        EXPECT_EQ(log.lines().filter(u"Automatic update checking set to: "_s),
                  QStringList{u"Automatic update checking set to: true"_s});
    }
    r.toggle(u"Beta"_s);
    EXPECT_EQ(s.updateChannel(), u"beta"_s);
    r.toggle(u"Update Ruby-Install"_s);
    EXPECT_FALSE(s.updateRubyInstall());
    ui::MessageBox::setNextAnswer(QMessageBox::Ok); // nobody serves the feed
    r.press(QAccessible::Button, u"Check for Updates"_s);
    ASSERT_TRUE(waitUntil([&] { return !f.updater.isCheckingForUpdates(); }));
    EXPECT_TRUE(stillOpen());

    r.press(QAccessible::Button, u"Reset to Defaults"_s);
    QAccessibleInterface* confirm = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (confirm = test::findInApplication(QAccessible::Button, u"Reset"_s)); }));
    act(confirm, kPress);
    ASSERT_TRUE(waitUntil([&] { return s.theme() == u"system"_s; }));
    EXPECT_EQ(s.defaultNodePackages(), (QStringList{u"npm"_s, u"yarn"_s}));
    EXPECT_TRUE(stillOpen());

    r.press(QAccessible::Button, u"Done"_s);
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    EXPECT_FALSE(f.appState.showingPreferences());

    // Escape closes it too, from a field.
    sheet = openSheet();
    ASSERT_TRUE(sheet);
    act(findAccessible(QAccessible::queryAccessibleInterface(sheet), QAccessible::EditableText,
                       u"Installation path"_s),
        QAccessibleActionInterface::setFocusAction());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    EXPECT_FALSE(f.appState.showingPreferences());
}
