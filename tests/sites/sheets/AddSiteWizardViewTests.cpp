/*
 * Drives the Add Site wizard through its real widgets, from the template cards to the stored site,
 * and checks what a user would see on the way. The fixture builds a test world, replaces two
 * service hooks with recorders and shows a wizard; the tests then click, type and pick, and
 * compare the widgets, the wizard's model and the site manager. The wizard deletes itself after
 * success or cancel, so the tests wait for its QPointer to become null. The last test covers the
 * command output view without a wizard.
 */
#include "AddSiteTestSupport.h"

#include "ui/Dialogs.h"
#include "ui/Theme.h"
#include "sites/sheets/AddSiteCards.h"
#include "sites/sheets/AddSiteCommandOutput.h"
#include "sites/sheets/AddSiteSteps.h"
#include "sites/sheets/AddSiteWizard.h"
#include "sites/sheets/SheetWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace velmora;
using namespace velmora::sites::sheets;

namespace {

class WizardViewTest : public ::testing::Test {
protected:
    WizardViewTest() {
        ui::applyAppearance(*qApp, ui::Appearance::Light); // the application's look, for the screenshots
        // The hook keeps the callback instead of opening anything, so a test can report the
        // created project at the moment it chooses.
        services.openNewRailsProject = [this](QWidget*, std::function<void(const QString&)> done) {
            projectCreated = std::move(done);
        };
        services.openClone = [this](QWidget*) { ++cloneOpened; };
        wizard = new AddSiteWizard(services);
        wizard->show();
    }
    ~WizardViewTest() override {
        // The QPointer is null once the wizard has deleted itself, and deleting null does nothing.
        delete wizard.data();
        // Queued names are static state; one left over would reach the folder dialog of the next
        // test.
        ui::FileDialog::clearNextFileNames();
    }
    // Without VELMORA_SCREENSHOT_DIR this only settles the layout. With it, the name 4-output
    // gives the file add-site-4-output.png in that directory.
    void shoot(QWidget* widget, const QString& name) {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(); // let pending layout changes land
        if (const QByteArray dir = qgetenv("VELMORA_SCREENSHOT_DIR"); !dir.isEmpty())
            widget->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/add-site-") + name +
                                QStringLiteral(".png"));
    }
    // ASSERT macros return from this helper alone: a failed check skips the click and fails the
    // test, but the test body carries on with its next line.
    void click(QAbstractButton* button) {
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->accessibleName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so the
    // signal is sent by hand. A text that is not listed gives index -1 and returns before the
    // picker is touched.
    void choose(QComboBox* picker, const QString& text) {
        const int index = picker->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
    // The name is queued before the click because the click opens the dialog that takes it. The
    // wait allows for the path reaching the model after the click has returned.
    void pickFolder(const QString& path) {
        ui::FileDialog::setNextFileName(path);
        click(wizard->configurationStep()->folderButton());
        ASSERT_TRUE(test::waitUntil([&] { return wizard->model().projectPath() == path; }));
    }
    QString title() const { return wizard->title()->text(); }

    // Declared before services, which is initialised from it, and therefore destroyed after it.
    test::WizardWorld world;
    AddSiteServices services{world.services()};
    std::function<void(const QString&)> projectCreated;
    int cloneOpened = 0;
    QPointer<AddSiteWizard> wizard;
};

} // namespace

TEST_F(WizardViewTest, ExistingFolderBecomesASiteThroughTheWidgets) {
    EXPECT_EQ(title(), QStringLiteral("Choose a Template for Your New Site"));
    EXPECT_TRUE(wizard->templateStep()->card(SiteTemplate::NewRails)->isSelected());
    EXPECT_FALSE(wizard->previousButton()->isVisible());
    EXPECT_TRUE(wizard->nextButton()->isDefault());
    shoot(wizard, QStringLiteral("1-template"));

    click(wizard->templateStep()->card(SiteTemplate::LinkExisting));
    EXPECT_TRUE(wizard->templateStep()->card(SiteTemplate::LinkExisting)->isSelected());
    EXPECT_FALSE(wizard->templateStep()->card(SiteTemplate::NewRails)->isSelected());
    click(wizard->nextButton());
    ConfigurationStep* step = wizard->configurationStep();
    EXPECT_EQ(title(), QStringLiteral("Configure Your Site"));
    EXPECT_EQ(step->pathField()->text(), QStringLiteral("~/Velmora"));
    EXPECT_FALSE(step->createProjectButton()->isVisible());
    EXPECT_FALSE(step->cloneButton()->isVisible());
    EXPECT_FALSE(step->previewSection()->isVisible());
    EXPECT_TRUE(step->gitToggle()->isChecked());
    // No folder and no name have been given yet, so there is nothing to create.
    EXPECT_FALSE(wizard->createButton()->isEnabled());
    EXPECT_TRUE(wizard->createButton()->isDefault());

    const QString folder = world.projects() + QStringLiteral("/blog");
    // The version file must exist before the folder is picked, since picking is what preselects
    // Ruby 3.3.0 from it.
    test::writeFile(folder + QStringLiteral("/.ruby-version"), "3.3.0\n");
    pickFolder(folder);
    EXPECT_EQ(step->nameField()->text(), QStringLiteral("blog"));
    EXPECT_EQ(step->pathField()->text(), QStringLiteral("~/code/blog"));
    EXPECT_EQ(step->rubyPicker()->currentText(), QStringLiteral("Ruby 3.3.0"));
    // A choice made by hand replaces the detected version.
    choose(step->rubyPicker(), QStringLiteral("Ruby 3.2.2"));
    EXPECT_EQ(wizard->model().selectedRubyEnvironment(), world.otherRuby);
    // The field already holds the folder's name, so it is emptied first; otherwise the typed text
    // would be mixed with "blog".
    step->nameField()->clear();
    QTest::keyClicks(step->nameField(), QStringLiteral("Blog Site"));
    EXPECT_EQ(wizard->model().siteName(), QStringLiteral("Blog Site"));
    EXPECT_TRUE(wizard->createButton()->isEnabled());
    shoot(wizard, QStringLiteral("3-configuration-link"));

    click(wizard->createButton());
    ASSERT_TRUE(test::waitUntil([&] { return wizard.isNull(); }));
    ASSERT_EQ(world.siteManager->sites().size(), 1);
    // The domain follows the typed name and not the folder: "Blog Site" is lowered, its blank
    // becomes a hyphen, and .test is added.
    EXPECT_EQ(world.siteManager->sites().first()->domain(), QStringLiteral("blog-site.test"));
    EXPECT_EQ(world.storedSiteNames(), QStringList{QStringLiteral("Blog Site")});
}

// On a machine without a Ruby environment the configuration step says that a Ruby version is
// needed where the picker would be, and installs one; the new environment is then picked.
TEST_F(WizardViewTest, WithoutARubyTheStepSaysSoAndInstallsOne) {
    // The fixture's wizard was built while both environments existed and before the install hook
    // was set, so a new one is made from the changed state.
    delete wizard.data();
    world.context().remove(world.ruby);
    world.context().remove(world.otherRuby);
    ASSERT_TRUE(world.context().save().ok());
    int installs = 0;
    services.wizard.installDefaultRuby = [&] {
        ++installs;
        auto* fresh = new RuntimeEnvironment(QStringLiteral("Ruby 3.4.4"), RuntimeType::Ruby, QStringLiteral("3.4.4"));
        // The environment is inserted while still installing, which shows that the step accepts it
        // before the installation has ended.
        fresh->setInstallationStatus(InstallationStatus::Installing);
        world.context().insert(fresh);
    };
    wizard = new AddSiteWizard(services);
    wizard->show();
    click(wizard->templateStep()->card(SiteTemplate::LinkExisting));
    click(wizard->nextButton());
    ConfigurationStep* step = wizard->configurationStep();
    EXPECT_FALSE(step->rubySection()->isVisible());
    auto* hint = step->findChild<QWidget*>(QStringLiteral("rubyNeeded"));
    ASSERT_TRUE(hint && hint->isVisible());
    QPushButton* install = nullptr;
    for (auto* b : hint->findChildren<QPushButton*>())
        install = b;
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->accessibleName(), QStringLiteral("Install Ruby"));
    shoot(wizard, QStringLiteral("3-configuration-no-ruby"));
    click(install);
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(step->rubySection()->isVisible());
    EXPECT_FALSE(hint->isVisible());
    // findText gives -1 for a missing entry, and 0 would be the first one, so the new environment
    // must be listed behind at least one other.
    EXPECT_TRUE(step->rubyPicker()->findText(QStringLiteral("Ruby 3.4.4")) > 0);
}

TEST_F(WizardViewTest, NewRailsAppIsGeneratedWhileTheOutputIsShown) {
    click(wizard->nextButton());
    FrameworkStep* framework = wizard->frameworkStep();
    EXPECT_EQ(title(), QStringLiteral("Configure Rails Application"));
    EXPECT_TRUE(framework->typeCard(RailsConfiguration::Standard)->isSelected());
    EXPECT_TRUE(framework->presetRow(RailsPreset::TailwindImportmap)->isSelected());
    EXPECT_FALSE(framework->customSection()->isVisible());
    shoot(wizard, QStringLiteral("2-framework"));
    // An API application has no frontend to configure, so the whole section goes away until
    // Standard is chosen again.
    click(framework->typeCard(RailsConfiguration::Api));
    EXPECT_FALSE(framework->frontendSection()->isVisible());
    click(framework->typeCard(RailsConfiguration::Standard));
    // Custom starts from the preset selected before it, so Bootstrap and esbuild are expected in
    // its pickers.
    click(framework->presetRow(RailsPreset::BootstrapEsbuild));
    click(framework->presetRow(RailsPreset::Custom));
    ASSERT_TRUE(framework->customSection()->isVisible());
    EXPECT_EQ(framework->cssPicker()->currentText(), QStringLiteral("Bootstrap"));
    EXPECT_EQ(framework->jsPicker()->currentText(), QStringLiteral("esbuild"));
    choose(framework->cssPicker(), QStringLiteral("Sass"));
    shoot(wizard, QStringLiteral("2-framework-custom"));

    click(wizard->nextButton());
    ConfigurationStep* step = wizard->configurationStep();
    EXPECT_TRUE(step->createProjectButton()->isVisible());
    // With an empty name field the preview falls back to myapp.
    EXPECT_EQ(step->preview()->text(), QStringLiteral("rails new myapp --css=sass --javascript=esbuild"));
    // Git starts switched on, so this click turns it off and adds --skip-git to the command.
    click(step->gitToggle());
    QTest::keyClicks(step->nameField(), QStringLiteral("shop"));
    EXPECT_EQ(step->preview()->text(),
              QStringLiteral("rails new shop --css=sass --javascript=esbuild --skip-git"));
    pickFolder(world.projects());
    choose(step->rubyPicker(), QStringLiteral("Ruby 3.3.0"));
    shoot(wizard, QStringLiteral("3-configuration-rails"));

    // The hold file is in place before the run starts and goes away after the checks below, so the
    // running state can be inspected without a race.
    test::writeFile(world.rubyBin() + QStringLiteral("/hold"), "");
    click(wizard->createButton());
    EXPECT_EQ(wizard->createButton()->text(), QStringLiteral("Creating..."));
    EXPECT_FALSE(wizard->createButton()->isEnabled());
    click(wizard->showOutputButton());
    ASSERT_TRUE(wizard->outputView());
    // Just the opening line is there, as the held command has not added any output.
    EXPECT_EQ(wizard->outputView()->textArea()->toPlainText(),
              QStringLiteral("🚀 Starting Rails project creation...\n\n"));
    shoot(wizard->outputView(), QStringLiteral("4-output"));

    QFile::remove(world.rubyBin() + QStringLiteral("/hold"));
    ASSERT_TRUE(test::waitUntil([&] { return wizard.isNull(); }, std::chrono::seconds(20)));
    ASSERT_EQ(world.siteManager->sites().size(), 1);
    EXPECT_EQ(world.siteManager->sites().first()->projectPath(), world.projects() + QStringLiteral("/shop"));
    // The log puts each argument in its own brackets, which proves that the options were passed
    // separately and not as one string.
    EXPECT_TRUE(world.calls().contains(
        QStringLiteral("[new] [shop] [--css=sass] [--javascript=esbuild] [--skip-git]")));
}

TEST_F(WizardViewTest, SheetsHooksErrorsAndCancel) {
    click(wizard->nextButton());
    click(wizard->nextButton());
    ConfigurationStep* step = wizard->configurationStep();
    click(step->createProjectButton());
    ASSERT_TRUE(projectCreated);
    const QString made = world.projects() + QStringLiteral("/made");
    // The Procfile has to be there before the callback runs, because its type is detected from the
    // reported folder.
    test::writeFile(made + QStringLiteral("/Procfile"), "web: x\n");
    // The app would go into the chosen folder plus the site name: ~/code/made and "made" give
    // ~/code/made/made. This file makes that directory exist, which causes the error below.
    test::writeFile(made + QStringLiteral("/made/Gemfile"), "");
    projectCreated(made);
    EXPECT_EQ(step->pathField()->text(), QStringLiteral("~/code/made"));
    EXPECT_EQ(step->nameField()->text(), QStringLiteral("made"));
    EXPECT_EQ(wizard->model().detectedProcfileType(), ProcfileType::Procfile);

    // Without a Ruby environment the button stays off; with one the app's folder is already taken.
    EXPECT_FALSE(wizard->createButton()->isEnabled());
    choose(step->rubyPicker(), QStringLiteral("Ruby 3.3.0"));
    click(wizard->createButton());
    EXPECT_EQ(wizard->errorRow()->message(),
              QStringLiteral("A directory with this name already exists at the selected location"));
    EXPECT_EQ(wizard->createButton()->text(), QStringLiteral("Create Site"));
    EXPECT_TRUE(wizard->createButton()->isEnabled());
    EXPECT_FALSE(wizard->errorRow()->isHidden());
    shoot(wizard, QStringLiteral("3-configuration-error"));
    // Going back clears the error, so it does not follow the user to another step.
    click(wizard->previousButton());
    EXPECT_TRUE(wizard->errorRow()->isHidden());

    // The first step back led to the framework page, this one leads to the templates.
    click(wizard->previousButton());
    click(wizard->templateStep()->card(SiteTemplate::CloneGit));
    // A clone has no framework page, so one click on Next reaches the configuration.
    click(wizard->nextButton());
    click(step->cloneButton());
    EXPECT_EQ(cloneOpened, 1);

    wizard->reject(); // Cancel
    ASSERT_TRUE(test::waitUntil([&] { return wizard.isNull(); }));
    EXPECT_TRUE(world.siteManager->sites().isEmpty());
}

TEST(AddSiteCommandOutput, ShowsAPlaceholderUntilOutputArrivesAndFollowsTheEnd) {
    CommandOutputView view(QString{});
    view.show();
    EXPECT_EQ(view.textArea()->placeholderText(), QStringLiteral("Waiting for output..."));
    EXPECT_TRUE(view.textArea()->toPlainText().isEmpty());
    QString long_;
    // 200 lines overflow the view. With a short text the maximum would be 0 and the comparison of
    // value and maximum would hold without any scrolling.
    for (int i = 0; i < 200; ++i)
        long_ += QStringLiteral("line %1\n").arg(i);
    view.setOutput(long_);
    QScrollBar* bar = view.textArea()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}
