/*
 * Follows the wizard model from its default choices to a stored site, mostly by linking folders
 * that already exist. Choices, steps and folder detection change the model's state; createSite
 * then checks that state in a fixed order and either sets an error message or adds a site and
 * emits finished. Linking needs no background command, so results are checked right after the
 * call. What was stored is confirmed through the site manager, the context and a fresh store,
 * which together show whether a refused site left traces.
 */
#include "AddSiteTestSupport.h"

#include "platform/Sqlite.h"

#include <QSignalSpy>

using namespace velmora;
using namespace velmora::sites::sheets;

namespace {

class WizardModelTest : public ::testing::Test {
protected:
    // Makes a folder below the projects folder with the given files and returns its full path. The
    // files are what project detection looks at; without them, no version or Procfile is found.
    QString folder(const QString& name, const QList<QPair<QString, QByteArray>>& files = {}) {
        const QString path = world.projects() + u'/' + name;
        QDir().mkpath(path);
        for (const auto& [file, text] : files)
            test::writeFile(path + u'/' + file, text);
        return path;
    }
    // The wizard on its configuration step for an existing folder, filled in.
    void readyToLink(const QString& name, const QString& path) {
        // Linking skips the framework step, so a single goToNextStep reaches the configuration
        // step.
        model.chooseTemplate(SiteTemplate::LinkExisting);
        model.goToNextStep();
        model.setSiteName(name);
        model.handleProjectFolderSelection({path});
        // Set after the folder, since a matching .ruby-version in it would replace the pick.
        model.setSelectedRubyEnvironment(world.ruby);
    }

    test::WizardWorld world;
    // Declared after world so that it is destroyed before the services it uses.
    AddSiteWizardModel model{world.services()};
};

} // namespace

TEST_F(WizardModelTest, StartsOnTheTemplateStepWithTheDefaultChoices) {
    EXPECT_EQ(model.currentStep(), WizardStep::Template);
    EXPECT_EQ(model.stepTitle(), QStringLiteral("Choose a Template for Your New Site"));
    EXPECT_EQ(model.selectedTemplate(), SiteTemplate::NewRails);
    EXPECT_EQ(model.selectedRailsConfig(), RailsConfiguration::Standard);
    EXPECT_EQ(model.selectedPreset(), RailsPreset::TailwindImportmap);
    EXPECT_EQ(model.selectedCSSFramework(), CSSFramework::Tailwind);
    EXPECT_EQ(model.selectedJSFramework(), JSFramework::Importmap);
    EXPECT_TRUE(model.initializeGitRepository());
    EXPECT_FALSE(model.isLoading());
    // Name and Ruby environment are still missing, so the form cannot be sent.
    EXPECT_FALSE(model.canCreateSite());
    // With no folder chosen yet, a default location is shown, with the home folder shortened to ~.
    EXPECT_EQ(model.displayedProjectPath(), QStringLiteral("~/Velmora"));
}

TEST_F(WizardModelTest, StepsSkipTheFrameworkStepUnlessANewRailsAppIsMade) {
    struct Case {
        SiteTemplate chosen;
        QList<WizardStep> forward;
    };
    // The repeated Configuration entries check that going forward from the last step stays there.
    const Case cases[] = {
        {SiteTemplate::NewRails,
         {WizardStep::Framework, WizardStep::Configuration, WizardStep::Configuration}},
        {SiteTemplate::LinkExisting, {WizardStep::Configuration, WizardStep::Configuration}},
        {SiteTemplate::CloneGit, {WizardStep::Configuration}},
    };
    for (const Case& c : cases) {
        AddSiteWizardModel m(world.services());
        m.chooseTemplate(c.chosen);
        EXPECT_EQ(m.currentStep(), WizardStep::Template); // choosing a card never moves
        for (WizardStep expected : c.forward) {
            m.goToNextStep();
            EXPECT_EQ(m.currentStep(), expected);
        }
        m.goToPreviousStep();
        // Going back mirrors the way forward: a new Rails app returns to Framework, the other
        // templates go straight to Template.
        EXPECT_EQ(m.currentStep(),
                  c.chosen == SiteTemplate::NewRails ? WizardStep::Framework : WizardStep::Template);
        // For the other two templates this is a step back from the first step, which must have no
        // effect.
        m.goToPreviousStep();
        EXPECT_EQ(m.currentStep(), WizardStep::Template);
    }
}

TEST_F(WizardModelTest, FrameworkChoicesFollowTheirRules) {
    model.choosePreset(RailsPreset::BootstrapEsbuild);
    // Custom has no pair of its own, so the Bootstrap and esbuild picks of the preset before it
    // stay.
    model.choosePreset(RailsPreset::Custom);
    EXPECT_EQ(model.selectedCSSFramework(), CSSFramework::Bootstrap);
    EXPECT_EQ(model.selectedJSFramework(), JSFramework::Esbuild);
    model.setCSSFramework(CSSFramework::Sass);
    model.choosePreset(RailsPreset::BulmaRollup); // a preset overwrites the picks
    EXPECT_EQ(model.selectedCSSFramework(), CSSFramework::Bulma);
    EXPECT_EQ(model.selectedJSFramework(), JSFramework::Rollup);

    // Api resets the picks to no CSS and import maps but leaves the preset marked, so preset and
    // picks can differ from here on.
    model.chooseRailsConfiguration(RailsConfiguration::Api);
    EXPECT_EQ(model.selectedCSSFramework(), CSSFramework::None);
    EXPECT_EQ(model.selectedJSFramework(), JSFramework::Importmap);
    EXPECT_EQ(model.selectedPreset(), RailsPreset::BulmaRollup);
    // Leaving Api does not bring the earlier picks back; choosing the preset again does that
    // further down.
    model.chooseRailsConfiguration(RailsConfiguration::Standard);
    EXPECT_EQ(model.selectedCSSFramework(), CSSFramework::None);
    model.chooseRailsConfiguration(RailsConfiguration::Minimal);
    EXPECT_EQ(model.selectedJSFramework(), JSFramework::Importmap);
    model.choosePreset(RailsPreset::BulmaRollup); // pressing the marked row re-applies its pair
    EXPECT_EQ(model.selectedCSSFramework(), CSSFramework::Bulma);

    // Going back and forth keeps every choice and clears the banner.
    model.goToNextStep();
    model.goToNextStep();
    model.setSiteName(QStringLiteral("blog"));
    // No Ruby environment has been picked, so this is refused and leaves an error for the step
    // back to clear.
    model.createSite();
    EXPECT_FALSE(model.errorMessage().isEmpty());
    model.goToPreviousStep();
    EXPECT_TRUE(model.errorMessage().isEmpty());
    EXPECT_EQ(model.selectedRailsConfig(), RailsConfiguration::Minimal);
    EXPECT_EQ(model.siteName(), QStringLiteral("blog"));
    EXPECT_EQ(model.railsCommand(),
              QStringLiteral("rails new blog --minimal --css=bulma --javascript=rollup"));
    // The preview belongs to new Rails apps, so another template has no command to show.
    model.chooseTemplate(SiteTemplate::LinkExisting);
    EXPECT_EQ(model.railsCommand(), QString());
}

TEST_F(WizardModelTest, FolderChoiceFillsTheNameAndDetectsTheProject) {
    // Holds both Procfiles, and the .dev one has to win. The line break after 3.2.2 must not keep
    // it from matching Ruby B.
    const QString blog = folder(QStringLiteral("blog"), {{QStringLiteral("Procfile"), "web: x\n"},
                                                         {QStringLiteral("Procfile.dev"), "web: y\n"},
                                                         {QStringLiteral(".ruby-version"), "3.2.2\n"},
                                                         {QStringLiteral("package.json"), "{}"}});
    model.setSelectedRubyEnvironment(world.ruby);
    // The name is still empty, so the folder's own name is filled in.
    model.handleProjectFolderSelection({blog});
    EXPECT_EQ(model.siteName(), QStringLiteral("blog"));
    EXPECT_EQ(model.displayedProjectPath(), QStringLiteral("~/code/blog"));
    EXPECT_EQ(model.detectedProcfileType(), ProcfileType::ProcfileDev);
    EXPECT_EQ(model.selectedRubyEnvironment(), world.otherRuby); // a matching file wins over a pick
    EXPECT_EQ(model.selectedNodeEnvironment(), world.node);      // package.json: the first Node.js

    // Here .nvmrc and package.json compete. The exact version 18.19.0 leads to Node B, where
    // package.json alone would give the first Node.js.
    const QString shop = folder(QStringLiteral("shop"), {{QStringLiteral(".ruby-version"), "ruby-3.3.0"},
                                                         {QStringLiteral(".nvmrc"), "18.19.0\n"},
                                                         {QStringLiteral("package.json"), "{}"}});
    // Clears the Node.js found for blog, so the next value can only come from detecting shop.
    model.setSelectedNodeEnvironment(nullptr);
    model.handleProjectFolderSelection({shop});
    EXPECT_EQ(model.siteName(), QStringLiteral("blog")); // a typed name stays
    EXPECT_FALSE(model.detectedProcfileType());
    EXPECT_EQ(model.selectedRubyEnvironment(), world.otherRuby); // "ruby-3.3.0" matches nothing
    EXPECT_EQ(model.selectedNodeEnvironment(), world.otherNode); // .nvmrc matched first

    // An empty selection, as from a cancelled dialog, leaves the earlier folder in place.
    model.handleProjectFolderSelection({});
    EXPECT_EQ(model.projectPath(), shop);
    model.handleProjectFolderError(QStringLiteral("denied"));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Failed to select project folder: denied"));
}

TEST_F(WizardModelTest, CreateSiteChecksNameRubyAndDuplicates) {
    model.chooseTemplate(SiteTemplate::LinkExisting);
    model.goToNextStep();
    // Spaces and tabs alone count as no name, both for the button state and for createSite.
    model.setSiteName(QStringLiteral(" \t "));
    EXPECT_FALSE(model.canCreateSite());
    model.createSite();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Site name is required"));
    // With the name in place, the check moves on to Ruby. Only the first problem is reported, so
    // the order of these steps follows the order of the checks.
    model.setSiteName(QStringLiteral("Shop"));
    model.createSite();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Ruby environment selection is required"));

    // Inserted but not saved: the duplicate check already sees sites that are only in the context.
    auto* existing = new ProjectSite(QStringLiteral("Shop"), world.projects(), QStringLiteral("shop.test"));
    world.context().insert(existing);
    model.setSelectedRubyEnvironment(world.ruby);
    // The name is trimmed before it is compared, so "  Shop\t" is the same as "Shop".
    model.setSiteName(QStringLiteral("  Shop\t"));
    model.createSite();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("A site with this name already exists"));
    EXPECT_FALSE(model.isLoading());

    // Letter case makes another name, but the same domain: two sites on one address are refused,
    // a typed domain as much as one made from the name, and one of another site's aliases too.
    model.setSiteName(QStringLiteral("shop"));
    model.createSite();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("The domain “shop.test” is already used by the site “Shop”."));
    EXPECT_FALSE(model.isLoading());
    existing->addAlias(QStringLiteral("store.test"));
    // "Store.test" meets the alias "store.test" regardless of letter case, while the message shows
    // the domain as it was typed.
    model.setCustomDomain(QStringLiteral("Store.test"), true);
    model.createSite();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("The domain “Store.test” is already used by the site “Shop”."));
    // Switches back to the domain made from the name; with the new name below, neither check finds
    // a conflict and the missing folder is reported next.
    model.setCustomDomain(QString(), false);
    model.setSiteName(QStringLiteral("Shop Two"));
    EXPECT_FALSE(model.canCreateSite()); // no folder yet
    model.createSite();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Project path is required"));
    // Sets the path without looking at the disk. That is enough for canCreateSite, and createSite
    // is what finds the folder missing.
    model.handleProjectCreated(world.projects() + QStringLiteral("/missing"));
    EXPECT_TRUE(model.canCreateSite());
    model.createSite();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Project path does not exist"));
    EXPECT_FALSE(model.isLoading());
}

TEST_F(WizardModelTest, DomainsMadeFromNamesAreValidAndANameWithoutLettersIsRefused) {
    QSignalSpy finished(&model, &AddSiteWizardModel::finished);
    const QString path = folder(QStringLiteral("shop"), {{QStringLiteral("package.json"), "{}"}});
    // Nothing in "!!!" can become part of a domain, so the site is refused instead of getting an
    // empty host name.
    readyToLink(QStringLiteral("!!!"), path);
    model.createSite();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(
        model.errorMessage(),
        QStringLiteral("“!!!” has no letters or digits to make a domain from. Use a name with letters or "
                       "digits, or enter a domain."));
    EXPECT_TRUE(world.siteManager->sites().isEmpty());

    // The run " & " becomes one hyphen and the final "!" leaves nothing behind, which gives
    // blog-shop.test. The same model is used again, so a refusal must not block the next try.
    model.setSiteName(QStringLiteral("Blog & Shop!"));
    model.createSite();
    ASSERT_EQ(finished.count(), 1) << model.errorMessage().toStdString();
    ASSERT_EQ(world.siteManager->sites().size(), 1);
    EXPECT_EQ(world.siteManager->sites().value(0)->domain(), QStringLiteral("blog-shop.test"));
}

TEST_F(WizardModelTest, LinkedFolderBecomesAStoredSite) {
    QSignalSpy finished(&model, &AddSiteWizardModel::finished);
    const QString path = folder(QStringLiteral("blog"), {{QStringLiteral("package.json"), "{}"}});
    readyToLink(QStringLiteral(" My Blog"), path);
    model.createSite();
    // No wait is needed: linking an existing folder ends, and emits finished, before createSite
    // returns.
    ASSERT_EQ(finished.count(), 1) << model.errorMessage().toStdString();
    EXPECT_FALSE(model.isLoading());

    ProjectSite* site = world.siteManager->sites().value(0);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->name(), QStringLiteral("My Blog"));
    EXPECT_EQ(site->domain(), QStringLiteral("my-blog.test"));
    EXPECT_EQ(site->projectPath(), path);
    // Ruby is the explicit pick; Node A was added by folder detection because of package.json.
    EXPECT_EQ(site->environments(), (QList<RuntimeEnvironment*>{world.ruby, world.node}));
    EXPECT_FALSE(site->autoStart());
    EXPECT_FALSE(site->hasSSL());
    EXPECT_FALSE(site->organizationId());
    // No port was chosen in the wizard, so a value above 0 shows that one was assigned on the way.
    EXPECT_GT(site->httpPort(), 0);
    EXPECT_EQ(world.storedSiteNames(), QStringList{QStringLiteral("My Blog")});
}

TEST_F(WizardModelTest, FileInPlaceOfAFolderAndEveryOtherChoiceReachTheSite) {
    // Linking checks that the path exists, not that it is a folder. Nothing can be detected in a
    // file, so Ruby stays the only environment.
    test::writeFile(world.projects() + QStringLiteral("/notes.txt"), "x");
    auto* organization = new Organization(QStringLiteral("Acme"), QStringLiteral("#FF0000"));
    world.context().insert(organization);
    readyToLink(QStringLiteral("Notes"), world.projects() + QStringLiteral("/notes.txt"));
    model.setSelectedOrganization(organization);
    // Outer blanks are trimmed while the capitals stay, so the stored domain is "Notes.Acme.Dev".
    model.setCustomDomain(QStringLiteral(" Notes.Acme.Dev\t"), true);
    model.setAutoStart(true);
    model.setEnableSSL(true);
    model.createSite();
    ASSERT_TRUE(model.errorMessage().isEmpty()) << model.errorMessage().toStdString();
    ProjectSite* site = world.siteManager->sites().value(0);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->domain(), QStringLiteral("Notes.Acme.Dev"));
    EXPECT_TRUE(site->hasSSL()); // not a .test domain: no certificate, only the flag
    EXPECT_TRUE(site->autoStart());
    // The site keeps the organization's id as upper-case text without braces, so code comparing
    // ids has to use the same form.
    EXPECT_EQ(site->organizationId(), organization->id().toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(site->environments(), QList<RuntimeEnvironment*>{world.ruby});
    // No unsaved changes remain, so the choices above were part of what was saved.
    EXPECT_FALSE(site->hasChanges());
}

TEST_F(WizardModelTest, TypedDomainPassesTheDomainCheckFirst) {
    readyToLink(QStringLiteral("Bad"), folder(QStringLiteral("bad")));
    model.setCustomDomain(QStringLiteral("no spaces allowed.test"), true);
    model.createSite();
    EXPECT_FALSE(model.errorMessage().isEmpty());
    // Compares with the validator's own text, so the wording may change there without touching
    // this test.
    EXPECT_EQ(*DomainAlias::validate(QStringLiteral("no spaces allowed.test")).error, model.errorMessage());
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(world.siteManager->sites().isEmpty());
}

TEST_F(WizardModelTest, FailedSaveShowsTheErrorAndLeavesNothingBehind) {
    // A second connection to the same database file adds a trigger that aborts each insert into
    // project_sites. The wizard's checks all pass and the save itself fails.
    auto db = SqliteDatabase::open(world.home.paths().storePath());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db.value()
                    .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON project_sites "
                                         "BEGIN SELECT RAISE(ABORT, 'injected fault'); END"))
                    .ok());
    readyToLink(QStringLiteral("Blog"), folder(QStringLiteral("blog")));
    model.createSite();
    // Only the prefix is fixed, since the rest of the message comes from the failed save.
    EXPECT_TRUE(model.errorMessage().startsWith(QStringLiteral("Failed to create site: ")))
        << model.errorMessage().toStdString();
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(world.siteManager->sites().isEmpty());
    // The refused site must leave the context too, or the next save would try to write it again.
    EXPECT_TRUE(world.context().fetch<ProjectSite>().isEmpty());
    // A later save of anything else does not store the refused site behind the user's back.
    ASSERT_TRUE(db.value().exec(QStringLiteral("DROP TRIGGER refuse")).ok());
    // The trigger is gone, so a leftover site would now be stored without an error. The empty list
    // from a fresh store shows that there was none.
    EXPECT_TRUE(world.context().save().ok());
    EXPECT_TRUE(world.storedSiteNames().isEmpty());
}
