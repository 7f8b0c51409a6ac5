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

struct SheetFixture : test::SettingsFixture {
    test::FakeUpdater updater;
    std::unique_ptr<SettingsPage> page;

    SheetFixture() { openPage(); }
    void openPage() {
        page =
            std::make_unique<SettingsPage>(SettingsServices{*settings, notifications, &updater, {}});
        page->resize(680, 900);
    }
    // A restart: new settings objects over the same file, and a new page.
    void restart() {
        page.reset();
        reopen();
        openPage();
    }
};

void triggerMenuItem(QPushButton* button, const QString& text) {
    for (QAction* action : button->menu()->actions())
        if (action->text() == text)
            return action->trigger();
    FAIL() << "no menu item " << text.toStdString();
}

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
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Appearance"), QStringLiteral("Development Tools"),
                                   QStringLiteral("Installation Paths"), QStringLiteral("Site Management"),
                                   QStringLiteral("Default Packages"), QStringLiteral("Application Behavior"),
                                   QStringLiteral("Updates"), QStringLiteral("Reset")}));
    EXPECT_GE(f.page->minimumWidth(), 600);
    EXPECT_GE(f.page->minimumHeight(), 500);
    for (QAbstractButton* b : f.page->findChildren<QAbstractButton*>())
        EXPECT_FALSE(b->accessibleName().isEmpty()) << b->text().toStdString();
    for (QLineEdit* e : f.page->findChildren<QLineEdit*>())
        EXPECT_FALSE(e->accessibleName().isEmpty());
}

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
    f.page->installPathField()->clear();
    QTest::keyClicks(f.page->installPathField(), QStringLiteral("~/runtimes"));
    ui::FileDialog::setNextFileName(f.home.file(QStringLiteral("Sites")));
    buttonNamed(f.page->directoryList(), QStringLiteral("Add Directory"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return f.page->directoryList()->directories().size() == 2; }));
    QTest::keyClicks(f.page->gemList()->addField(), QStringLiteral("  sidekiq "));
    QTest::keyClick(f.page->gemList()->addField(), Qt::Key_Return);
    f.page->nodePackageList()->removePackage(0);
    f.page->launchAtLoginSwitch()->click();
    f.page->updates()->automaticSwitch()->click();
    f.page->updates()->channelPicker()->button(QStringLiteral("beta"))->click();
    f.page->updates()->rubyInstallSwitch()->click();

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
    EXPECT_EQ(f.page->terminalPicker()->validationStatus(), ApplicationPicker::ValidationStatus::Invalid);
    EXPECT_EQ(f.page->installPathField()->text(), QStringLiteral("~/runtimes"));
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
    EXPECT_EQ(f.page->gemList()->packages().size(), 3);

    f.defaults->set(QStringLiteral("onboardingCompleted"), true);
    buttonNamed(f.page.get(), QStringLiteral("Reset Onboarding"))->click();
    EXPECT_FALSE(f.defaults->contains(QStringLiteral("onboardingCompleted")));
}

TEST(SettingsSheetTest, InstallPathBrowseAndLiveMark) {
    SheetFixture f;
    QPushButton* browse = buttonNamed(f.page.get(), QStringLiteral("Browse for the installation path"));
    ui::FileDialog::setNextFileName(f.home.file(QStringLiteral("Code/ruby")));
    browse->click();
    EXPECT_EQ(ui::FileDialog::lastCaption(), QStringLiteral("Choose Installation Folder"));
    ASSERT_TRUE(test::waitUntil([&] { return f.settings->velmoraInstallPath() == QStringLiteral("~/Code/ruby"); }));
    ui::FileDialog::setNextFileName(QStringLiteral("/opt/ruby"));
    browse->click();
    ASSERT_TRUE(test::waitUntil([&] { return f.settings->velmoraInstallPath() == QStringLiteral("/opt/ruby"); }));
    ui::FileDialog::setNextFileName({}); // cancelled
    browse->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.settings->velmoraInstallPath(), QStringLiteral("/opt/ruby"));

    test::writeFile(f.home.file(QStringLiteral("plain")), "x");
    f.page->installPathField()->clear();
    QTest::keyClicks(f.page->installPathField(), QStringLiteral("~/plain/x"));
    EXPECT_FALSE(f.page->installPathMark()->property("valid").toBool());
    QTest::keyClicks(f.page->installPathField(), QStringLiteral("/y"));
    QTest::keyClick(f.page->installPathField(), Qt::Key_Backspace);
    f.page->installPathField()->clear();
    QTest::keyClicks(f.page->installPathField(), QStringLiteral("~/new/deeper/root"));
    EXPECT_TRUE(f.page->installPathMark()->property("valid").toBool());
    EXPECT_FALSE(QFileInfo::exists(f.home.file(QStringLiteral("new")))); // typing creates nothing
}
