/*
 * Drives the settings page through its widgets, then checks the stored settings, the redrawn
 * controls and, in the look tests, the painted pixels. Tests build a SheetFixture, which opens a
 * page over the fixture's settings and a fake updater. Input goes in as clicks, typed keys, menu
 * actions or accessible actions. Answers for file dialogs and message boxes are set before the
 * click that opens them and arrive through the event loop, so those tests wait or process events
 * before checking. Appearance and accent belong to the whole application, so tests that change
 * them hold a LookGuard that puts them back.
 */
#include "settings/views/SettingsSheet.h"
#include "../SettingsTestSupport.h"
#include "FakeUpdater.h"
#include "settings/UpdaterServiceInterface.h"
#include "settings/views/AppearanceSection.h"
#include "settings/views/ApplicationPicker.h"
#include "settings/views/DirectoryList.h"
#include "ui/Dialogs.h"
#include "settings/views/PackageList.h"
#include "settings/views/SettingsSection.h"
#include "settings/views/UpdateChannelPicker.h"
#include "settings/views/UpdatesSection.h"
#include "settings/views/AppearanceModifiers.h"
#include "settings/views/SettingsWiring.h"
#include "settings/AppSettings.h"
#include "support/AccessibleActions.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTimer>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The page is declared after the updater it points to, so it is destroyed first; the base fixture
// with the settings goes last.
struct SheetFixture : test::SettingsFixture {
    test::FakeUpdater updater;
    std::unique_ptr<SettingsPage> page;

    SheetFixture() { openPage(); }
    void openPage() {
        // The new page is built before the assignment destroys the old one, so a second call
        // briefly has two pages over the same settings.
        page =
            std::make_unique<SettingsPage>(SettingsServices{*settings, notifications, &updater, {}});
        page->resize(680, 900);
    }
    // A restart: new settings objects over the same file, and a new page.
    void restart() {
        // The page was built from the old settings object, so it has to go before reopen()
        // replaces that object.
        page.reset();
        reopen();
        openPage();
    }
};

// Triggers the first action with exactly this text without popping the menu up. FAIL() returns
// only from this helper, so a missing item fails the test but the caller runs on.
void triggerMenuItem(QPushButton* button, const QString& text) {
    for (QAction* action : button->menu()->actions())
        if (action->text() == text)
            return action->trigger();
    FAIL() << "no menu item " << text.toStdString();
}

// Matches the accessible name, so a button without visible text can be found too. The fixture
// never shows the page, hence isVisibleTo(root): it tells whether the button would show if root
// did, and so skips buttons in hidden parts. Null means no match.
QPushButton* buttonNamed(QWidget* root, const QString& name) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->accessibleName() == name && b->isVisibleTo(root))
            return b;
    return nullptr;
}
} // namespace

TEST(SettingsSheetTest, ShowsEverySectionInOrderWithAccessibleControls) {
    SheetFixture f;
    QStringList titles;
    for (SettingsSection* s : f.page->sections())
        titles.append(s->title());
    // Comparing whole lists checks order and count together, so a new, renamed or moved section
    // has to be entered here as well.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Appearance"), QStringLiteral("Development Tools"),
                                   QStringLiteral("Installation Paths"), QStringLiteral("Site Management"),
                                   QStringLiteral("Default Packages"), QStringLiteral("Application Behavior"),
                                   QStringLiteral("Updates"), QStringLiteral("Reset")}));
    EXPECT_GE(f.page->minimumWidth(), 600);
    EXPECT_GE(f.page->minimumHeight(), 500);
    // QAbstractButton is the base of push buttons, tool buttons, radio buttons and check boxes, so
    // one loop covers them all. A failure prints the visible text, since the accessible name is
    // then empty.
    for (QAbstractButton* b : f.page->findChildren<QAbstractButton*>())
        EXPECT_FALSE(b->accessibleName().isEmpty()) << b->text().toStdString();
    for (QLineEdit* e : f.page->findChildren<QLineEdit*>())
        EXPECT_FALSE(e->accessibleName().isEmpty());
}

// The pickers offer this platform's editors and terminals that are installed, and Custom.
TEST(SettingsSheetTest, ThePickersOfferTheInstalledEditorsAndTerminals) {
    SheetFixture f;
    f.install(QStringLiteral("kate"));
    f.install(QStringLiteral("code"));
    f.install(QStringLiteral("konsole"));
    // The constructor opened a page before these programs were installed, so another is built now
    // that they are in place.
    f.openPage();
    const auto items = [](ApplicationPicker* picker) {
        QStringList texts;
        for (QAction* action : picker->findChild<QPushButton*>()->menu()->actions())
            texts.append(action->text());
        return texts;
    };
    // Kate was installed before VS Code but is listed after it, so the order is the picker's own
    // and not that of installation. Custom comes last.
    EXPECT_EQ(items(f.page->editorPicker()),
              (QStringList{QStringLiteral("VS Code"), QStringLiteral("Kate"), QStringLiteral("Custom")}));
    EXPECT_EQ(items(f.page->terminalPicker()), (QStringList{QStringLiteral("Konsole"), QStringLiteral("Custom")}));
    triggerMenuItem(f.page->editorPicker()->findChild<QPushButton*>(), QStringLiteral("Kate"));
    EXPECT_EQ(f.settings->preferredCodeEditor(), QStringLiteral("Kate"));
    // Choosing by name also stores the path of the program that was found.
    EXPECT_EQ(f.settings->codeEditorPath(), f.binDir + QStringLiteral("/kate"));
}

// Changes settings through the controls alone, then reads them back from a new page and new
// settings objects, so a value that lived only in a widget would be lost.
TEST(SettingsSheetTest, EveryControlPersistsAcrossARestart) {
    SheetFixture f;
    f.install(QStringLiteral("myeditor"));
    QDir().mkpath(f.home.file(QStringLiteral("Sites")));
    AppearanceSection* a = f.page->appearance();
    a->themeButton(QStringLiteral("dark"))->click();
    triggerMenuItem(a->accentButton(), QStringLiteral("Pink"));
    a->iconTile(QStringLiteral("AppIcon-Fun"))->click();
    f.page->editorPicker()->selectApplication(QStringLiteral("Custom"));
    QTest::keyClicks(f.page->editorPicker()->findChild<QLineEdit*>(), f.binDir + QStringLiteral("/myeditor"));
    f.page->terminalPicker()->selectApplication(QStringLiteral("Warp"));
    // keyClicks inserts at the cursor, so without clearing first the new path would be mixed with
    // the one already shown.
    f.page->installPathField()->clear();
    QTest::keyClicks(f.page->installPathField(), QStringLiteral("~/runtimes"));
    // Set before the click, because the dialog takes this name instead of asking a person.
    ui::FileDialog::setNextFileName(f.home.file(QStringLiteral("Sites")));
    buttonNamed(f.page->directoryList(), QStringLiteral("Add Directory"))->click();
    // The list starts with ~/Velmora alone, so a size of 2 means the picked folder has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return f.page->directoryList()->directories().size() == 2; }));
    // The spaces around the name are deliberate: the list must end up with "sidekiq", trimmed.
    QTest::keyClicks(f.page->gemList()->addField(), QStringLiteral("  sidekiq "));
    QTest::keyClick(f.page->gemList()->addField(), Qt::Key_Return);
    f.page->nodePackageList()->removePackage(0);
    // Each switch is clicked once and so ends opposite to its default: launch at login goes on,
    // automatic updates and the Ruby install switch go off.
    f.page->launchAtLoginSwitch()->click();
    f.page->updates()->automaticSwitch()->click();
    f.page->updates()->channelPicker()->button(QStringLiteral("beta"))->click();
    f.page->updates()->rubyInstallSwitch()->click();

    // This destroys the old page and with it the section that a points to, so every check below
    // asks f.page again.
    f.restart();
    EXPECT_EQ(f.settings->theme(), QStringLiteral("dark"));
    EXPECT_TRUE(f.page->appearance()->themeButton(QStringLiteral("dark"))->isChecked());
    EXPECT_EQ(f.page->appearance()->accentButton()->text(), QStringLiteral("Pink"));
    EXPECT_EQ(f.page->appearance()->accentButton()->accessibleName(), QStringLiteral("Accent Color: Pink"));
    EXPECT_TRUE(f.page->appearance()->iconTile(QStringLiteral("AppIcon-Fun"))->isChecked());
    EXPECT_EQ(f.page->editorPicker()->selectedApp(), QStringLiteral("Custom"));
    EXPECT_EQ(f.page->editorPicker()->customPath(), f.binDir + QStringLiteral("/myeditor"));
    EXPECT_EQ(f.page->editorPicker()->validationStatus(), ApplicationPicker::ValidationStatus::Valid);
    EXPECT_EQ(f.page->terminalPicker()->selectedApp(), QStringLiteral("Warp"));
    // Warp was never installed here: the choice survives the restart but is marked invalid. The
    // custom path above is valid because myeditor was installed.
    EXPECT_EQ(f.page->terminalPicker()->validationStatus(), ApplicationPicker::ValidationStatus::Invalid);
    EXPECT_EQ(f.page->installPathField()->text(), QStringLiteral("~/runtimes"));
    // The folder was picked as an absolute path under the test home and comes back with ~ in place
    // of the home.
    EXPECT_EQ(f.page->directoryList()->directories(),
              (QStringList{QStringLiteral("~/Velmora"), QStringLiteral("~/Sites")}));
    EXPECT_EQ(f.page->gemList()->packages(), (QStringList{QStringLiteral("rails"), QStringLiteral("bundler"),
                                                          QStringLiteral("pry"), QStringLiteral("sidekiq")}));
    EXPECT_EQ(f.page->nodePackageList()->packages(), QStringList{QStringLiteral("yarn")});
    EXPECT_TRUE(f.page->launchAtLoginSwitch()->isChecked());
    EXPECT_FALSE(f.page->updates()->automaticSwitch()->isChecked());
    EXPECT_TRUE(f.page->updates()->channelPicker()->button(QStringLiteral("beta"))->isChecked());
    EXPECT_EQ(f.page->updates()->channelLabel()->text(), QStringLiteral("Beta"));
    EXPECT_FALSE(f.page->updates()->rubyInstallSwitch()->isChecked());
}

TEST(SettingsSheetTest, ResetAsksFirstAndRedrawsTheDefaults) {
    SheetFixture f;
    // Both values differ from the defaults, so a Cancel that still reset, or a reset that did
    // nothing, would show.
    f.settings->setDefaultRubyGems({QStringLiteral("puma")});
    f.settings->setTheme(QStringLiteral("light"));
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    buttonNamed(f.page.get(), QStringLiteral("Reset to Defaults"))->click();
    EXPECT_EQ(ui::MessageBox::lastTitle(), QStringLiteral("Reset Settings"));
    QCoreApplication::processEvents(); // the answer arrives
    EXPECT_EQ(f.settings->theme(), QStringLiteral("light"));
    ui::MessageBox::setNextAnswer(QMessageBox::Yes); // "Reset"
    buttonNamed(f.page.get(), QStringLiteral("Reset to Defaults"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return f.settings->theme() == QStringLiteral("system"); }));
    EXPECT_TRUE(f.page->appearance()->themeButton(QStringLiteral("system"))->isChecked());
    // The three default gems have replaced the single puma.
    EXPECT_EQ(f.page->gemList()->packages().size(), 3);

    f.defaults->set(QStringLiteral("onboardingCompleted"), true);
    buttonNamed(f.page.get(), QStringLiteral("Reset Onboarding"))->click();
    // The key is removed, not set to false. The check follows the click directly, so this button
    // must act at once, without a question.
    EXPECT_FALSE(f.defaults->contains(QStringLiteral("onboardingCompleted")));
}

TEST(SettingsSheetTest, InstallPathBrowseAndLiveMark) {
    SheetFixture f;
    QPushButton* browse = buttonNamed(f.page.get(), QStringLiteral("Browse for the installation path"));
    ui::FileDialog::setNextFileName(f.home.file(QStringLiteral("Code/ruby")));
    browse->click();
    EXPECT_EQ(ui::FileDialog::lastCaption(), QStringLiteral("Choose Installation Folder"));
    // A folder under the home is stored with ~, while /opt/ruby below stays absolute.
    ASSERT_TRUE(test::waitUntil([&] { return f.settings->velmoraInstallPath() == QStringLiteral("~/Code/ruby"); }));
    ui::FileDialog::setNextFileName(QStringLiteral("/opt/ruby"));
    browse->click();
    ASSERT_TRUE(test::waitUntil([&] { return f.settings->velmoraInstallPath() == QStringLiteral("/opt/ruby"); }));
    ui::FileDialog::setNextFileName({}); // cancelled
    browse->click();
    // Gives a wrongly delivered empty answer time to arrive; without it the unchanged path would
    // prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.settings->velmoraInstallPath(), QStringLiteral("/opt/ruby"));

    // A plain file stands where a folder would be needed, so ~/plain/x can never be created and
    // the mark must be invalid.
    test::writeFile(f.home.file(QStringLiteral("plain")), "x");
    f.page->installPathField()->clear();
    QTest::keyClicks(f.page->installPathField(), QStringLiteral("~/plain/x"));
    EXPECT_FALSE(f.page->installPathMark()->property("valid").toBool());
    QTest::keyClicks(f.page->installPathField(), QStringLiteral("/y"));
    QTest::keyClick(f.page->installPathField(), Qt::Key_Backspace);
    f.page->installPathField()->clear();
    // None of these three levels exists yet, and the path still counts as valid because it could
    // be created.
    QTest::keyClicks(f.page->installPathField(), QStringLiteral("~/new/deeper/root"));
    EXPECT_TRUE(f.page->installPathMark()->property("valid").toBool());
    EXPECT_FALSE(QFileInfo::exists(f.home.file(QStringLiteral("new")))); // typing creates nothing
}

namespace {
// Chooses an item of a button's menu the way a person does with the keyboard: Space opens the menu,
// arrows move to the item, Return chooses it.
void chooseFromMenuByKeyboard(QPushButton* button, const QString& text) {
    // The inner function is called on the spot and yields the matching action or null. Null is not
    // in the list, so indexOf then gives -1 and the next check ends the helper.
    const qsizetype steps = button->menu()->actions().indexOf([&] {
        for (QAction* a : button->menu()->actions())
            if (a->text() == text)
                return a;
        return static_cast<QAction*>(nullptr);
    }());
    ASSERT_GE(steps, 0);
    // Queued before Space is pressed, because a push button's menu can hold that call until it
    // closes. The timer then fires while the menu is open and sends it the keys.
    QTimer::singleShot(0, [steps] {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        // The first Down only highlights the first item, so reaching index 2 takes three presses,
        // i = 0, 1 and 2. Arrows skip separators, so the count holds only for a menu without one
        // before the item.
        for (qsizetype i = 0; i <= steps; ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::keyClick(button, Qt::Key_Space);
}

// The colour at the middle of a widget as it is drawn.
QColor middleColour(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    // Samples the middle column in the fourth row from the bottom, (50, 26) in a 100 by 30 image,
    // which keeps clear of text centred in the widget.
    return image.pixelColor(image.width() / 2, image.height() - 4);
}

// Restores the look in a destructor, so it also happens when an ASSERT leaves the test early.
// Tests declare it before the fixture, so it runs after the page is gone.
struct LookGuard {
    ~LookGuard() {
        ui::setAccentColor(*qApp, std::nullopt);
        ui::applyAppearance(*qApp, ui::Appearance::Light);
    }
};
} // namespace

TEST(SettingsSheetTest, TheChosenAccentColoursTheOutlinesAndTheDefaultButton) {
    LookGuard guard;
    SheetFixture f;
    ui::applyAppearance(*qApp, ui::Appearance::Light);
    ui::ScreenFactories screens;
    // The checks below use a page from these wired factories, with a decorated window beside it,
    // and not f.page, because the accent has to reach the application's palette and not just the
    // settings.
    wireSettingsArea(screens, SettingsAreaServices{*f.settings, *f.app, f.notifications, f.updater});
    QWidget window;
    screens.decorateMainWindow(&window);
    // Created without a parent, so the unique_ptr owns the view; the Done button below is its
    // child and goes with it.
    std::unique_ptr<QWidget> page(screens.settingsView(nullptr));
    auto* sheetPage = qobject_cast<SettingsPage*>(page.get());
    ASSERT_TRUE(sheetPage);
    QPushButton* done = ui::makeButton(QStringLiteral("Done"), ui::ButtonKind::Prominent, page.get());
    done->setDefault(true);
    page->resize(680, 900);
    page->show();
    const QColor purple = accentColor(QStringLiteral("purple"));
    // Shows that purple is not there beforehand, so the match after the choice proves a change.
    EXPECT_NE(middleColour(done), purple);

    QPushButton* accent = sheetPage->appearance()->accentButton();
    chooseFromMenuByKeyboard(accent, QStringLiteral("Purple"));
    ASSERT_TRUE(test::waitUntil([&] { return f.settings->accentColor() == QStringLiteral("purple"); }));
    EXPECT_EQ(accent->text(), QStringLiteral("Purple"));
    EXPECT_EQ(accent->accessibleName(), QStringLiteral("Accent Color: Purple"));
    EXPECT_EQ(f.app->accentColor(), QStringLiteral("purple")); // what the window modifier reads
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), purple);
    EXPECT_EQ(middleColour(done), purple);
    // The menu's face reads its value at the leading edge: the left half holds text, the middle none.
    const QImage face = accent->grab().toImage();
    // Counts dark pixels, lightness below 120 of 255, in columns from up to but not including to.
    // Four rows at the top and bottom are left out to keep the border from counting. This relies
    // on the light look set above, where text is dark.
    const auto inkIn = [&](int from, int to) {
        int ink = 0;
        for (int x = from; x < to; ++x)
            for (int y = 4; y < face.height() - 4; ++y)
                ink += face.pixelColor(x, y).lightness() < 120;
        return ink;
    };
    EXPECT_GT(inkIn(6, 40), 0);
    // Looks at 20 columns around the centre: 90 to 109 on a face 200 pixels wide.
    EXPECT_EQ(inkIn(face.width() / 2 - 10, face.width() / 2 + 10), 0);

    // A screen reader opens the menu through the button's action and chooses from it.
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(accent)->actionInterface();
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    // The action returns at once with the menu open, and the menu is the button's child in the tree.
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    // A QPointer turns null if the menu is destroyed, so the cleanup after the choice can test it
    // before closing.
    QPointer<QWidget> popup = QApplication::activePopupWidget();
    ASSERT_FALSE(popup.isNull());
    EXPECT_EQ(popup, accent->menu());
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(accent);
    EXPECT_EQ(button->role(), QAccessible::ButtonMenu);
    ASSERT_EQ(button->childCount(), 1);
    QAccessibleInterface* menu = button->child(0);
    EXPECT_EQ(menu->object(), accent->menu());
    EXPECT_FALSE(menu->state().invisible);
    QAccessibleInterface* green = nullptr;
    // Searches by the name a screen reader would speak, so the test does not depend on the item's
    // position.
    for (int i = 0; i < menu->childCount(); ++i)
        if (menu->child(i)->text(QAccessible::Name) == QStringLiteral("Green"))
            green = menu->child(i);
    ASSERT_NE(green, nullptr);
    green->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    if (popup)
        popup->close();
    ASSERT_TRUE(test::waitUntil([&] { return f.settings->accentColor() == QStringLiteral("green"); }));
    EXPECT_EQ(accent->accessibleName(), QStringLiteral("Accent Color: Green"));
    // Done was purple until now, so this shows that a second change repaints it too.
    EXPECT_EQ(middleColour(done), accentColor(QStringLiteral("green")));
}

TEST(SettingsSheetTest, TheThemeControlShowsTheChosenThemeInBothLooks) {
    LookGuard guard;
    SheetFixture f;
    AppearanceSection* a = f.page->appearance();
    for (const auto look : {ui::Appearance::Light, ui::Appearance::Dark}) {
        ui::applyAppearance(*qApp, look);
        // The first pass leaves "dark" chosen, so each pass starts again from "system". This goes
        // through the settings and not a click, so the control must follow outside changes too.
        f.settings->setTheme(QStringLiteral("system"));
        // Read after the look is applied, since the highlight colour may differ between light and
        // dark.
        const QColor accent = QApplication::palette().color(QPalette::Highlight);
        QPushButton* dark = a->themeButton(QStringLiteral("dark"));
        EXPECT_NE(middleColour(dark), accent);
        EXPECT_EQ(middleColour(a->themeButton(QStringLiteral("system"))), accent);
        // Chosen through its accessible action, as a screen reader does: the screen follows.
        test::pressAccessibly(dark);
        EXPECT_EQ(f.settings->theme(), QStringLiteral("dark"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(dark)->role(), QAccessible::RadioButton);
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(dark)->state().checked);
        EXPECT_EQ(middleColour(dark), accent);
        // The mark must leave the old choice as well as reach the new one.
        EXPECT_NE(middleColour(a->themeButton(QStringLiteral("system"))), accent);
    }
}

TEST(SettingsSheetTest, TheCheckButtonsIconStaysVisibleInTheDarkLook) {
    LookGuard guard;
    SheetFixture f;
    for (const auto look : {ui::Appearance::Light, ui::Appearance::Dark}) {
        ui::applyAppearance(*qApp, look);
        const QColor text = QApplication::palette().color(QPalette::ButtonText);
        const QImage icon = f.page->updates()->checkButton()->icon().pixmap(44, 44).toImage();
        int drawn = 0, matching = 0;
        // Only pixels with alpha above 160 count, since the faint ones at smoothed edges say
        // little about the icon's colour. A counted pixel matches when its lightness is less than
        // 40 from the text's.
        for (int x = 0; x < icon.width(); ++x)
            for (int y = 0; y < icon.height(); ++y)
                if (icon.pixelColor(x, y).alpha() > 160) {
                    ++drawn;
                    matching += qAbs(icon.pixelColor(x, y).lightness() - text.lightness()) < 40;
                }
        // An empty icon would otherwise pass, with 0 matching out of 0 drawn.
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(matching, drawn); // drawn in the look's text colour
    }
}
