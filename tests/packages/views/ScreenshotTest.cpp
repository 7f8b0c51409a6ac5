/*
 * Renders the gems, environment and packages tabs to PNG files for a person to look at. It runs
 * only when an output folder is given, and builds the tabs through the registry and wiring instead
 * of making the views directly. One site serves all three tabs, with loopback metadata and a stub
 * bundle giving the same picture on each run. Every picture is taken after a wait for the state it
 * should show, and the later environment pictures depend on the edits made before them.
 */
#include "PackagesViewSupport.h"

#include "packages/views/PackagesWiring.h"
#include "packages/views/SiteEnvironmentView.h"
#include "packages/views/SiteGemsView.h"
#include "packages/views/SitePackagesView.h"
#include "sites/views/SiteTabHost.h"
#include "ui/Theme.h"

#include <QDialog>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::packages::views;
using velmora::test::waitUntil;
using namespace Qt::Literals::StringLiterals;

namespace {

// Saves the three tabs, built through the area's wiring, when VELMORA_SCREENSHOT_DIR is set.
class Screens : public test::PackagesViewFixture {
protected:
    void SetUp() override {
        folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        // Skipping in SetUp keeps the test body from running, so ordinary test runs write no
        // pictures.
        if (folder.isEmpty())
            GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
        // The appearance is fixed so that the pictures do not follow the desktop's setting.
        ui::applyAppearance(*qApp, ui::Appearance::Light);
    }
    void save(QWidget& widget, const QString& name) {
        // Pending layout and paint events are handled first, or the picture could show the widget
        // as it was before the last change. A failed assertion here leaves only this helper; the
        // test goes on to the next picture.
        QApplication::processEvents();
        ASSERT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    QString folder;
};

} // namespace

TEST_F(Screens, GemsEnvironmentAndPackagesTabs) {
    // Both fixtures go into the same folder, which gives one site gems, a .env and Node.js
    // packages together.
    test::copyFixture(QStringLiteral("packages/rails_site"), project());
    test::copyFixture(QStringLiteral("packages/node_site"), project());
    // All four locked gems get an answer, unlike in the gems tests, because the picture waits
    // until each has a summary.
    for (const char* gem : {"rack", "rake", "i18n", "concurrent-ruby"})
        server.route("GET", QStringLiteral("/api/v1/gems/%1.json").arg(QString::fromLatin1(gem)),
                     test::HttpResponse::json(QByteArray(R"({"info":"The )") + gem +
                                              R"( gem, as the service describes it in one paragraph.",
                         "homepage_uri":"https://example.org/)" + gem + R"(","source_code_uri":"https://github.com/example/)" +
                                              gem + R"("})"));
    // The wired tabs take the service's address from the settings, so it is set to the loopback
    // server before they are built.
    home.defaults().set(QStringLiteral("packages_rubyGemsURL"), server.url().toString());
    home.defaults().set(QStringLiteral("packages_gemMetadataPauseMs"), 0);
    addRuntime(RuntimeType::Ruby, QStringLiteral("3.3.0"));
    test::writeRecordingStub(rubyBin(QStringLiteral("3.3.0")), QStringLiteral("bundle"),
                             test::fixturePath(QStringLiteral("packages/outputs/bundle-outdated.txt")), 1);

    sites::views::SiteTabRegistry registry;
    // The last two callbacks do nothing, so no browser or editor can be started from here.
    wirePackagesArea(registry, {home.defaults(), home.file(QStringLiteral(".cache")), [this] { return home.path(); },
                                [](const QUrl&) {}, [](const QString&) {}});
    // Created without a parent, the tab belongs to this pointer. The cast gives the view behind
    // the plain widget, or null if the registry built something else.
    std::unique_ptr<QWidget> gemsTab(registry.create(SiteDetailTab::Gems, site, nullptr));
    auto* gems = qobject_cast<SiteGemsView*>(gemsTab.get());
    ASSERT_TRUE(gems);
    gems->resize(1100, 720);
    gems->show();
    ASSERT_TRUE(waitUntil([&] { return gems->state() == SiteGemsView::State::List; }));
    gems->checkOutdatedGems();
    ASSERT_TRUE(waitUntil([&] { return !gems->outdatedGems().isEmpty() && gems->metadataLoadingGems().isEmpty(); }));
    // An empty loading set alone could also mean that fetching has not begun, so the summaries
    // themselves are checked too.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(gems->gems().begin(), gems->gems().end(),
                           [](const packages::GemInfo& gem) { return gem.links.summary.has_value(); }) &&
               gems->metadataLoadingGems().isEmpty();
    }));
    // Row 2 is rack, a direct gem; its links are opened so that the picture shows them.
    gems->list()->setCurrentIndex(gems->model()->index(2));
    gems->model()->toggleLinks(gems->model()->index(2));
    save(*gems, QStringLiteral("gems-tab"));

    std::unique_ptr<QWidget> envTab(registry.create(SiteDetailTab::Environment, site, nullptr));
    auto* environment = qobject_cast<SiteEnvironmentView*>(envTab.get());
    ASSERT_TRUE(environment);
    environment->resize(1000, 560);
    environment->show();
    ASSERT_TRUE(waitUntil([&] { return environment->state() == SiteEnvironmentView::State::List; }));
    // Left unsaved so that the picture shows a pending change. The first save below is the one
    // that writes it.
    environment->addVariable(QStringLiteral("API_KEY"), QStringLiteral("s3cr3t"));
    save(*environment, QStringLiteral("environment-tab"));
    environment->showAddSheet();
    save(*environment->findChild<QDialog*>(), QStringLiteral("add-variable-sheet"));
    // Closing takes effect through the event loop, so the wait makes sure the sheet is gone before
    // the buttons are clicked.
    environment->findChild<QDialog*>()->reject();
    ASSERT_TRUE(waitUntil([&] { return !environment->addSheet(); }));

    // Saved twice with the mouse, the second time before the first save has finished.
    const auto saveAll = [&] {
        for (QPushButton* button : environment->findChildren<QPushButton*>())
            if (button->isVisible() && button->text().startsWith(u"Save All"))
                return button;
        // The cast gives both returns the same type, which the lambda needs to deduce its own.
        return static_cast<QPushButton*>(nullptr);
    };
    ASSERT_TRUE(saveAll());
    QTest::mouseClick(saveAll(), Qt::LeftButton);
    // Added right after the first click, before the event loop can deliver that save's result. The
    // second click therefore asks for a save while one is running, and the flag clears only when
    // both keys are written.
    environment->addVariable(QStringLiteral("SECOND_KEY"), QStringLiteral("2"));
    QTest::mouseClick(saveAll(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !environment->hasUnsavedChanges(); }));
    save(*environment, QStringLiteral("environment-saved-twice"));

    std::unique_ptr<QWidget> packagesTab(registry.create(SiteDetailTab::Packages, site, nullptr));
    auto* packages = qobject_cast<SitePackagesView*>(packagesTab.get());
    ASSERT_TRUE(packages);
    packages->resize(1000, 520);
    packages->show();
    ASSERT_TRUE(waitUntil([&] { return packages->state() == SitePackagesView::State::List; }));
    save(*packages, QStringLiteral("packages-tab"));

    // Lines that are no variables are named; a file that is not text offers the editor.
    const QList<std::tuple<QByteArray, SiteEnvironmentView::State, QString>> files{
        {"# shop\nnot a variable\nA=1\n=x\nB=\"open\n", SiteEnvironmentView::State::List, u"environment-kept-lines"_s},
        {"A=\xff\n", SiteEnvironmentView::State::Error, u"environment-unreadable"_s}};
    for (const auto& [contents, state, name] : files) {
        test::writeFile(project() + QStringLiteral("/.env"), contents);
        // A new tab is built for each file after it is written, so the contents are taken in by
        // the tab's first read.
        std::unique_ptr<QWidget> tab(registry.create(SiteDetailTab::Environment, site, nullptr));
        tab->resize(1000, 420);
        tab->show();
        auto* view = qobject_cast<SiteEnvironmentView*>(tab.get());
        // The init capture gives the lambda a variable of its own, as not every compiler accepts a
        // structured binding captured by name.
        ASSERT_TRUE(waitUntil([&, state = state] { return view->state() == state; }));
        save(*view, name);
    }
}
