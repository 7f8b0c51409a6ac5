/*
 * Drives the settings controls the way a user would, by clicks, key presses and accessible
 * actions, and reads the result from their getters, signals, notifications and log lines. File
 * choices are preset on ui::FileDialog before the control opens it, and the answer may arrive only
 * once events run, so those tests wait. The appearance section and the icon manager share no call:
 * one posts AlternateAppIconChanged, the other reacts to it. Most widgets are not shown, so
 * visibility is judged relative to their parent.
 */
#include "../SettingsTestSupport.h"
#include "platform/SystemLog.h"
#include "settings/UpdaterServiceInterface.h"
#include "settings/views/AppIconManager.h"
#include "settings/views/AppearanceModifiers.h"
#include "settings/views/AppearanceSection.h"
#include "settings/views/ApplicationPicker.h"
#include "settings/views/DirectoryList.h"
#include "ui/Dialogs.h"
#include "settings/views/PackageList.h"
#include "settings/views/UpdateChannelPicker.h"
#include "support/AccessibleActions.h"
#include "support/LogCapture.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;

namespace {
// isVisibleTo(root) is used because isVisible would be false for every child of a window that is
// not shown. The accessible name must match in full.
QList<QPushButton*> visibleButtons(QWidget* root, const QString& name) {
    QList<QPushButton*> result;
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->accessibleName() == name && b->isVisibleTo(root))
            result.append(b);
    return result;
}
} // namespace

TEST(ApplicationPickerTest, StatusFollowsTheChoiceAndThePath) {
    test::SettingsFixture f;
    // The locator gets only the fixture's folder to search; Nano is not found there, hence Invalid
    // below.
    ApplicationPicker picker(QStringLiteral("Editor:"),
                             {QStringLiteral("VS Code"), QStringLiteral("Nano"), QStringLiteral("Custom")},
                             ApplicationLocator({f.binDir}));
    QSignalSpy chosen(&picker, &ApplicationPicker::selectedAppChanged);
    EXPECT_EQ(picker.findChild<QPushButton*>()->text(), QStringLiteral("Select..."));
    EXPECT_EQ(picker.validationStatus(), ApplicationPicker::ValidationStatus::Unknown);
    picker.setSelectedApp(QString()); // unchanged empty: still "Select..."
    picker.selectApplication(QStringLiteral("Nano"));
    EXPECT_EQ(picker.validationStatus(), ApplicationPicker::ValidationStatus::Invalid);
    // The menu is announced by its caption and its value.
    EXPECT_EQ(picker.findChild<QPushButton*>()->accessibleName(), QStringLiteral("Editor: Nano"));
    // The path field belongs to the Custom choice alone. isHidden reads the widget's own flag,
    // which works although the picker is not on screen.
    EXPECT_TRUE(picker.findChild<QLineEdit*>()->isHidden());
    // A path may be set before Custom is chosen; it is judged once that choice makes it count.
    picker.setCustomPath(QStringLiteral("~/x"));
    picker.selectApplication(QStringLiteral("Custom"));
    EXPECT_EQ(picker.validationStatus(), ApplicationPicker::ValidationStatus::Invalid); // "~" is not expanded
    EXPECT_FALSE(picker.findChild<QLineEdit*>()->isHidden());
    // An empty path means nothing has been entered yet, so the status returns to Unknown instead
    // of Invalid.
    picker.setCustomPath(QString());
    EXPECT_EQ(picker.validationStatus(), ApplicationPicker::ValidationStatus::Unknown);
    test::writeFile(f.home.file(QStringLiteral("notes.txt")), "x");
    ui::FileDialog::setNextFileName(f.home.file(QStringLiteral("notes.txt")));
    // Created after the setCustomPath calls above, so it counts just the change made through
    // Browse.
    QSignalSpy path(&picker, &ApplicationPicker::customPathChanged);
    visibleButtons(&picker, QStringLiteral("Browse")).first()->click();
    EXPECT_EQ(ui::FileDialog::lastCaption(), QStringLiteral("Choose Application"));
    // The chosen file reaches the picker through the event loop, not during the click.
    ASSERT_TRUE(path.wait());
    EXPECT_EQ(path.count(), 1);
    EXPECT_EQ(picker.validationStatus(), ApplicationPicker::ValidationStatus::Valid); // any existing file
    // Nano and Custom make two; setting the unchanged empty choice at the start sent no signal.
    EXPECT_EQ(chosen.count(), 2);
}

TEST(DirectoryListTest, RowsMarksAndEdits) {
    test::SettingsFixture f;
    // The list resolves "~" against this temporary home, so "~/one" and the folder created below
    // are the same place.
    DirectoryList list(HomePaths(f.home.path()));
    QSignalSpy changed(&list, &DirectoryList::directoriesChanged);
    list.setDirectories({QStringLiteral("~/one")});
    // The last remaining row cannot be removed: its button is disabled, and a direct call to
    // removeDirectory is ignored as well.
    EXPECT_FALSE(visibleButtons(&list, QStringLiteral("Remove directory")).first()->isEnabled());
    list.removeDirectory(0);
    EXPECT_EQ(list.directories().size(), 1);

    QDir().mkpath(f.home.file(QStringLiteral("one")));
    test::writeFile(f.home.file(QStringLiteral("file")), "x");
    ui::FileDialog::setNextFileName(f.home.file(QStringLiteral("one"))); // already listed as ~/one
    list.addDirectory();
    ui::FileDialog::setNextFileName(f.home.file(QStringLiteral("file")));
    // A plain file is still listed, and only its validation result tells that it is not a
    // directory.
    list.addDirectory();
    // Two additions were requested, but the first shortens to ~/one, which is already there, so
    // the list ends at two entries and not three.
    ASSERT_TRUE(test::waitUntil([&] { return list.directories().size() == 2; }));
    EXPECT_EQ(list.directories(), (QStringList{QStringLiteral("~/one"), QStringLiteral("~/file")}));
    EXPECT_TRUE(list.validationResults().value(QStringLiteral("~/one")));
    EXPECT_FALSE(list.validationResults().value(QStringLiteral("~/file")));

    // The last field belongs to the ~/file row added above.
    QLineEdit* field = list.findChildren<QLineEdit*>().last();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral(" ~/one "));
    EXPECT_EQ(list.directories().last(), QStringLiteral(" ~/one ")); // stored as typed
    // clear() changes the text from code, which makes QLineEdit emit no textEdited; typing a
    // letter and deleting it reaches the empty text by keyboard.
    field->clear();
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(list.directories().last(), QString());
    EXPECT_FALSE(list.validationResults().value(QString()));
    // With two rows the button works again; removing the first leaves just the emptied one.
    visibleButtons(&list, QStringLiteral("Remove directory")).first()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(list.directories(), QStringList{QString()});
    // A lower bound, since typing consists of several keystrokes.
    EXPECT_GE(changed.count(), 4);
}

TEST(PackageListTest, AddEditRemoveWithSilentRefusals) {
    PackageList list(QStringLiteral("Enter gem name"));
    QSignalSpy changed(&list, &PackageList::packagesChanged);
    EXPECT_FALSE(visibleButtons(&list, QStringLiteral("Add package")).first()->isEnabled());
    // Blanks alone do not count as a name: the button stays disabled and Return adds nothing.
    QTest::keyClicks(list.addField(), QStringLiteral("   "));
    EXPECT_FALSE(visibleButtons(&list, QStringLiteral("Add package")).first()->isEnabled());
    QTest::keyClick(list.addField(), Qt::Key_Return);
    EXPECT_TRUE(list.packages().isEmpty());
    // Surrounding white space, the line break included, is trimmed before the name is stored.
    list.addField()->setText(QStringLiteral("  rails\n"));
    list.addPackage();
    EXPECT_EQ(list.packages(), QStringList{QStringLiteral("rails")});
    EXPECT_TRUE(list.addField()->text().isEmpty());
    list.addField()->setText(QStringLiteral("rails"));
    list.addPackage();
    EXPECT_EQ(list.addField()->text(), QStringLiteral("rails")); // refused, left in the field
    // Duplicates are compared with case, so "Rails" is accepted next to "rails".
    list.addField()->setText(QStringLiteral("Rails"));
    list.addPackage();
    EXPECT_EQ(list.packages().size(), 2);

    list.startEditing(0);
    // An entry does not count as a duplicate of itself, so saving it untouched ends the edit
    // normally.
    list.saveEdit(0); // unchanged: accepted
    EXPECT_FALSE(list.editingIndex().has_value());
    list.startEditing(0);
    // The add field and the row's editor are both QLineEdits and their order among the children is
    // not relied on, so the editor is whichever one is not the add field.
    QLineEdit* edit = list.findChildren<QLineEdit*>().first() == list.addField()
                          ? list.findChildren<QLineEdit*>().last()
                          : list.findChildren<QLineEdit*>().first();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Rails"));
    QTest::keyClick(edit, Qt::Key_Return); // a duplicate: unchanged
    EXPECT_EQ(list.packages().first(), QStringLiteral("rails"));
    // Removed from the back, so that index 0 still names the same package afterwards.
    list.removePackage(1);
    list.removePackage(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(list.packages().isEmpty());
    // Two additions and two removals; the unchanged save and the refused names send nothing.
    EXPECT_EQ(changed.count(), 4);
}

TEST(PackageListTest, RowsAreEditedByKeyboardAndRemovedThroughTheirOwnAccessibleNames) {
    PackageList list(QStringLiteral("Enter package name"));
    list.show();
    list.activateWindow();
    // Keyboard focus needs an active window, and the focusWidget checks below would have nothing
    // to find without one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    list.addField()->setFocus();
    for (const QString& name : {QStringLiteral("nodemon"), QStringLiteral("typescript")}) {
        QTest::keyClicks(list.addField(), name);
        QTest::keyClick(list.addField(), Qt::Key_Return);
    }
    ASSERT_EQ(list.packages(), (QStringList{QStringLiteral("nodemon"), QStringLiteral("typescript")}));

    // The name takes the keyboard: Space starts editing, Return saves, and focus stays in the list.
    QPushButton* nodemon = visibleButtons(&list, QStringLiteral("nodemon")).value(0);
    // value(0) gives a null pointer when no such button exists, so the test stops here instead of
    // crashing.
    ASSERT_TRUE(nodemon);
    EXPECT_EQ(nodemon->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    nodemon->setFocus();
    QTest::keyClick(nodemon, Qt::Key_Space);
    ASSERT_EQ(list.editingIndex(), 0);
    // The editor is looked up through the focus, which also proves that starting an edit moves the
    // keyboard into it.
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), QStringLiteral("nodemon"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("nodemon-ng"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(list.packages().first(), QStringLiteral("nodemon-ng"));
    // The row's editor goes away on saving; the add field takes the focus so that keyboard users
    // keep their place.
    EXPECT_EQ(QApplication::focusWidget(), list.addField());

    // Each Remove button says which package it removes, and a screen reader's press removes it.
    EXPECT_TRUE(visibleButtons(&list, QStringLiteral("Remove package")).isEmpty());
    test::pressAccessibly(visibleButtons(&list, QStringLiteral("Remove typescript")).value(0));
    EXPECT_EQ(list.packages(), QStringList{QStringLiteral("nodemon-ng")});
    // Lets pending events run, so the check sees the rows as they are after the removal.
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleButtons(&list, QStringLiteral("Remove typescript")).isEmpty());
}

TEST(UpdateChannelPickerTest, ExactMatchSelectsAndClickChooses) {
    UpdateChannelPicker picker(SimplifiedAppSettings::availableUpdateChannels());
    QSignalSpy chosen(&picker, &UpdateChannelPicker::channelChosen);
    picker.setSelectedChannel(QStringLiteral("Beta"));
    // "Beta" differs from the identifier "beta" in case, so neither button is checked and no
    // signal is sent.
    EXPECT_FALSE(picker.button(QStringLiteral("beta"))->isChecked());
    EXPECT_FALSE(picker.button(QStringLiteral("stable"))->isChecked());
    picker.button(QStringLiteral("beta"))->click();
    EXPECT_TRUE(picker.button(QStringLiteral("beta"))->isChecked());
    picker.button(QStringLiteral("beta"))->click(); // again: still selected, written again
    EXPECT_TRUE(picker.button(QStringLiteral("beta"))->isChecked());
    // Each click reports, even on the channel already selected; setSelectedChannel from code added
    // nothing to the count.
    EXPECT_EQ(chosen.count(), 2);
    // A screen reader's action on the other channel chooses it as a click does.
    test::pressAccessibly(picker.button(QStringLiteral("stable")));
    EXPECT_TRUE(picker.button(QStringLiteral("stable"))->isChecked());
    // Must hold before last() is read, which would be invalid on an empty spy.
    ASSERT_EQ(chosen.count(), 3);
    EXPECT_EQ(chosen.last().first().toString(), QStringLiteral("stable"));
}

TEST(AppearanceSectionTest, IconTilesPostTheirNameEveryClick) {
    test::SettingsFixture f;
    AppearanceSection section(*f.settings, f.notifications, {});
    QStringList posted;
    QObject context;
    // The notification carries the icon's identifier as its object, the same form that
    // AppIconManager receives further down.
    f.notifications.addObserver(QStringLiteral("AlternateAppIconChanged"), &context,
                                [&](const Notification& n) { posted.append(n.object.toString()); });
    section.iconTile(QStringLiteral("AppIcon-Ruby"))->click();
    // Clicking the icon already in use posts again, so an observer must cope with repeated names.
    section.iconTile(QStringLiteral("AppIcon-Ruby"))->click();
    EXPECT_EQ(posted, (QStringList{QStringLiteral("AppIcon-Ruby"), QStringLiteral("AppIcon-Ruby")}));
    EXPECT_EQ(section.iconDescription()->text(), QStringLiteral("Ruby-themed app icon with gem accent"));
    // Chosen through its accessible action, as a screen reader does: stored, posted and shown.
    test::pressAccessibly(section.iconTile(QStringLiteral("AppIcon-Fun")));
    EXPECT_EQ(f.settings->alternateAppIcon(), QStringLiteral("AppIcon-Fun"));
    EXPECT_EQ(posted.last(), QStringLiteral("AppIcon-Fun"));
    EXPECT_TRUE(section.iconTile(QStringLiteral("AppIcon-Fun"))->isChecked());
    EXPECT_FALSE(section.iconTile(QStringLiteral("AppIcon-Ruby"))->isChecked());
    // Written directly to the defaults to stand for stored values that none of the choices offer.
    f.defaults->set(QStringLiteral("simplified_alternateAppIcon"), QStringLiteral("Other"));
    f.defaults->set(QStringLiteral("simplified_theme"), QStringLiteral("sepia"));
    f.defaults->set(QStringLiteral("simplified_accentColor"), QStringLiteral("hot pink"));
    // A new section is built so that it starts from those values. Unknown ones are not replaced by
    // a default in the display: no description, no checked tile, and "system" stays unchecked. The
    // accent name is merely capitalised word by word.
    AppearanceSection stale(*f.settings, f.notifications, {});
    EXPECT_TRUE(stale.iconDescription()->isHidden());
    EXPECT_FALSE(stale.iconTile(QStringLiteral("AppIcon"))->isChecked());
    EXPECT_FALSE(stale.themeButton(QStringLiteral("system"))->isChecked());
    EXPECT_EQ(stale.accentButton()->text(), QStringLiteral("Hot Pink"));
}

TEST(AppIconManagerTest, SwitchesToTheNamedImageOrTheFallback) {
    test::SettingsFixture f;
    const QString resources = f.home.file(QStringLiteral("resources"));
    QImage image(16, 16, QImage::Format_ARGB32);
    // A plain red image, so the installed file can be recognised later by a single pixel.
    image.fill(Qt::red);
    const QString set = resources + QStringLiteral("/Assets.xcassets/AppIcon-Extra.appiconset/");
    QDir().mkpath(set);
    ASSERT_TRUE(image.save(set + QStringLiteral("AppIcon-Extra_16.png"))); // the last candidate name and size
    const QString installed = f.home.file(QStringLiteral(".local/share/icons/velmora.png"));
    // Takes the resources folder to search and the file to write the chosen icon to; from here on
    // it also answers the notification.
    AppIconManager manager(f.notifications, {resources, installed});

    LogCapture capture;
    // An object that is not a string is ignored without even a log line.
    f.notifications.post(QStringLiteral("AlternateAppIconChanged"), 42);
    EXPECT_TRUE(capture.lines().isEmpty());
    f.notifications.post(QStringLiteral("AlternateAppIconChanged"), QStringLiteral("AppIcon-Extra"));
    // This message does not end the search: the name is not built in, so the manager goes on to
    // the files below resources and finds the one saved above.
    EXPECT_TRUE(capture.contains(QStringLiteral("❌ Icon 'AppIcon-Extra' not found in asset catalog")));
    EXPECT_TRUE(capture.contains(QStringLiteral("✅ Found icon at path: ") + set +
                                 QStringLiteral("AppIcon-Extra_16.png")));
    EXPECT_TRUE(capture.contains(
        QStringLiteral("✅ Successfully loaded icon image for: AppIcon-Extra, size: (16, 16)")));
    EXPECT_TRUE(capture.contains(QStringLiteral("🔄 Successfully updated app icon to: AppIcon-Extra")));
    // The image was also written to the installed path, not just set as the window icon.
    EXPECT_EQ(QImage(installed).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());

    capture.clear();
    // A built-in name is found in the catalogue itself; the test has put no file for it under
    // resources.
    manager.setAppIcon(QStringLiteral("AppIcon-OG"));
    EXPECT_TRUE(capture.contains(QStringLiteral("✅ Found icon 'AppIcon-OG' in asset catalog")));
    capture.clear();
    manager.setAppIcon(QStringLiteral("Nope"));
    EXPECT_TRUE(capture.contains(QStringLiteral("⚠️ Using fallback icon")));
    // The fallback overwrites the installed file: it was 16 by 16 after the red icon and is 512 by
    // 512 now.
    EXPECT_EQ(QImage(installed).size(), QSize(512, 512)); // the default icon
    // Each icon offered in the settings must have a built-in image, so a new entry in that list
    // needs its picture as well.
    for (const ChoiceEntry& icon : SimplifiedAppSettings::availableAppIcons())
        EXPECT_FALSE(AppIconManager::builtInIcon(icon.identifier).isNull()) << icon.identifier.toStdString();
}

TEST(AppIconPreviewTest, TileGeometryFollowsTheSize) {
    // The radius is a fifth of the tile size and the symbol two fifths: 64 × 0.2 = 12.8 and 64 ×
    // 0.4 = 25.6.
    EXPECT_DOUBLE_EQ(AppIconPreview::cornerRadius(64), 12.8);
    EXPECT_DOUBLE_EQ(AppIconPreview::placeholderSymbolSize(64), 25.6);
    // Without an image the tile still takes its full size, so the layout does not shift when a
    // picture is absent.
    AppIconPreview placeholder(QImage(), 48);
    EXPECT_EQ(placeholder.grab().size(), QSize(48, 48));
}

TEST(AppearanceModifiersTest, AccentNamesAndHexColours) {
    EXPECT_EQ(accentColor(QStringLiteral("mint")), QColor(0x00, 0xC7, 0xBE));
    // An unknown accent name falls back to blue.
    EXPECT_EQ(accentColor(QStringLiteral("chartreuse")), accentColor(QStringLiteral("blue")));
    // With eight digits the alpha comes first: 80 is 128, then FF0000 is red. The QColor
    // constructor takes alpha last.
    EXPECT_EQ(colorFromHexString(QStringLiteral("#80FF0000")), QColor(255, 0, 0, 128));
    test::SettingsFixture f;
    QWidget window;
    // Kept for comparison, because turning compact mode off must restore this very font and not
    // merely enlarge the reduced one.
    const QFont before = window.font();
    CompactModeModifier compact(*f.app, &window);
    EXPECT_EQ(window.font(), before);
    // The modifier follows the setting on its own; nothing here asks it to update.
    f.app->setCompactMode(true);
    EXPECT_LT(window.font().pointSizeF(), before.pointSizeF());
    f.app->setCompactMode(false);
    EXPECT_EQ(window.font(), before);
    UISettingsModifier ui(*f.app, &window);
    f.app->setAccentColor(QStringLiteral("red"));
    EXPECT_EQ(window.palette().color(QPalette::Highlight), QColor(0xFF, 0x3B, 0x30));
    // The accent is applied to the application's palette too, so windows other than this one pick
    // it up.
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(0xFF, 0x3B, 0x30)); // and its sheets
    // The application palette outlives this test, so the accent is cleared to keep the red out of
    // later ones.
    ui::setAccentColor(*qApp, std::nullopt);
}
