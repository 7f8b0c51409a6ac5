/*
 * Drives the git and script screens against real repositories and saves a PNG of each, asserting
 * only enough to know a screen has reached the state to be pictured. A test builds its repository
 * with git commands first, then opens the views, which load in the background, so a polling wait
 * comes before the pictures that depend on a load. Later pictures build on what earlier steps left
 * behind: staging, selection and the open tab carry over from one save to the next. Without an
 * output folder in the environment the tests are skipped.
 */
#include "GitViewSupport.h"

#include "git/views/CommitDetailView.h"
#include "git/views/FileDiffSheet.h"
#include "git/views/FileStatusDelegate.h"
#include "git/views/FileStatusModel.h"
#include "git/views/GitWiring.h"
#include "sites/views/SiteTabHost.h"
#include "git/views/RepositoryView.h"
#include "git/views/StatusView.h"
#include "models/ProjectSite.h"
#include "node/views/ScriptOutputSheet.h"
#include "node/views/SiteScriptsView.h"
#include "support/PictureReady.h"
#include "ui/Theme.h"

#include <QDir>
#include <QListView>
#include <QToolButton>

using namespace velmora;
using namespace velmora::git::views;
using velmora::test::waitUntil;

namespace {

class Screens : public test::GitViewFixture {
protected:
    // GTEST_SKIP returns from here and keeps the test body from running, so the appearance is
    // changed only when pictures will be taken. It is set on the whole application, and nothing in
    // this fixture sets it back.
    void SetUp() override {
        folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        if (folder.isEmpty())
            GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
        ui::applyAppearance(*qApp, ui::Appearance::Light);
    }
    // A failed ASSERT leaves only this helper: the test is marked as failed, but its body goes on
    // to the next picture. QPixmap::save does not create folders, so the output folder must exist
    // beforehand. The name comes without its extension: "scripts" becomes scripts.png in that
    // folder.
    void save(QWidget& widget, const QString& name) {
        ASSERT_TRUE(test::readyForPicture(widget));
        ASSERT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    QString folder;
};

} // namespace

TEST_F(Screens, RepositoryAndScriptsTabs) {
    test::makeRepository(repo());
    // One commit per file, from "app/model 1.rb" to "app/model 12.rb". The steps below edit, stage
    // and rename numbers 3, 4 and 5, so the loop must create at least those.
    for (int i = 1; i <= 12; ++i)
        test::commitFile(repo(), QStringLiteral("app/model %1.rb").arg(i),
                         QStringLiteral("Add model %1 with validations and a longer subject line that wraps").arg(i),
                         1765000000 + i * 3600);
    // Creates the branch without checking it out, so the Branches tab gets a second row while the
    // work goes on where it was.
    test::git(repo(), {QStringLiteral("branch"), QStringLiteral("feature/checkout-ü")});
    // Edited but not added, which puts it under the unstaged changes. The diff picture further
    // down looks it up there by this path.
    test::writeFile(file(QStringLiteral("app/model 3.rb")), "class Model3\n  validates :name\nend\n");
    test::writeFile(file(QStringLiteral("app/model 4.rb")), "changed and staged\n");
    test::git(repo(), {QStringLiteral("add"), QStringLiteral("--"), QStringLiteral("app/model 4.rb")});
    // git mv updates the index itself, so the rename is already staged without a separate add.
    test::git(repo(), {QStringLiteral("mv"), QStringLiteral("--"), QStringLiteral("app/model 5.rb"), QStringLiteral("app/modèle 5.rb")});
    test::writeFile(file(QStringLiteral("notes ö.md")), "untracked\n");
    // This file is never committed, so it also counts as untracked in the status picture. The
    // "hello" script writes one line to standard output and one to standard error, which gives the
    // output sheet both kinds to show.
    test::writeFile(file(QStringLiteral("package.json")),
                    R"({"name":"shop","scripts":{"dev":"vite","build":"vite build","test":"jest","lint":"eslint .","format":"prettier -w .","deploy":"kamal deploy","hello":"echo Hello from the shop && echo a warning 1>&2","clean":"rm -rf dist"}})");

    // The tab as the site page hosts it, through the area's wiring.
    sites::views::SiteTabRegistry registry;
    wireGitArea(registry, {runner, {}, [this] { return home.path(); }});
    ProjectSite site(QStringLiteral("Shop"), repo());
    site.setProjectType(ProjectType::NodeJs);
    // The host refers to the site and the registry, so both are declared before it and destroyed
    // after it.
    sites::views::SiteTabHost host(site, registry, SiteDetailTab::Repository);
    host.resize(1200, 800);
    host.show();
    auto* shown = qobject_cast<RepositoryView*>(host.currentScreen());
    ASSERT_TRUE(shown);
    RepositoryView& view = *shown;
    ASSERT_TRUE(waitUntil([&] { return view.state() == RepositoryView::State::Repository; }));
    // The tab's view may not exist yet on the first polls; the null check has to stay in front of
    // findChild.
    ASSERT_TRUE(waitUntil([&] { return view.tabView() && view.tabView()->findChild<QListView*>()->model()->rowCount() > 0; }));
    // The newest commit is chosen and its changes shown.
    ASSERT_TRUE(waitUntil([&] {
        // Looked up again on each poll, because the detail view may appear only once a commit has
        // been chosen.
        auto* detail = view.tabView()->findChild<CommitDetailView*>();
        return detail && !detail->isLoadingDiff() && !detail->changes().isEmpty();
    }));
    save(host, QStringLiteral("repository-commits"));
    view.selectTab(RepositoryView::Tab::Branches);
    // tabView() now answers for the Branches tab, so the list is searched for afresh instead of
    // reusing the one from the commits tab.
    ASSERT_TRUE(waitUntil([&] { return view.tabView()->findChild<QListView*>()->model()->rowCount() > 0; }));
    save(view, QStringLiteral("repository-branches"));
    view.selectTab(RepositoryView::Tab::Status);
    auto* status = qobject_cast<StatusView*>(view.tabView());
    ASSERT_TRUE(waitUntil([&] { return !status->isLoading() && status->model()->rowCount() > 0; }));
    // Row 0 is a section heading, so row 1 is the first file.
    status->list()->setCurrentIndex(status->model()->index(1));
    save(view, QStringLiteral("repository-status"));
    // Stage the untracked file from its row, then unstage it again.
    const QString notes = QStringLiteral("notes ö.md");
    QModelIndex row = status->model()->indexOf(FileStatusModel::Section::Untracked, notes);
    // The click position is computed from the row's rectangle, so the row has to be scrolled into
    // view before that rectangle is read.
    status->list()->scrollTo(row);
    test::clickRowButton(*status->list(), status->list()->visualRect(row), FileStatusDelegate::buttonsFor(row),
                         FileStatusDelegate::StageOrUnstage);
    ASSERT_TRUE(waitUntil([&] { return !status->isLoading() && status->model()->indexOf(FileStatusModel::Section::Staged, notes).isValid(); }));
    status->list()->setCurrentIndex(status->model()->indexOf(FileStatusModel::Section::Staged, notes));
    save(view, QStringLiteral("repository-status-staged"));
    // Staging reloaded the model, so the row is looked up again in its new section; the index from
    // before the reload must not be used.
    row = status->model()->indexOf(FileStatusModel::Section::Staged, notes);
    test::clickRowButton(*status->list(), status->list()->visualRect(row), FileStatusDelegate::buttonsFor(row),
                         FileStatusDelegate::StageOrUnstage);
    // Waiting for the file to be back under Untracked ends the reload before the next lookup takes
    // an index from the same model.
    ASSERT_TRUE(waitUntil([&] { return !status->isLoading() && status->model()->indexOf(FileStatusModel::Section::Untracked, notes).isValid(); }));
    status->showDiff(status->model()->indexOf(FileStatusModel::Section::Unstaged, QStringLiteral("app/model 3.rb")));
    FileDiffSheet* sheet = nullptr;
    // The assignment inside the condition is what leaves the sheet's pointer set for the save
    // below.
    ASSERT_TRUE(waitUntil([&] { return (sheet = test::shownDialog<FileDiffSheet>()) && !sheet->isLoading(); }));
    save(*sheet, QStringLiteral("file-diff"));
    sheet->close();

    node::views::SiteScriptsView scripts(site, [this] { return home.path(); });
    scripts.resize(1000, 700);
    scripts.show();
    ASSERT_TRUE(waitUntil([&] { return scripts.state() == node::views::SiteScriptsView::State::List; }));
    save(scripts, QStringLiteral("scripts"));
    scripts.runScript(QStringLiteral("hello"));
    // No running script means the process has ended, so the picture holds the whole output. The
    // wait is given 60 seconds because a real package manager has to start first.
    ASSERT_TRUE(waitUntil([&] { return scripts.outputSheet() && scripts.runningScripts().isEmpty(); }, std::chrono::seconds(60)));
    save(*scripts.outputSheet(), QStringLiteral("script-output"));
}

TEST_F(Screens, StatusWithAConflictAndAGitError) {
    test::makeRepository(repo());
    test::commitFile(repo(), QStringLiteral("shared.rb"), QStringLiteral("base"));
    test::git(repo(), {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other")});
    test::commitFile(repo(), QStringLiteral("shared.rb"), QStringLiteral("theirs"));
    test::git(repo(), {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    test::commitFile(repo(), QStringLiteral("shared.rb"), QStringLiteral("ours"));
    // Both branches changed the same line since "base", so this merge stops with a conflict and
    // git exits with an error; the result is therefore not checked. A true merge needs a committer
    // identity, which is passed in the environment.
    runner.runGitCommand({QStringLiteral("merge"), QStringLiteral("other")}, repo(),
                         {{QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Ada")},
                          {QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("ada@example.test")}});
    test::writeFile(file(QStringLiteral("notes.md")), "untracked\n");
    // An existing index.lock makes git refuse to write the index. It must come after the
    // checkouts, commits and merge above, which write it too; reading the status still works.
    test::writeFile(repo() + QStringLiteral("/.git/index.lock"), "");
    GitScreenServices services{runner, {}};
    StatusView status(repo(), services);
    status.resize(900, 420);
    status.show();
    ASSERT_TRUE(waitUntil([&] { return !status.isLoading() && status.model()->rowCount() > 0; }));
    // The lock makes this git call fail, and its message fills the error text awaited next.
    status.stageOrUnstage(status.model()->indexOf(FileStatusModel::Section::Untracked, QStringLiteral("notes.md")));
    ASSERT_TRUE(waitUntil([&] { return !status.errorText().isEmpty(); }));
    save(status, QStringLiteral("repository-status-conflict-and-error"));
}
