/*
 * Takes the repository screen through its states on real folders: no repository, repository and
 * error. showView returns once the first load has ended, and the tests then press buttons by their
 * accessible names and wait for a new state or a signal before they check the labels. The remote
 * test talks to a small HTTP server on this machine. The last test leaves the screen's states
 * aside and checks that the wiring registers tabs that can be created.
 */
#include "GitViewSupport.h"

#include "git/views/BranchesView.h"
#include "git/views/CommitHistoryView.h"
#include "git/views/GitWiring.h"
#include "git/views/RepositoryView.h"
#include "models/ProjectSite.h"
#include "node/views/SiteScriptsView.h"
#include "sites/views/SiteTabHost.h"
#include "support/LoopbackHttpServer.h"
#include "ui/Widgets.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace velmora;
using namespace velmora::git::views;
using velmora::test::named;
using velmora::test::present;
using velmora::test::pressAccessibly;
using velmora::test::waitUntil;
using State = RepositoryView::State;

namespace {

class RepositoryViewTest : public test::GitViewFixture {
protected:
    std::unique_ptr<RepositoryView> showView(const QString& folder) {
        auto view = std::make_unique<RepositoryView>(QStringLiteral("Shop"), folder, services);
        view->resize(1000, 700);
        view->show();
        EXPECT_TRUE(settled(*view));
        return view;
    }
    // This is true as soon as the state is not Loading. After a press it therefore relies on the
    // view entering Loading during the press itself; otherwise the wait would end on the old
    // state.
    static bool settled(RepositoryView& view) {
        return waitUntil([&] { return view.state() != State::Loading; });
    }
    // The whole text of a label has to match, so "Branch: " does not find "Branch: main". Hidden
    // labels do not count.
    static bool hasText(const QWidget& root, const QString& text) {
        for (QLabel* label : root.findChildren<QLabel*>())
            if (label->text() == text && label->isVisibleTo(&root))
                return true;
        return false;
    }

    GitScreenServices services{runner, {}};
};

} // namespace

TEST_F(RepositoryViewTest, AFolderWithoutGitOffersInitialisation) {
    QDir().mkpath(repo());
    auto view = showView(repo());
    EXPECT_EQ(view->state(), State::NoRepository);
    EXPECT_EQ(view->accessibleName(), QStringLiteral("Shop Repository"));
    EXPECT_FALSE(present<QPushButton>(*view, QStringLiteral("Fetch")));
    EXPECT_FALSE(present<QPushButton>(*view, QStringLiteral("Pull")));
    EXPECT_TRUE(present<QPushButton>(*view, QStringLiteral("Refresh")));
    EXPECT_TRUE(hasText(*view, QStringLiteral("Project: ") + repo()));

    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Initialize Git Repository")));
    // Once git has created the repository the view reads the folder again by itself, with no press
    // on Refresh.
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::Repository; }));
    EXPECT_TRUE(present<QPushButton>(*view, QStringLiteral("Fetch")));
    EXPECT_TRUE(hasText(*view, QStringLiteral("Working directory clean")));
    // A repository that was just created has no remote, so its label must stay hidden.
    EXPECT_FALSE(hasText(*view, QStringLiteral("Remote")));
}

TEST_F(RepositoryViewTest, AFailedInitialisationShowsTheErrorAndRetryReadsAgain) {
    // A plain file stands where the project's parent folder would have to be. Git cannot create
    // the folder below it, whatever the user's rights are.
    test::writeFile(home.file(QStringLiteral("plain file")), "x");
    const QString impossible = home.file(QStringLiteral("plain file/project"));
    auto view = showView(impossible);
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Initialize Git Repository")));
    ASSERT_TRUE(waitUntil([&] { return view->state() == State::Error; }));
    EXPECT_TRUE(view->errorMessage().startsWith(QStringLiteral("Failed to initialize Git repository: ")));
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Retry")));
    // Retry reads the folder again and does not repeat the initialisation. The path still holds no
    // repository, so the result is NoRepository and not Error.
    ASSERT_TRUE(settled(*view));
    EXPECT_EQ(view->state(), State::NoRepository);
}

TEST_F(RepositoryViewTest, HeaderFollowsTheRepositoryAndTheSubTabSurvivesARefresh) {
    test::makeRepository(repo());
    // Adding a remote only writes to the repository's configuration and contacts no server.
    test::git(repo(), {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                       QStringLiteral("https://example.test/shop.git")});
    // A file git does not track yet is enough to count as a modified working directory.
    test::writeFile(file(QStringLiteral("dirty.txt")), "x");
    auto view = showView(repo());
    ASSERT_EQ(view->state(), State::Repository);
    EXPECT_TRUE(hasText(*view, QStringLiteral("Branch: main")));
    EXPECT_TRUE(hasText(*view, QStringLiteral("Working directory modified")));
    EXPECT_TRUE(hasText(*view, QStringLiteral("Remote")));
    EXPECT_TRUE(qobject_cast<CommitHistoryView*>(view->tabView()));

    pressAccessibly(named<QToolButton>(*view, QStringLiteral("Branches")));
    EXPECT_TRUE(qobject_cast<BranchesView*>(view->tabView()));
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Refresh")));
    ASSERT_TRUE(settled(*view));
    // Both are checked because the refresh could keep the chosen tab and still show another view
    // in it.
    EXPECT_EQ(view->selectedTab(), RepositoryView::Tab::Branches);
    EXPECT_TRUE(qobject_cast<BranchesView*>(view->tabView()));

    // HEAD stays on the same commit but no longer names a branch, so the header has to fall back
    // to the hash.
    test::git(repo(), {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach")});
    // Git chooses the length of a short hash itself, so the expected text is asked from git and
    // not cut to a fixed size.
    const QString shortHash =
        test::git(repo(), {QStringLiteral("rev-parse"), QStringLiteral("--short"), QStringLiteral("HEAD")}).trimmed();
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Refresh")));
    ASSERT_TRUE(settled(*view));
    EXPECT_TRUE(hasText(*view, QStringLiteral("HEAD detached at ") + shortHash));
    EXPECT_FALSE(hasText(*view, QStringLiteral("Branch: ")));
}

TEST_F(RepositoryViewTest, AFetchThatNeedsCredentialsFailsAtOnceWithGitsMessage) {
    test::makeRepository(repo());
    test::LoopbackHttpServer server;
    // A 401 answer with a Basic challenge makes git look for a user name. With its prompts turned
    // off it fails with a message and does not wait for input.
    test::HttpResponse challenge = test::HttpResponse::text("credentials needed", 401);
    challenge.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"git\"")));
    // This is the first address git asks for over HTTP, so the refusal comes before any data is
    // exchanged.
    server.route("GET", QStringLiteral("/shop.git/info/refs"), challenge);
    test::git(repo(), {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                       server.url(QStringLiteral("/shop.git")).toString()});
    auto view = showView(repo());
    bool finished = false;
    QObject::connect(view.get(), &RepositoryView::remoteCommandFinished, view.get(), [&] { finished = true; });
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Pull")));
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(view->message().startsWith(QStringLiteral("Pull failed: ")));
    EXPECT_TRUE(view->message().contains(QStringLiteral("terminal prompts disabled"))) << view->message().toStdString();
    // A failed remote command is reported in message() only. The repository can still be read, so
    // the screen does not change to Error.
    EXPECT_EQ(view->state(), State::Repository);
}

TEST_F(RepositoryViewTest, TheWiringRegistersTheRepositoryAndScriptsTabs) {
    QDir().mkpath(repo());
    sites::views::SiteTabRegistry registry;
    // The last callback supplies the home folder, here the temporary one, so the tabs do not
    // depend on the user's real home.
    wireGitArea(registry, {runner, {}, [this] { return home.path(); }});
    ASSERT_TRUE(registry.contains(SiteDetailTab::Repository));
    ASSERT_TRUE(registry.contains(SiteDetailTab::Scripts));
    ProjectSite site(QStringLiteral("Shop"), repo());
    // Both views are created with this parent. Locals are destroyed in reverse order, so it goes
    // before the site and the registry.
    QWidget parent;
    EXPECT_TRUE(qobject_cast<RepositoryView*>(registry.create(SiteDetailTab::Repository, site, &parent)));
    EXPECT_TRUE(qobject_cast<node::views::SiteScriptsView*>(registry.create(SiteDetailTab::Scripts, site, &parent)));
}
