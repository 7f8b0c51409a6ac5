#include "settings/views/UpdatesSection.h"
#include "../SettingsTestSupport.h"
#include "FakeUpdater.h"
#include "settings/UpdaterServiceInterface.h"
#include "settings/views/SettingsSection.h"
#include "settings/views/SettingsSheet.h"
#include "support/LogCapture.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace velmora;

TEST(UpdatesSectionTest, SwitchReachesTheUpdaterOnlyOnUserChanges) {
    test::SettingsFixture f;
    test::FakeUpdater updater;
    LogCapture capture;
    UpdatesSection section(*f.settings, updater);
    EXPECT_TRUE(updater.automaticFlags.isEmpty());
    QStringList texts;
    for (QLabel* label : section.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("1.4.0 (27)")));
    section.automaticSwitch()->click();
    section.automaticSwitch()->click();
    EXPECT_EQ(updater.automaticFlags, (QList<bool>{false, true}));
    EXPECT_EQ(capture.lines().filter(QStringLiteral("Automatic update checking set to: ")),
              (QStringList{QStringLiteral("Automatic update checking set to: false"),
                           QStringLiteral("Automatic update checking set to: true")}));

    // With a second copy open (the Settings tab beside the sheet), one toggle is still one line,
    // and the copy shows the new value.
    UpdatesSection other(*f.settings, updater);
    capture.clear();
    section.automaticSwitch()->click();
    EXPECT_EQ(capture.lines().filter(QStringLiteral("Automatic update checking set to: ")),
              QStringList{QStringLiteral("Automatic update checking set to: false")});
    EXPECT_FALSE(other.automaticSwitch()->isChecked());
    EXPECT_FALSE(updater.automaticFlags.last());

    f.settings->setUpdateChannel(QStringLiteral("nightly"));
    EXPECT_EQ(section.channelLabel()->text(), QStringLiteral("Stable"));
    EXPECT_TRUE(section.badge()->isHidden());
    updater.setUpdateAvailable(true);
    EXPECT_FALSE(section.badge()->isHidden());
}

TEST(UpdatesSectionTest, CheckButtonFollowsTheCheckingState) {
    test::SettingsFixture f;
    test::FakeUpdater updater;
    UpdatesSection section(*f.settings, updater);
    EXPECT_EQ(section.checkButton()->text(), QStringLiteral("Check for Updates"));
    section.checkButton()->click();
    EXPECT_EQ(updater.checks, 1);
    EXPECT_EQ(section.checkButton()->text(), QStringLiteral("Checking..."));
    EXPECT_FALSE(section.checkButton()->isEnabled());
    updater.setIsCheckingForUpdates(false);
    EXPECT_TRUE(section.checkButton()->isEnabled());

    updater.available = false;
    LogCapture capture;
    section.checkButton()->click();
    EXPECT_EQ(updater.checks, 1);
    EXPECT_TRUE(section.checkButton()->isEnabled());
    EXPECT_EQ(section.checkButton()->text(), QStringLiteral("Check for Updates"));
    EXPECT_FALSE(capture.lines().isEmpty());
    section.automaticSwitch()->click(); // stored, but no updater to tell
    EXPECT_FALSE(f.settings->updateVelmoraAutomatically());
    EXPECT_TRUE(updater.automaticFlags.isEmpty());
}

// Renders the sheet and each of its sections in the light and the dark look to PNG files (into
// VELMORA_SCREENSHOT_DIR when set) and checks that each card is readable in both: drawn on the
// look's own background, its title clearly apart from it.
TEST(SettingsScreenshots, EverySectionIsReadableInBothLooks) {
    test::SettingsFixture f;
    test::FakeUpdater updater;
    updater.version = updater.build = QStringLiteral("Unknown");
    updater.setUpdateAvailable(true);
    QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = f.home.file(QStringLiteral("shots"));
    QDir().mkpath(dir);
    f.settings->setPreferredCodeEditor(QStringLiteral("Custom")); // shows the path field and Browse
    for (const auto& [look, name] : {std::pair{ui::Appearance::Light, QStringLiteral("light")},
                                     std::pair{ui::Appearance::Dark, QStringLiteral("dark")}}) {
        ui::applyAppearance(*qApp, look);
        const bool dark = look == ui::Appearance::Dark;
        SettingsSheet sheet(SettingsServices{*f.settings, f.notifications, &updater, {}});
        sheet.resize(700, 3000); // every card on screen at once
        sheet.show();
        QCoreApplication::processEvents(); // let the layouts settle as the event loop would
        ASSERT_TRUE(sheet.grab().save(dir + QStringLiteral("/sheet-") + name + QStringLiteral(".png")));
        for (SettingsSection* section : sheet.page()->sections()) {
            const QImage shot = section->grab().toImage();
            const QString title = section->title();
            EXPECT_EQ(shot.pixelColor(shot.width() / 2, 3).lightness() < 128, dark) << title.toStdString();
            // The title's ink against the card: the most distant lightness within the title row.
            int far = 0;
            const int background = shot.pixelColor(shot.width() - 20, 20).lightness();
            for (int x = 40; x < 200; ++x)
                for (int y = 12; y < 36; ++y)
                    far = std::max(far, std::abs(shot.pixelColor(x, y).lightness() - background));
            EXPECT_GT(far, 120) << title.toStdString() << " in " << name.toStdString();
            const QString file = QString(title).replace(QLatin1Char(' '), QLatin1Char('-')) + u'-' + name;
            ASSERT_TRUE(shot.save(dir + QLatin1Char('/') + file + QStringLiteral(".png")));
        }
    }
    ui::applyAppearance(*qApp, ui::Appearance::Light);
}
