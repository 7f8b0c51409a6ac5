/*
 * Tests the sheet that clones a repository and turns the clone into a stored site, first through
 * its model and then through its widgets. The fixture sets up a temporary home with a SQLite model
 * store, a clone manager that runs git and a site manager whose process controller does nothing.
 * Tests make a bare repository on disk, clone it by its file URL, wait for the clone manager to
 * become idle and then create the site. Several close the store and open it again, so that what
 * they read comes from the file and not from objects in memory.
 */
#include "ui/Theme.h"
#include "models/DomainAlias.h"
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/Organization.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "models/SiteProcessController.h"
#include "models/SiteRunner.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/Sqlite.h"
#include "serving/CaddyManager.h"
#include "serving/HostsFileManager.h"
#include "serving/SSLCertificateGenerator.h"
#include "serving/ServingTestSupport.h"
#include "sites/GitTestSupport.h"
#include "sites/git/GitCommandRunner.h"
#include "sites/lifecycle/SiteManager.h"
#include "sites/sheets/CloneRepositorySheet.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::sites;
using namespace velmora::sites::sheets;

namespace {

// Accepts every request without starting a process, so creating a site with auto start leaves
// nothing running behind the test.
class NoProcesses : public SiteProcessController {
public:
    Result<void, QString> startSite(const SiteSnapshot&) override { return {}; }
    Result<void, QString> startSite(const SiteSnapshot&, const ProjectProcess&) override { return {}; }
    void stopSite(const SiteSnapshot&) override {}
};

// The sheet as shown, and its whole scrolled content, when VELMORA_SCREENSHOT_DIR is set.
void saveScreenshot(QWidget& sheet, const QString& name) {
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Lay out what the last change showed or hid, and nothing else that is pending.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QString base = dir + QStringLiteral("/clone-sheet-") + name;
    sheet.grab().save(base + QStringLiteral(".png"));
    // Grabbing the inner widget gives its full height, including what the viewport cuts off.
    if (auto* scroll = sheet.findChild<QScrollArea*>())
        scroll->widget()->grab().save(base + QStringLiteral("-content.png"));
}

// A real store, a real clone manager over git, and a site manager that starts nothing.
class CloneSheetTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declarations, not of this list: home comes
    // first because paths is derived from it, and executor stands before certificates, which
    // receives it.
    CloneSheetTest()
        : paths(test::servingPaths(home))
        , privileged(test::sandboxedRunner(paths), home.executor())
        , hosts(paths.system.hostsFile, privileged)
        , certificates(paths, executor, privileged) {
        // The caddy manager has to exist first, as the site manager is given a reference to it.
        caddy = std::make_unique<serving::CaddyManager>(paths, serving::ServingSettings{}, executor, hosts);
        siteManager = std::make_unique<SiteManager>(*caddy, siteRunner, hosts, certificates);
        auto opened = ModelStore::open(storePath(), home.secureStore(), home.ports());
        // ASSERT macros contain a return statement that a constructor does not allow, so a failed
        // open is reported with EXPECT.
        EXPECT_TRUE(opened.ok());
        store = std::move(opened.value());
    }
    ~CloneSheetTest() override {
        // Left to the implicit order, the store would go first, since it is declared after both
        // managers. Resetting them here lets them go while the store is still open, with the site
        // manager ahead of the caddy manager it refers to.
        siteManager.reset();
        caddy.reset();
    }
    QString storePath() const { return home.file(QStringLiteral("store.sqlite")); }
    ModelContext& context() { return store->mainContext(); }
    // The folder callback records paths instead of opening them. It captures the fixture, so the
    // services must not outlive it.
    CloneSheetServices services() {
        return {context(), cloneManager, *siteManager, home.path(),
                [this](const QString& folder) { openedFolders << folder; }};
    }
    // A bare repository named `name`.git holding the given files.
    QString bareRepository(const QString& name, const QMap<QString, QByteArray>& files) {
        const QString work = home.file(QStringLiteral("work/") + name);
        test::makeRepository(work);
        for (auto it = files.begin(); it != files.end(); ++it)
            test::writeFile(work + QLatin1Char('/') + it.key(), it.value());
        // A bare clone holds committed content alone, so files that were merely written would be
        // missing from the repository the sheet clones.
        test::git(work, {QStringLiteral("add"), QStringLiteral("-A")});
        test::git(work, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                         QStringLiteral("files")});
        const QString bare = home.file(QStringLiteral("remotes/") + name + QStringLiteral(".git"));
        test::git(home.path(),
                  {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), work, bare});
        // A file URL lets git do a real clone without any network.
        return QUrl::fromLocalFile(bare).toString();
    }
    // Inserts the environment without saving. Tests keep the returned pointer to compare it with
    // the model's selection.
    RuntimeEnvironment* environment(const QString& name, RuntimeType type, const QString& version) {
        auto* e = new RuntimeEnvironment(name, type, version);
        context().insert(e);
        return e;
    }
    // Runs the first phase to its end and leaves the model ready for the site settings. Failed
    // checks return from this helper only, with the model's error message in the output.
    void cloneInto(CloneSheetModel& model, const QString& url) {
        model.setRepositoryURL(url);
        model.startClone();
        // This relies on startClone marking the manager as busy before it returns; otherwise the
        // wait would end at once and find no result.
        ASSERT_TRUE(test::waitUntil([&] { return !cloneManager.isCloning(); }));
        ASSERT_TRUE(model.cloneResult().has_value()) << model.errorMessage().toStdString();
    }

    // The declaration order matters: each member may use the ones above it, and destruction runs
    // the other way round.
    test::TempHome home;
    serving::ServingPaths paths;
    PrivilegedRunner privileged;
    serving::HostsFileManager hosts;
    ProcessCommandExecutor executor;
    serving::SSLCertificateGenerator certificates;
    NoProcesses controller;
    SiteRunner siteRunner{controller};
    std::unique_ptr<serving::CaddyManager> caddy;
    std::unique_ptr<SiteManager> siteManager;
    std::unique_ptr<ModelStore> store;
    GitCommandRunner gitRunner{executor};
    GitCloneManager cloneManager{gitRunner, HomePaths(home.path()),
                                 QStringLiteral("https://code.example.test/")};
    QStringList openedFolders;
};

} // namespace

TEST(CloneSheetAddress, OnlyRepositoryLikeClipboardTextsArePrefilled) {
    struct Case {
        const char* text;
        bool prefilled;
    };
    // Blanks around the text are accepted, blanks inside "a b/c" are not. The short form takes
    // exactly one slash, so "a/b/c" fails. A leading dash is refused even where the rest fits, as
    // in "-c/x" or the text ending in .git, because git could read it as an option.
    const Case cases[] = {
        {"acme/shop", true},
        {" acme/shop \n", true},
        {"https://code.example.test/a/b.git", true},
        {"git@github.com:acme/shop.git", true},
        {"https://gitlab.com/acme", true},
        {"a/b/c", false},
        {"a b/c", false},
        {"word", false},
        {"-c/x", false},
        {"--upload-pack=touch /tmp/x.git", false},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed text names the row
    // that failed.
    for (const Case& c : cases)
        EXPECT_EQ(CloneSheetModel::looksLikeGitURL(QString::fromUtf8(c.text)), c.prefilled) << c.text;
}

TEST_F(CloneSheetTest, ClipboardAndAddressField) {
    CloneSheetModel model(services());
    EXPECT_FALSE(model.canStartClone());
    // Neither an unsuitable text nor a missing clipboard text changes the empty field.
    model.prefill(QStringLiteral("word"));
    model.prefill(std::nullopt);
    EXPECT_EQ(model.repositoryURL(), QString());
    model.prefill(QStringLiteral(" acme/shop "));
    EXPECT_EQ(model.repositoryURL(), QStringLiteral(" acme/shop "));
    // The folder name is cut from the text as it stands, so the blank after "shop" is kept in the
    // destination.
    EXPECT_EQ(model.defaultDestination(), home.path() + QStringLiteral("/Projects/shop "));

    // Blanks enable the button; the clone manager refuses them with the text as typed.
    model.setRepositoryURL(QStringLiteral("   "));
    EXPECT_TRUE(model.canStartClone());
    model.startClone();
    ASSERT_TRUE(test::waitUntil([&] { return !model.errorMessage().isEmpty(); }));
    // Four blanks follow the colon: one belongs to the message and three are the typed address.
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Invalid repository URL:    "));
    EXPECT_FALSE(model.cloneResult());
}

TEST_F(CloneSheetTest, CloneFailuresKeepTheFirstPhase) {
    const QString url = bareRepository(QStringLiteral("shop"), {{QStringLiteral("index.html"), "hi"}});
    CloneSheetModel model(services());
    model.setRepositoryURL(url);
    model.setUseCustomDestination(true);
    // The home directory already exists, so the clone is refused because of its destination.
    model.setCustomDestination(home.path());
    model.startClone();
    ASSERT_TRUE(test::waitUntil([&] { return !model.errorMessage().isEmpty(); }));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Destination already exists: ") + home.path());

    // The destination is now free, which leaves the address as the one reason to fail.
    model.setCustomDestination(home.file(QStringLiteral("elsewhere/shop")));
    model.setRepositoryURL(url + QStringLiteral("-missing"));
    model.startClone();
    // Starting again clears the old message at once. Without that, the wait below would be
    // satisfied by the error of the first attempt.
    EXPECT_EQ(model.errorMessage(), QString());
    ASSERT_TRUE(test::waitUntil([&] { return !model.errorMessage().isEmpty(); }));
    // The rest of the message varies with git, so the prefix alone is compared.
    EXPECT_TRUE(model.errorMessage().startsWith(QStringLiteral("Failed to clone repository: ")));
    EXPECT_FALSE(model.cloneResult());
    // The address stays in place after a failure, so the user can correct it and try again.
    EXPECT_EQ(model.repositoryURL(), url + QStringLiteral("-missing"));
}

TEST_F(CloneSheetTest, AClonedRailsProjectBecomesAStoredSite) {
    // Two Ruby versions are offered, so selecting 3.3.0 must come from the .ruby-version file and
    // not from taking the first one.
    environment(QStringLiteral("ruby-3.2.0"), RuntimeType::Ruby, QStringLiteral("3.2.0"));
    RuntimeEnvironment* ruby =
        environment(QStringLiteral("ruby-3.3.0"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    RuntimeEnvironment* node =
        environment(QStringLiteral("node-20"), RuntimeType::NodeJs, QStringLiteral("20.1.0"));
    auto* team = new Organization(QStringLiteral("Team"), QStringLiteral("#34C759"));
    context().insert(team);
    ASSERT_TRUE(context().save().ok());
    const QString url =
        bareRepository(QStringLiteral("my-app"), {{QStringLiteral("Gemfile"), "source 'x'\n"},
                                                  {QStringLiteral(".ruby-version"), "3.3.0\n"},
                                                  {QStringLiteral("package.json"), "{}"},
                                                  {QStringLiteral("Procfile.dev"), "web: bin/rails s\n"}});

    CloneSheetModel model(services());
    cloneInto(model, url);
    const QString folder = home.path() + QStringLiteral("/Projects/my-app");
    EXPECT_EQ(model.cloneResult()->projectPath, folder);
    // The site name is made from the repository name, my-app to "My App", and the domain from that
    // name, back to my-app.test.
    EXPECT_EQ(model.siteName(), QStringLiteral("My App"));
    EXPECT_EQ(model.generatedDomain(), QStringLiteral("my-app.test"));
    EXPECT_EQ(model.selectedRubyEnvironment(), ruby);
    EXPECT_EQ(model.selectedNodeEnvironment(), node);
    model.openInFinder();
    EXPECT_EQ(openedFolders, QStringList{folder});

    model.setSelectedOrganization(team);
    // The id is copied now because team belongs to the store that is closed further down.
    const QString teamId = team->uuidString();
    model.setAutoStart(true);
    QSignalSpy finished(&model, &CloneSheetModel::finished);
    ASSERT_TRUE(model.canCreateSite());
    model.createSite();
    // finished has been emitted by the time createSite returns, so no waiting is needed.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(siteManager->sites().size(), 1);

    // Closing the store and opening the same file proves that the site was saved and does not
    // merely live in the context.
    store.reset();
    auto reopened = ModelStore::open(storePath(), home.secureStore(), home.ports());
    ASSERT_TRUE(reopened.ok());
    const auto sites = reopened.value()->mainContext().fetch<ProjectSite>();
    ASSERT_EQ(sites.size(), 1);
    const ProjectSite& site = *sites.first();
    EXPECT_EQ(site.name(), QStringLiteral("My App"));
    EXPECT_EQ(site.domain(), QStringLiteral("my-app.test"));
    EXPECT_EQ(site.projectPath(), folder);
    EXPECT_TRUE(site.autoStart());
    EXPECT_FALSE(site.hasSSL());
    EXPECT_EQ(site.organizationId(), teamId);
    // One Ruby and one Node environment: package.json in the clone is what calls for the second.
    EXPECT_EQ(site.environments().size(), 2);
    // A Gemfile next to a package.json makes the project a mixed one.
    EXPECT_EQ(site.projectType(), ProjectType::Mixed);
}

TEST_F(CloneSheetTest, SiteSettingsAreCheckedBeforeAnythingIsStored) {
    // This site takes both the name "Blog" and the domain blog.test before the checks start.
    context().insert(new ProjectSite(QStringLiteral("Blog"), home.path(), QStringLiteral("blog.test")));
    ASSERT_TRUE(context().save().ok());
    CloneSheetModel model(services());
    cloneInto(model, bareRepository(QStringLiteral("rails-app"), {{QStringLiteral("Gemfile"), "x"}}));
    // Ruby is needed and none is installed.
    EXPECT_FALSE(model.selectedRubyEnvironment());
    EXPECT_FALSE(model.canCreateSite());
    RuntimeEnvironment* ruby =
        environment(QStringLiteral("ruby"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    // The clone finished before this environment existed, so it is selected by hand.
    model.setSelectedRubyEnvironment(ruby);
    EXPECT_TRUE(model.canCreateSite());

    model.setSiteName(QStringLiteral(" \t"));
    EXPECT_FALSE(model.canCreateSite());
    EXPECT_EQ(model.generatedDomain(), QStringLiteral("mysite.test"));
    // createSite does its own checks and does not rely on the caller having asked canCreateSite,
    // so it reports the missing name here.
    model.createSite();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Site name is required"));
    model.setSiteName(QString());
    EXPECT_EQ(model.generatedDomain(), QStringLiteral("mysite.test"));

    // Everything between the words shrinks to one hyphen and the final mark is dropped: "Blog &
    // Shop!" gives blog-shop.
    model.setSiteName(QStringLiteral("Blog & Shop!"));
    EXPECT_EQ(model.generatedDomain(), QStringLiteral("blog-shop.test"));
    // The mysite fallback covers blank names only. A name of nothing but marks gives an empty
    // domain and is refused.
    model.setSiteName(QStringLiteral("!!!"));
    EXPECT_EQ(model.generatedDomain(), QString());
    model.createSite();
    EXPECT_TRUE(model.errorMessage().startsWith(QStringLiteral("“!!!” has no letters or digits")));

    model.setSiteName(QStringLiteral("Blog"));
    model.createSite();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("A site with this name already exists"));

    // Names are compared with case, so "blog" passes beside "Blog". The custom domain keeps it
    // away from blog.test.
    model.setSiteName(QStringLiteral("blog"));
    model.setUseCustomDomain(true);
    model.setCustomDomain(QStringLiteral("  "));
    EXPECT_FALSE(model.canCreateSite());
    model.setCustomDomain(QStringLiteral(" bad_domain!.test "));
    model.createSite();
    // The expected error comes from the address without its outer blanks, which shows that it is
    // trimmed before validation.
    EXPECT_EQ(model.errorMessage(), DomainAlias::validate(QStringLiteral("bad_domain!.test")).error);
    EXPECT_EQ(context().fetch<ProjectSite>().size(), 1);

    // Another domain than .test gets SSL at once and no certificate.
    model.setCustomDomain(QStringLiteral(" Blog.Local "));
    model.setEnableSSL(true);
    model.createSite();
    EXPECT_EQ(model.errorMessage(), QString());
    const auto created =
        context().fetch<ProjectSite>({[](const ProjectSite& s) { return s.name() == u"blog"; }, {}});
    ASSERT_EQ(created.size(), 1);
    // The outer blanks are removed and the capitals are kept as typed.
    EXPECT_EQ(created.first()->domain(), QStringLiteral("Blog.Local"));
    EXPECT_TRUE(created.first()->hasSSL());
    // No pending changes means that createSite has saved the SSL setting as well.
    EXPECT_FALSE(created.first()->hasChanges());
}

TEST_F(CloneSheetTest, AFailedSaveLeavesNoSiteBehind) {
    CloneSheetModel model(services());
    // A plain index.html needs no environment, so creation gets as far as the save.
    cloneInto(model, bareRepository(QStringLiteral("static"), {{QStringLiteral("index.html"), "hi"}}));
    // A second connection to the same file adds a trigger that aborts every insert into
    // project_sites, which makes the save fail inside SQLite.
    auto raw = SqliteDatabase::open(storePath());
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE(raw.value()
                    .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON project_sites "
                                         "BEGIN SELECT RAISE(ABORT, 'injected fault'); END"))
                    .ok());
    QSignalSpy finished(&model, &CloneSheetModel::finished);
    model.createSite();
    EXPECT_TRUE(model.errorMessage().startsWith(QStringLiteral("Failed to create site: ")));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(context().fetch<ProjectSite>().isEmpty());
    EXPECT_TRUE(siteManager->sites().isEmpty());
    // Nothing of the refused site is left to be written by a later save.
    ASSERT_TRUE(raw.value().exec(QStringLiteral("DROP TRIGGER refuse")).ok());
    ASSERT_TRUE(context().save().ok());
    store.reset();
    auto reopened = ModelStore::open(storePath(), home.secureStore(), home.ports());
    ASSERT_TRUE(reopened.ok());
    EXPECT_TRUE(reopened.value()->mainContext().fetch<ProjectSite>().isEmpty());
}

TEST_F(CloneSheetTest, TheSheetClonesAndCreatesThroughItsWidgets) {
    const QString url = bareRepository(QStringLiteral("node-shop"), {{QStringLiteral("package.json"), "{}"},
                                                                     {QStringLiteral("Gemfile"), "x"},
                                                                     {QStringLiteral("Procfile"), "web: x"}});
    environment(QStringLiteral("ruby-3.3.0"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    context().insert(new Organization(QStringLiteral("Team"), QStringLiteral("#AF52DE")));
    ui::applyAppearance(*qApp, ui::Appearance::Light);
    QWidget presenter;
    presenter.resize(900, 800);
    presenter.show();
    // The sheet deletes itself when it is done, which the QPointer shows by becoming null.
    QPointer<CloneRepositorySheet> sheet = openCloneSheet(&presenter, services());
    QLineEdit* field = nullptr;
    QPushButton* main = nullptr;
    // The button is looked up once by its accessible name. The same pointer then serves all
    // phases, while its text goes from Clone Repository to Cloning... and Create Site.
    for (auto* b : sheet->findChildren<QPushButton*>())
        if (b->accessibleName() == QStringLiteral("Clone Repository"))
            main = b;
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->isEnabled());
    saveScreenshot(*sheet, QStringLiteral("1-empty"));
    for (auto* edit : sheet->findChildren<QLineEdit*>())
        if (edit->accessibleName() == QStringLiteral("Repository URL"))
            field = edit;
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("nope"));
    QTest::mouseClick(main, Qt::LeftButton);
    // The text returns to Clone Repository once the attempt has failed, so the error can be read
    // after this wait.
    ASSERT_TRUE(test::waitUntil([&] { return main->text() == QStringLiteral("Clone Repository"); }));
    EXPECT_EQ(sheet->model().errorMessage(), QStringLiteral("Invalid repository URL: nope"));
    saveScreenshot(*sheet, QStringLiteral("2-error"));
    field->clear();
    QTest::keyClicks(field, url);
    EXPECT_TRUE(main->isEnabled());
    QTest::mouseClick(main, Qt::LeftButton);
    // The clone runs in the background, so the busy text is visible straight after the click.
    EXPECT_EQ(main->text(), QStringLiteral("Cloning..."));
    saveScreenshot(*sheet, QStringLiteral("3-cloning"));
    ASSERT_TRUE(test::waitUntil([&] { return main->text() == QStringLiteral("Create Site"); }));
    saveScreenshot(*sheet, QStringLiteral("4-cloned"));
    EXPECT_TRUE(main->isEnabled());
    QTest::mouseClick(main, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return sheet.isNull(); }));
    const auto sites = context().fetch<ProjectSite>();
    ASSERT_EQ(sites.size(), 1);
    EXPECT_EQ(sites.first()->name(), QStringLiteral("Node Shop"));
    // The project has both a package.json and a Gemfile, but only a Ruby environment exists, so
    // one is attached.
    EXPECT_EQ(sites.first()->environments().size(), 1);
}

TEST_F(CloneSheetTest, ASheetClosedWhileCloningIsLeftAlone) {
    const QString url = bareRepository(QStringLiteral("late"), {{QStringLiteral("Gemfile"), "x"}});
    QPointer<CloneRepositorySheet> sheet = openCloneSheet(nullptr, services());
    sheet->model().setRepositoryURL(url);
    sheet->model().startClone();
    // The sheet is closed before the clone can report back. The manager belongs to the fixture, so
    // it finishes the work without the sheet, and no site is created from it.
    sheet->reject();
    ASSERT_TRUE(test::waitUntil([&] { return sheet.isNull(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !cloneManager.isCloning(); }));
    EXPECT_EQ(cloneManager.cloneProgress(), QStringLiteral("Clone completed successfully!"));
    EXPECT_TRUE(context().fetch<ProjectSite>().isEmpty());
}

// Without a Ruby environment the cloned site's Ruby picker says that one is needed and installs
// one; the new environment is then the one to pick.
TEST_F(CloneSheetTest, WithoutARubyThePickerSaysSoAndInstallsOne) {
    const QString url = bareRepository(QStringLiteral("blog"), {{QStringLiteral("Gemfile"), "x"}});
    CloneSheetServices s = services();
    int installs = 0;
    s.installDefaultRuby = [&] {
        // The environment appears in the context right away with the status Installing, as if a
        // download had just begun.
        ++installs;
        environment(QStringLiteral("Ruby 3.4.4"), RuntimeType::Ruby, QStringLiteral("3.4.4"))
            ->setInstallationStatus(InstallationStatus::Installing);
    };
    QWidget presenter;
    presenter.resize(900, 800);
    presenter.show();
    QPointer<CloneRepositorySheet> sheet = openCloneSheet(&presenter, s);
    // The model is driven directly here, since typing and clicking are covered by the widget test.
    cloneInto(sheet->model(), url);
    // Lets the sheet show its second phase before the hint is looked for.
    QCoreApplication::processEvents();
    auto* hint = sheet->findChild<QWidget*>(QStringLiteral("rubyNeeded"));
    ASSERT_TRUE(hint && hint->isVisible());
    QPushButton* install = nullptr;
    for (auto* b : hint->findChildren<QPushButton*>())
        install = b;
    ASSERT_TRUE(install);
    saveScreenshot(*sheet, QStringLiteral("5-no-ruby"));
    QTest::mouseClick(install, Qt::LeftButton);
    EXPECT_EQ(installs, 1);
    // The hint disappears although the installation has not finished: an environment that is being
    // installed is enough.
    EXPECT_FALSE(hint->isVisible());
    // No site is created and the sheet is not cancelled, so it is deleted by hand while the
    // presenter and the counter used by the hook still exist.
    delete sheet.data();
}
