/*
 * Checks cloning from the typed address to the finished project folder, and the helpers that
 * derive folder, site name and domain. The CloneTest fixture runs real git in a temporary home
 * against local bare repositories or a silent local server, so no outside host is needed. The
 * manager answers through a callback: clone() waits for it, while tests that need their own
 * manager or a cancel in between start the clone themselves. One test swaps in a recording
 * executor to show that git was not run.
 */
#include "GitTestSupport.h"

#include "platform/ProcessCommandExecutor.h"
#include "sites/git/GitCommandRunner.h"
#include "sites/lifecycle/GitCloneManager.h"
#include "support/RecordingCommandExecutor.h"
#include "support/TempHome.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::sites;

namespace {

const QString kBase = QStringLiteral("https://code.example.test/");

class CloneTest : public ::testing::Test {
protected:
    // Turns the callback into a return value by waiting until it has run. The callback writes to a
    // local variable, so it must not come after this returns. Without a destination the manager
    // picks a folder under Projects in the home.
    GitCloneManager::Outcome clone(const QString& url, const std::optional<QString>& destination) {
        std::optional<GitCloneManager::Outcome> outcome;
        manager.cloneRepository(url, destination,
                                [&](GitCloneManager::Outcome o) { outcome = std::move(o); });
        EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
        return *outcome;
    }
    // The order matters: each member is built from those above it and destroyed before them, so
    // the manager goes first and the temporary home last.
    test::TempHome home;
    ProcessCommandExecutor executor;
    GitCommandRunner runner{executor};
    GitCloneManager manager{runner, HomePaths(home.path()), kBase};
};

} // namespace

TEST_F(CloneTest, NormalisingAddresses) {
    struct Case {
        const char* typed;
        const char* expected; // nullptr: invalid
    };
    // Accepted texts lose the whitespace around them. The short form and https gain a missing
    // ".git", while the http address stays as typed. Several rejected rows put a dash where a
    // user, host or path belongs, because git or ssh could read that as an option.
    const Case cases[] = {
        {"acme/shop", "https://code.example.test/acme/shop.git"},
        {" acme/shop.git\n", "https://code.example.test/acme/shop.git"},
        {"https://h.test/a/b", "https://h.test/a/b.git"},
        {"http://h.test/a/b", "http://h.test/a/b"},
        {"ssh://git@h.test/a/b.git", "ssh://git@h.test/a/b.git"},
        {"git://h.test/a/b.git", "git://h.test/a/b.git"},
        {"file:///srv/repos/b.git", "file:///srv/repos/b.git"},
        {"git@h.test:a/b.git", "git@h.test:a/b.git"},
        // Bare paths, other transports and option-like texts never reach git.
        {"acme/web/shop", nullptr},
        {"/srv/repos/b.git", nullptr},
        {"./b.git", nullptr},
        {"ext::sh -c touch% /tmp/x", nullptr},
        {"ext::sh", nullptr},
        {"fd::3", nullptr},
        {"ftp://h.test/a/b.git", nullptr},
        {"ssh://-oProxyCommand=x/a", nullptr},
        {"git@-oProxyCommand=x:a/b", nullptr},
        {"git@h.test:-u/b", nullptr},
        {"-u@h.test:a/b", nullptr},
        {"--upload-pack=evil", nullptr},
        {"https://h.test/a b", nullptr},
        {"   ", nullptr},
    };
    for (const Case& c : cases) {
        const auto r = manager.normalizeRepositoryURL(QString::fromUtf8(c.typed));
        if (c.expected) {
            ASSERT_TRUE(r.ok()) << c.typed;
            EXPECT_EQ(r.value(), QString::fromUtf8(c.expected));
        } else {
            ASSERT_FALSE(r.ok()) << c.typed;
            // The message quotes the text as typed, untrimmed: for the blank row it ends in the
            // three spaces.
            EXPECT_EQ(r.error().message(),
                      QStringLiteral("Invalid repository URL: ") + QString::fromUtf8(c.typed));
        }
    }
}

TEST(CloneNaming, NamesAndDomains) {
    EXPECT_EQ(extractRepositoryName(QStringLiteral("https://h/acme/shop.git")), QStringLiteral("shop"));
    EXPECT_EQ(extractRepositoryName(QStringLiteral("shop")), QStringLiteral("shop"));
    // Trailing slashes and a ".git" suffix still name the folder after the repository.
    for (const char* url :
         {"https://host/org/repo/", "https://host/org/repo.git/", "https://host/org/repo//",
          "user@host:org/repo.git", "user@host:repo.git", "file:///tmp/x/repo/", "/tmp/x/repo.git/"})
        EXPECT_EQ(extractRepositoryName(QString::fromUtf8(url)), QStringLiteral("repo")) << url;
    // Dashes and underscores become spaces, and each word gets one capital with the rest in lower
    // case, so "API" turns into "Api".
    EXPECT_EQ(suggestedSiteName(QStringLiteral("my-cool_app")), QStringLiteral("My Cool App"));
    EXPECT_EQ(suggestedSiteName(QStringLiteral("API-server")), QStringLiteral("Api Server"));
    EXPECT_EQ(suggestedDomain(QStringLiteral("My Cool App")), QStringLiteral("my-cool-app.test"));
    // The accent is dropped from the letter and the exclamation mark disappears, leaving only
    // plain characters for the domain.
    EXPECT_EQ(suggestedDomain(suggestedSiteName(QStringLiteral("Café_Shop!"))),
              QStringLiteral("cafe-shop.test"));
    // When no usable character is left the result is empty, not a bare ".test".
    EXPECT_EQ(suggestedDomain(QStringLiteral("___")), QString());
}

TEST_F(CloneTest, CloneOfALocalBareRepositoryIsAnalysed) {
    const QString work = home.file(QStringLiteral("work/my-cool_app"));
    test::makeRepository(work);
    // These files make the project recognisable: the summary below takes 3.3.0 from .ruby-version
    // and names Rails because of the Gemfile and config/application.rb.
    test::writeFile(work + QStringLiteral("/Gemfile"), "source 'x'\n");
    test::writeFile(work + QStringLiteral("/.ruby-version"), "3.3.0\n");
    test::writeFile(work + QStringLiteral("/config/application.rb"), "");
    // Only stages the files; the commit made for the Procfile next carries them too, which the
    // Gemfile check on the clone relies on.
    test::git(work, {QStringLiteral("add"), QStringLiteral("-A")});
    test::commitFile(work, QStringLiteral("Procfile"), QStringLiteral("web: x"));
    const QString bare = home.file(QStringLiteral("my-cool_app.git"));
    test::git(home.path(),
              {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), work, bare});

    // Attached before the clone starts, or the first progress text would be missed.
    QSignalSpy progress(&manager, &GitCloneManager::cloneProgressChanged);
    const auto outcome = clone(QUrl::fromLocalFile(bare).toString(), std::nullopt);
    ASSERT_TRUE(outcome.ok()) << outcome.error().message().toStdString();
    const CloneResult& r = outcome.value();
    // With no destination given, the folder goes under Projects and takes the repository's name
    // without ".git".
    EXPECT_EQ(r.projectPath, home.path() + QStringLiteral("/Projects/my-cool_app"));
    EXPECT_TRUE(QFileInfo::exists(r.projectPath + QStringLiteral("/Gemfile")));
    EXPECT_EQ(r.detectedRuntime.summary(), QStringLiteral("Ruby 3.3.0, (Ruby on Rails)"));
    EXPECT_EQ(r.detectedRuntime.procfileType, ProcfileType::Procfile);
    EXPECT_EQ(r.suggestedSiteName, QStringLiteral("My Cool App"));
    EXPECT_EQ(r.suggestedDomain, QStringLiteral("my-cool-app.test"));
    QStringList texts;
    for (const auto& args : progress)
        texts << args.at(0).toString();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Validating repository URL..."),
                                  QStringLiteral("Cloning repository..."),
                                  QStringLiteral("Analyzing project structure..."),
                                  QStringLiteral("Generating site configuration..."),
                                  QStringLiteral("Clone completed successfully!")}));
    EXPECT_FALSE(manager.isCloning());
    EXPECT_FALSE(manager.lastError());
}

TEST_F(CloneTest, ExistingDestinationFailsWithoutRunningGit) {
    // A separate manager over a recording executor, so that any command it tried to run would be
    // listed in calls().
    test::RecordingCommandExecutor recording;
    GitCommandRunner fakeRunner(recording);
    GitCloneManager fake(fakeRunner, HomePaths(home.path()), kBase);
    const QString existing = home.file(QStringLiteral("taken"));
    QDir().mkpath(existing);
    std::optional<GitCloneManager::Outcome> outcome;
    fake.cloneRepository(QStringLiteral("acme/shop"), existing, [&](auto o) { outcome = std::move(o); });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().message(), QStringLiteral("Destination already exists: ") + existing);
    // No recorded call means the folder was checked before git was started, and so the existing
    // folder was left alone.
    EXPECT_TRUE(recording.calls().isEmpty());
    EXPECT_EQ(fake.cloneProgress(), QStringLiteral("Clone failed"));
    EXPECT_EQ(fake.lastError(), outcome->error().message());
}

TEST_F(CloneTest, GitFailureIsCloneFailed) {
    // The address is well formed and passes the first check, so the failure comes from git itself,
    // which finds no repository there.
    const auto outcome = clone(QUrl::fromLocalFile(home.file(QStringLiteral("missing.git"))).toString(),
                               home.file(QStringLiteral("dest")));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, GitCloneError::Kind::CloneFailed);
    // The "--" ends git's options, so whatever follows is taken as an address or folder. Only the
    // start is compared, because the rest holds temporary paths.
    EXPECT_TRUE(outcome.error().message().startsWith(
        QStringLiteral("Failed to clone repository: Command 'git clone -- ")));
    EXPECT_FALSE(manager.isCloning());
}

TEST_F(CloneTest, AnAddressWithATrailingSlashClonesIntoAFolderNamedAfterTheRepository) {
    const QString work = home.file(QStringLiteral("work/shop"));
    test::makeRepository(work);
    test::commitFile(work, QStringLiteral("README"), QStringLiteral("x"));
    const QString bare = home.file(QStringLiteral("shop.git"));
    test::git(home.path(),
              {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), work, bare});

    // The added slash must not yield an empty folder name: ".../shop.git/" still gives "shop".
    const auto outcome = clone(QUrl::fromLocalFile(bare).toString() + QStringLiteral("/"), std::nullopt);
    ASSERT_TRUE(outcome.ok()) << outcome.error().message().toStdString();
    EXPECT_EQ(outcome.value().projectPath, home.path() + QStringLiteral("/Projects/shop"));
    EXPECT_EQ(outcome.value().projectName, QStringLiteral("shop"));
    EXPECT_TRUE(QFileInfo::exists(outcome.value().projectPath + QStringLiteral("/README")));
}

// A clone from a server that never answers: cancelling it, or quitting (the manager goes), ends
// git and removes the folder it was making, so no half clone is left without a site.
TEST_F(CloneTest, ACancelledOrAbandonedCloneEndsGitAndLeavesNoFolder) {
    QTcpServer silent; // takes the connection and says nothing
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The port is whichever one the system gave the server, so it is read back after listen().
    const QString address = QStringLiteral("git://127.0.0.1:%1/shop.git").arg(silent.serverPort());

    const QString first = home.file(QStringLiteral("Projects/first"));
    std::optional<GitCloneManager::Outcome> outcome;
    manager.cloneRepository(address, first, [&](GitCloneManager::Outcome o) { outcome = std::move(o); });
    // A waiting connection proves that git is running and has reached the server, so the cancel
    // hits a clone in progress.
    ASSERT_TRUE(test::waitUntil([&] { return silent.hasPendingConnections(); }));
    manager.cancelClone();
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().kind, GitCloneError::Kind::Cancelled);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(manager.isCloning());
    // Takes the first connection off the queue. Left there, it would satisfy the next wait at
    // once, and the second manager could be destroyed before its git had connected.
    delete silent.nextPendingConnection();

    const QString second = home.file(QStringLiteral("Projects/second"));
    // A manager of its own, so it can be destroyed in mid-clone while the shared runner lives on.
    auto quitting = std::make_unique<GitCloneManager>(runner, HomePaths(home.path()), kBase);
    bool answered = false;
    quitting->cloneRepository(address, second, [&](GitCloneManager::Outcome) { answered = true; });
    ASSERT_TRUE(test::waitUntil([&] { return silent.hasPendingConnections(); }));
    quitting.reset();
    // Waits, since the folder may go only after the destructor has returned.
    ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(second); }));
    // Unlike cancelClone(), which answers with Cancelled, destroying the manager drops the
    // callback without calling it.
    EXPECT_FALSE(answered);
}
