/*
 * Checks the git layer against real git in temporary repositories, next to a few tests of pure
 * functions that need none. The usual path is a round trip: status() reads the working tree into
 * sorted lists, a row from them supplies the arguments to stage, unstage or diff, and a fresh
 * status() shows what git made of it. Rows are snapshots, so the status has to be read again after
 * a command that changes the index. Further tests page through the history, work with a clone and
 * its remotes, and make sure that remote commands fail instead of asking for a password.
 */
#include "../sites/GitTestSupport.h"

#include "git/DiffText.h"
#include "git/GitFileStatus.h"
#include "git/RepositoryOperations.h"
#include "platform/ProcessCommandExecutor.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::git;
using velmora::test::commitFile;
using velmora::test::makeRepository;
using Status = GitFileStatus::Status;
using namespace Qt::Literals::StringLiterals;

namespace {

QStringList strings(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

class RepositoryOperationsTest : public ::testing::Test {
protected:
    // The folder name has a space and an umlaut on purpose, so the tests using it also prove that
    // the repository path reaches git whole.
    QString repo() const { return home.file(QStringLiteral("projekt ö")); }
    QString file(const QString& name) const { return repo() + QLatin1Char('/') + name; }
    // A failed read is recorded as a test failure but still returns an empty status, so callers
    // can go on without handling an error. Their size checks then fail in turn.
    WorkingTreeStatus status() {
        auto tree = readWorkingTree(runner, repo());
        EXPECT_TRUE(tree);
        return tree.valueOr(WorkingTreeStatus{});
    }
    // Keeps only the success flag. Tests that need the output or the error text call the runner
    // directly.
    bool run(const QStringList& arguments) { return runner.runGitCommand(arguments, repo()).success; }

    // Members are built in this order and destroyed in reverse: the runner is constructed from the
    // executor, so the executor has to be declared before it.
    test::TempHome home;
    ProcessCommandExecutor executor;
    sites::GitCommandRunner runner{executor};
};

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
QStringList paths(const QList<GitFileStatus>& files) {
    QStringList list;
    for (const GitFileStatus& f : files)
        list.append(f.path);
    return list;
}

// The two letters are those of git's short status: x for the index against HEAD, y for the working
// tree against the index.
sites::GitStatusEntry entry(char x, char y, const char* path) {
    return {QLatin1Char(x), QLatin1Char(y), QString::fromUtf8(path), std::nullopt, {}, {}};
}

} // namespace

TEST(FileStatusSorting, LettersGoToTheirLists) {
    // A file with a letter in both columns appears in two lists: "AM" is staged as added and also
    // has an unstaged change. The conflict pairs UU, AA and DU are the exception and go to the
    // unstaged list alone, although their first letter isn't blank.
    const auto sorted = sortStatus({entry(' ', 'M', "worktree only"), entry('M', 'M', "both"),
                                    entry('A', 'M', "new then changed"), entry('?', '?', "fresh"),
                                    entry('D', ' ', "gone"), entry('U', 'U', "conflict"), entry('A', 'A', "both added"),
                                    entry('D', 'U', "deleted by us")});
    EXPECT_EQ(paths(sorted.staged), (strings({"both", "new then changed", "gone"})));
    EXPECT_EQ(paths(sorted.unstaged),
              (strings({"worktree only", "both", "new then changed", "conflict", "both added", "deleted by us"})));
    EXPECT_EQ(paths(sorted.untracked), (strings({"fresh"})));
    // The staged status comes from the first letter: index 1 is the "AM" entry and index 2 the "D
    // " entry.
    EXPECT_EQ(sorted.staged[1].status, Status::Added);
    EXPECT_EQ(sorted.staged[2].status, Status::Deleted);
    // Indexes 3 to 5 are UU, AA and DU. They must all read as conflicts, not as the added or
    // deleted that their single letters would suggest.
    for (qsizetype i = 3; i < 6; ++i)
        EXPECT_EQ(sorted.unstaged[i].status, Status::Conflicted) << i;
    EXPECT_EQ(sorted.untracked[0].status, Status::Untracked);
}

TEST(FileStatusSorting, RawValuesTitlesAndSymbols) {
    // Raw values have to survive the way there and back for each status; an unknown letter gives
    // no status rather than a default one.
    for (Status status : allFileStatuses())
        EXPECT_EQ(fileStatusFromRaw(rawValue(status)), status);
    EXPECT_FALSE(fileStatusFromRaw(QStringLiteral("X")));
    EXPECT_EQ(symbol(Status::Conflicted), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(title(Status::Ignored), QStringLiteral("Ignored"));
    EXPECT_EQ(symbol(Status::Renamed), QStringLiteral("arrow.right.circle.fill"));
    const GitFileStatus moved{QStringLiteral("src/new name.txt"), Status::Renamed, QStringLiteral("old.txt"), {}, {}};
    EXPECT_EQ(moved.fileName(), QStringLiteral("new name.txt"));
    EXPECT_EQ(moved.displayPath(), QStringLiteral("old.txt → src/new name.txt"));
    // A rename needs both paths, the old one first. The ":(literal)" prefix makes git take the
    // rest of the pathspec without wildcards.
    EXPECT_EQ(moved.gitPaths(), (strings({":(literal)old.txt", ":(literal)src/new name.txt"})));
}

// The names cover what commonly breaks a path on its way through git: a space, non-ASCII letters,
// which git may print quoted and escaped, and a leading dash that could be read as an option.
TEST_F(RepositoryOperationsTest, StagesAndUnstagesRealPathsWithSpacesUmlautsAndDashes) {
    makeRepository(repo());
    const QStringList names{QStringLiteral("with space.txt"), QStringLiteral("grüße.txt"),
                            QStringLiteral("-looks-like-option"), QStringLiteral("日本.md")};
    for (const QString& name : names)
        test::writeFile(file(name), "content\n");
    auto tree = status();
    ASSERT_EQ(tree.untracked.size(), names.size());
    // The loop walks the rows read before the first stage call. That works because staging one of
    // these files leaves the paths of the others as they are.
    for (const GitFileStatus& untracked : tree.untracked) {
        EXPECT_TRUE(names.contains(untracked.path)) << untracked.path.toStdString();
        ASSERT_TRUE(run(stageArguments(untracked))) << untracked.path.toStdString();
    }
    tree = status();
    EXPECT_TRUE(tree.untracked.isEmpty());
    ASSERT_EQ(tree.staged.size(), names.size());
    for (const GitFileStatus& staged : tree.staged) {
        EXPECT_EQ(staged.status, Status::Added);
        ASSERT_TRUE(run(unstageArguments(staged))) << staged.path.toStdString();
    }
    // The files were never committed, so taking them out of the index makes them untracked again
    // and not modified.
    EXPECT_EQ(status().untracked.size(), names.size());

    // A deleted file is staged as a deletion.
    QFile::remove(file(QStringLiteral("README")));
    // On an empty list value(0) gives a default row, so a missing deletion shows up as a failed
    // check instead of an access out of range.
    const GitFileStatus deleted = status().unstaged.value(0);
    ASSERT_EQ(deleted.status, Status::Deleted);
    ASSERT_TRUE(run(stageArguments(deleted)));
    EXPECT_EQ(status().staged.value(0).status, Status::Deleted);
}

// A name with a pattern's characters in it names that one file, also when the file is gone: git
// reads a pathspec literally only while a file of that name exists, so staging the deletion of
// "a*.txt" took the new "ab.txt" with it (as a rename), and "[ab].txt" took "a.txt".
TEST_F(RepositoryOperationsTest, ANameWithPatternCharactersNamesOnlyThatFile) {
    makeRepository(repo());
    const QStringList patterns{QStringLiteral("a*.txt"), QStringLiteral("[ab].txt"), QStringLiteral("?.md")};
    const QStringList others{QStringLiteral("ab.txt"), QStringLiteral("a.txt"), QStringLiteral("x.md")};
    // All the pattern names are committed before the first round. The matching plain names are
    // never committed, so a pathspec that reaches too far would show them among the staged files.
    for (const QString& name : patterns)
        commitFile(repo(), name, u"Add "_s + name);
    for (const QString& name : patterns) {
        QFile::remove(file(name));
        for (const QString& other : others)
            test::writeFile(file(other), "content\n");
        const GitFileStatus deleted = status().unstaged.value(0);
        ASSERT_EQ(deleted.path, name);
        ASSERT_TRUE(run(stageArguments(deleted))) << name.toStdString();
        const WorkingTreeStatus tree = status();
        EXPECT_EQ(paths(tree.staged), QStringList{name});
        EXPECT_EQ(tree.staged.value(0).status, Status::Deleted) << name.toStdString();
        EXPECT_EQ(tree.untracked.size(), others.size()) << name.toStdString();
        // Reads the staged diff with the row's own arguments, since a wildcard there would bring
        // in other files just as it would when staging.
        EXPECT_FALSE(runner.runGitCommand(diffArguments(tree.staged.value(0), true), repo()).output.contains(u"ab.txt"_s));
        ASSERT_TRUE(run(unstageArguments(tree.staged.value(0)))) << name.toStdString();
        EXPECT_TRUE(status().staged.isEmpty()) << name.toStdString();
        // Restores the file for the next round. Checkout with "--" takes it from the index, so the
        // deletion has to be unstaged first; the literal prefix keeps the pattern from reaching
        // other files here too.
        ASSERT_TRUE(run({u"checkout"_s, u"--"_s, u":(literal)"_s + name}));
    }
}

// Writes a file under a name given as bytes, which need not be UTF-8.
void writeRawName(const QString& folder, const QByteArray& name, const QByteArray& content) {
    // The path is put together as bytes because a QString can't carry a byte that isn't valid
    // UTF-8. That is also why the file is made with open() and not with QFile.
    const QByteArray path = folder.toUtf8() + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // A short write counts as a failure too, since the number of bytes written must equal the size
    // of the content.
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

TEST_F(RepositoryOperationsTest, ANameThatIsNotUtf8IsListedStagedUnstagedAndDiffedByItsOwnBytes) {
    makeRepository(repo());
    // Octal 377 is the byte 0xFF, which never occurs in UTF-8. The rest of the name holds brackets
    // and a star, so escaping is tested along with the bad byte.
    writeRawName(repo(), "bad\377 [x]*.txt", "bytes\n");
    writeRawName(repo(), "bad\376 [x]*.txt", "sibling\n"); // the same but for the bad byte
    test::writeFile(file(QStringLiteral("good.txt")), "good\n");
    const auto info = runner.getRepositoryInfo(repo());
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->isClean());

    auto tree = status();
    ASSERT_EQ(tree.untracked.size(), 3);
    // 0xFE sorts before 0xFF and "b" before "g", so row 0 is the sibling, row 1 this file and row
    // 2 good.txt.
    const GitFileStatus bad = tree.untracked[1]; // git's order is the bytes' order
    // The bad byte is shown as the replacement character, so both bad files look alike in the
    // list. Only rawPath still tells them apart.
    EXPECT_EQ(bad.path, u"bad\ufffd [x]*.txt"_s);
    EXPECT_EQ(bad.rawPath, QByteArray("bad\377 [x]*.txt"));
    // As an argument, the bad byte becomes "?" and the real wildcard characters are escaped. This
    // pattern also fits the sibling, so it isn't enough by itself to pick out one file.
    EXPECT_EQ(bad.gitPaths(), QStringList{u":(glob)bad? \\[x\\]\\*.txt"_s});
    // A name that is valid UTF-8 leaves rawPath empty; path is then already exact.
    EXPECT_TRUE(tree.untracked[2].rawPath.isEmpty());

    // Goes through stage() and not through run(stageArguments()), as the operation has to hit the
    // one file whose bytes match although the two displayed names are equal.
    ASSERT_TRUE(stage(runner, repo(), bad).success);
    tree = status();
    ASSERT_EQ(tree.staged.size(), 1); // only that file, not the one beside it
    EXPECT_EQ(tree.staged[0].rawPath, bad.rawPath);
    EXPECT_EQ(tree.untracked.size(), 2);
    const TextLines diff = loadFileDiff(runner, repo(), tree.staged[0], true);
    // The two files differ in content, so the added line tells whose diff was loaded.
    EXPECT_TRUE(diff.lines.contains(u"+bytes"_s)) << diff.joined().toStdString();
    EXPECT_FALSE(diff.lines.contains(u"+sibling"_s));
    ASSERT_TRUE(unstage(runner, repo(), tree.staged[0]).success);
    EXPECT_TRUE(status().staged.isEmpty());
}

TEST_F(RepositoryOperationsTest, AMergesConflictsAreConflictsUntilStaged) {
    makeRepository(repo());
    // The steps below build three kinds of conflict. both.txt is changed on both sides (UU),
    // gone.txt is removed on main and changed on the other branch (DU), and new.txt is added on
    // both sides with different text (AA).
    commitFile(repo(), QStringLiteral("both.txt"), QStringLiteral("base"));
    commitFile(repo(), QStringLiteral("gone.txt"), QStringLiteral("base gone"));
    test::git(repo(), {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other")});
    commitFile(repo(), QStringLiteral("both.txt"), QStringLiteral("theirs"));
    commitFile(repo(), QStringLiteral("gone.txt"), QStringLiteral("theirs changed"));
    commitFile(repo(), QStringLiteral("new.txt"), QStringLiteral("theirs new"));
    test::git(repo(), {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    commitFile(repo(), QStringLiteral("both.txt"), QStringLiteral("ours"));
    commitFile(repo(), QStringLiteral("new.txt"), QStringLiteral("ours new"));
    test::git(repo(), {QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("gone.txt")});
    test::git(repo(), {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("remove")});
    // The merge runs through the runner and not through the test helper, so it gets its identity
    // by environment and doesn't depend on a git configuration for the user.
    const QMap<QString, QString> identity{{QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Ada")},
                                          {QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("ada@example.test")},
                                          {QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Ada")},
                                          {QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("ada@example.test")}};
    const auto merged = runner.runGitCommand({QStringLiteral("merge"), QStringLiteral("other")}, repo(), identity);
    // Git merge ends with code 1 on conflicts. Checking the code keeps another failure, such as a
    // missing branch, from passing as the expected one.
    ASSERT_TRUE(merged.error.contains(QStringLiteral("exit code 1:"))) << merged.error.toStdString();

    auto tree = status();
    EXPECT_TRUE(tree.staged.isEmpty());
    ASSERT_EQ(paths(tree.unstaged), (strings({"both.txt", "gone.txt", "new.txt"})));
    for (const GitFileStatus& conflict : tree.unstaged)
        EXPECT_EQ(conflict.status, Status::Conflicted) << conflict.path.toStdString(); // UU, DU, AA
    // Adding the path replaces its conflict stages in the index with one normal entry. The file
    // still contains the conflict markers and so differs from HEAD, which is why it then counts as
    // modified.
    ASSERT_TRUE(stage(runner, repo(), tree.unstaged[0]).success); // marks it resolved
    tree = status();
    EXPECT_EQ(paths(tree.staged), (strings({"both.txt"})));
    EXPECT_EQ(tree.staged[0].status, Status::Modified);
}

// Before the first commit there is no HEAD to reset to, so unstaging has to work without naming
// it. Both the single form and the form for all files are tried.
TEST_F(RepositoryOperationsTest, UnstageWorksBeforeTheFirstCommit) {
    QDir().mkpath(repo());
    test::git(repo(), {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    test::writeFile(file(QStringLiteral("a b.txt")), "a\n");
    test::writeFile(file(QStringLiteral("c.txt")), "c\n");
    ASSERT_TRUE(run(stageAllArguments()));
    auto tree = status();
    ASSERT_EQ(tree.staged.size(), 2);
    // Takes one of the two files out; the call for all files further down then has only the other
    // one left, and both must end up untracked.
    ASSERT_TRUE(run(unstageArguments(tree.staged[0])));
    EXPECT_EQ(status().staged.size(), 1);
    ASSERT_TRUE(run(unstageAllArguments()));
    tree = status();
    EXPECT_TRUE(tree.staged.isEmpty());
    EXPECT_EQ(tree.untracked.size(), 2);
}

TEST_F(RepositoryOperationsTest, ARenameIsOneEntryThatUnstagesAndDiffsWithBothPaths) {
    makeRepository(repo());
    commitFile(repo(), QStringLiteral("alt name.txt"), QStringLiteral("line one\nline two\nline three"));
    // The content stays the same, so git pairs the removed and the added path and reports one
    // rename instead of two entries.
    ASSERT_TRUE(run({QStringLiteral("mv"), QStringLiteral("--"), QStringLiteral("alt name.txt"),
                     QStringLiteral("neu ü.txt")}));
    auto tree = status();
    ASSERT_EQ(tree.staged.size(), 1);
    const GitFileStatus renamed = tree.staged[0];
    EXPECT_EQ(renamed.status, Status::Renamed);
    EXPECT_EQ(renamed.path, QStringLiteral("neu ü.txt"));
    EXPECT_EQ(renamed.originalPath, QStringLiteral("alt name.txt"));

    // Git needs both paths for this diff. Limited to the new path alone it would show a newly
    // added file without the "rename from" line.
    const TextLines diff = loadFileDiff(runner, repo(), renamed, true);
    EXPECT_TRUE(diff.lines.contains(QStringLiteral("rename from alt name.txt"))) << diff.joined().toStdString();
    EXPECT_TRUE(diff.lines.contains(QStringLiteral("rename to neu ü.txt")));

    // Both paths go back to their state in HEAD while the working tree is left alone. The one row
    // therefore falls apart into a missing old file and an untracked new one; unstaging only the
    // new path would leave the old one staged as deleted.
    ASSERT_TRUE(run(unstageArguments(renamed)));
    tree = status();
    EXPECT_TRUE(tree.staged.isEmpty());
    EXPECT_EQ(paths(tree.unstaged), (strings({"alt name.txt"})));
    EXPECT_EQ(tree.unstaged[0].status, Status::Deleted);
    EXPECT_EQ(paths(tree.untracked), (strings({"neu ü.txt"})));
}

TEST_F(RepositoryOperationsTest, DiffsOfTheWorkingTreeAndTheIndex) {
    makeRepository(repo());
    // The text handed to commitFile ends up in the file, so "old" is the line that the diff later
    // shows as removed.
    commitFile(repo(), QStringLiteral("-dash file.txt"), QStringLiteral("old"));
    test::writeFile(file(QStringLiteral("-dash file.txt")), "new\n");
    GitFileStatus changed = status().unstaged.value(0);
    ASSERT_EQ(changed.path, QStringLiteral("-dash file.txt"));
    // The last argument picks the side: false compares the working tree with the index, true
    // compares the index with HEAD.
    TextLines unstaged = loadFileDiff(runner, repo(), changed, false);
    EXPECT_TRUE(unstaged.lines.contains(QStringLiteral("-old")));
    EXPECT_TRUE(unstaged.lines.contains(QStringLiteral("+new")));
    EXPECT_TRUE(loadFileDiff(runner, repo(), changed, true).lines.isEmpty()); // nothing staged yet
    ASSERT_TRUE(run(stageArguments(changed)));
    // The same row still serves for the staged diff, since its path hasn't changed by staging.
    EXPECT_TRUE(loadFileDiff(runner, repo(), changed, true).lines.contains(QStringLiteral("+new")));

    // The home folder is not a repository, so git fails. The error comes back as the first line of
    // the text, and a caller that only shows lines will show it too.
    const TextLines failed = loadFileDiff(runner, home.path(), changed, false);
    ASSERT_FALSE(failed.lines.isEmpty());
    EXPECT_TRUE(failed.lines.first().startsWith(QStringLiteral("Error loading diff: ")));
}

TEST_F(RepositoryOperationsTest, HistoryComesInPages) {
    makeRepository(repo());
    // Four commits on top of the one from makeRepository make five, so pages of three hold three
    // and two. The rising dates fix their order, and the bar in the message would show up a parser
    // that splits its fields at that character.
    for (int i = 1; i <= 4; ++i)
        commitFile(repo(), QStringLiteral("f.txt"), QStringLiteral("Change %1 | with bar").arg(i), 1700000000 + i);
    const CommitPage first = readCommitPage(runner, repo(), {}, 3);
    ASSERT_EQ(first.commits.size(), 3);
    EXPECT_TRUE(first.hasMore);
    EXPECT_EQ(first.commits[0].message(), QStringLiteral("Change 4 | with bar"));
    const CommitPage second = readCommitPage(runner, repo(), first.next, 3);
    ASSERT_EQ(second.commits.size(), 2);
    EXPECT_FALSE(second.hasMore);
    EXPECT_EQ(second.commits[1].message(), QStringLiteral("First commit"));
    // A used-up cursor gives an empty page, whereas a default cursor starts again at the newest
    // commit. The two must stay distinguishable, or paging would begin anew at the end.
    EXPECT_TRUE(readCommitPage(runner, repo(), second.next, 3).commits.isEmpty());
    EXPECT_TRUE(readCommitPage(runner, home.path(), {}, 3).commits.isEmpty());
}

// Page after page gives git's own history: merged branches whose commits are reachable only
// through a commit already shown, parents dated after their children, and merges made in the same
// second.
TEST_F(RepositoryOperationsTest, HistoryPagesTogetherAreGitsWholeLog) {
    makeRepository(repo());
    const auto branch = [&](const QString& name, const QString& from) {
        test::git(repo(), {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), name, from});
    };
    // Switches to main first, since the branch steps leave their own branch checked out. With
    // --no-ff git makes a merge commit even where it could simply move the branch forward.
    const auto merge = [&](const QString& name) {
        test::git(repo(), {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
        test::git(repo(), {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                           QStringLiteral("-m"), QStringLiteral("Merge ") + name, name});
    };
    const qint64 t = 1700000000;
    commitFile(repo(), QStringLiteral("m"), QStringLiteral("m1"), t + 10);
    branch(QStringLiteral("side"), QStringLiteral("main"));
    // Dated at t+5 while its parent has t+10, so sorting by date alone would put the parent above
    // its child.
    commitFile(repo(), QStringLiteral("s"), QStringLiteral("s1, older than its parent"), t + 5);
    commitFile(repo(), QStringLiteral("s"), QStringLiteral("s2"), t + 50);
    test::git(repo(), {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    commitFile(repo(), QStringLiteral("m"), QStringLiteral("m2"), t + 20);
    branch(QStringLiteral("other"), QStringLiteral("main"));
    commitFile(repo(), QStringLiteral("o"), QStringLiteral("o1"), t + 25);
    commitFile(repo(), QStringLiteral("o"), QStringLiteral("o2"), t + 26);
    test::git(repo(), {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    commitFile(repo(), QStringLiteral("m"), QStringLiteral("m3"), t + 30);
    merge(QStringLiteral("side"));
    // The commit on top of the first merge is dated before m1, so a walk that stops or sorts by
    // date would misplace what lies beneath it.
    commitFile(repo(), QStringLiteral("m"), QStringLiteral("m4, older than its parent"), t + 1);
    merge(QStringLiteral("other"));
    commitFile(repo(), QStringLiteral("m"), QStringLiteral("m5"), t + 60);
    const QStringList expected =
        test::git(repo(), {QStringLiteral("log"), QStringLiteral("--format=%H")}).split(u'\n', Qt::SkipEmptyParts);
    // The first commit, m1 to m5, s1 and s2, o1 and o2 and the two merges make 12. The count
    // guards the comparison below against an incomplete setup.
    ASSERT_EQ(expected.size(), 12);
    // Small pages put the page borders at many different places in the graph: size 1 after each
    // commit, size 5 after the fifth and the tenth.
    for (const int size : {1, 2, 3, 5}) {
        QStringList shown;
        HistoryCursor cursor;
        // The limit of 20 is above the 12 pages that size 1 needs. It only ends the loop should
        // hasMore never become false.
        for (int pages = 0; pages < 20; ++pages) {
            // The cursor is moved into the call and must not be read until page.next has replaced
            // it below.
            CommitPage page = readCommitPage(runner, repo(), std::move(cursor), size);
            ASSERT_TRUE(page.error.isEmpty()) << page.error.toStdString();
            for (const auto& commit : page.commits)
                shown.append(commit.hash());
            cursor = std::move(page.next);
            if (!page.hasMore)
                break;
        }
        EXPECT_EQ(shown, expected) << "pages of " << size;
    }
}

TEST_F(RepositoryOperationsTest, ACloneListsTheRemoteBranchesAndChecksOneOut) {
    makeRepository(repo());
    // Creates the branch without switching to it, so the clone starts on main and knows this one
    // only as a remote branch.
    test::git(repo(), {QStringLiteral("branch"), QStringLiteral("feature/ä")});
    const QString clone = home.file(QStringLiteral("clone"));
    test::git(home.path(), {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--"), repo(), clone});
    // A remote row's bare name: git makes the local branch that tracks it.
    ASSERT_TRUE(runner.checkout(QStringLiteral("feature/ä"), clone).success);
    EXPECT_EQ(runner.getRepositoryInfo(clone)->currentBranch(), QStringLiteral("feature/ä"));
    // The same repository is added under a second name, which gives two remotes with equal branch
    // names.
    test::git(clone, {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("upstream"), repo()});
    test::git(clone, {QStringLiteral("fetch"), QStringLiteral("-q"), QStringLiteral("upstream")});
    QStringList remote;
    for (const sites::GitBranch& branch : runner.getBranches(clone))
        if (branch.isRemote())
            remote.append(branch.name());
    // Branches of origin are listed without the remote's name, those of other remotes with it.
    // Otherwise the rows for main from both remotes would look the same.
    EXPECT_TRUE(remote.contains(QStringLiteral("feature/ä")));
    EXPECT_TRUE(remote.contains(QStringLiteral("upstream/main"))); // another remote keeps its name
    // Creating a branch also switches to it, as the last check shows. Git refuses a name with a
    // space, and that failed attempt leaves "topic" checked out.
    EXPECT_TRUE(runner.runGitCommand(createBranchArguments(QStringLiteral("topic")), clone).success);
    EXPECT_FALSE(runner.runGitCommand(createBranchArguments(QStringLiteral("two words")), clone).success);
    EXPECT_EQ(runner.getRepositoryInfo(clone)->currentBranch(), QStringLiteral("topic"));
}

TEST_F(RepositoryOperationsTest, FetchAndPullNeverWaitForAPassword) {
    makeRepository(repo());
    // A remote that asks for credentials: without a prompt git fails at once with its message.
    test::LoopbackHttpServer server;
    // The 401 with a Basic challenge is what makes git look for a user name and password; a plain
    // error status would not lead to a prompt at all.
    test::HttpResponse challenge = test::HttpResponse::text("credentials needed", 401);
    challenge.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"git\"")));
    server.route("GET", QStringLiteral("/x.git/info/refs"), challenge);
    test::git(repo(), {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                       server.url(QStringLiteral("/x.git")).toString()});
    // Both commands run while the list is being built, before the first result is checked. Each
    // has to reach the server at least once, hence the two requests expected below.
    for (const auto& result : {fetchAll(runner, repo()), pull(runner, repo())}) {
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.error.contains(QStringLiteral("terminal prompts disabled"))) << result.error.toStdString();
    }
    EXPECT_GE(server.requestCount(), 2);

    // GIT_TERMINAL_PROMPT only governs git's own questions. Ssh asks for itself, and BatchMode=yes
    // is what makes it fail instead.
    const auto environment = remoteEnvironment({});
    EXPECT_EQ(environment.value(QStringLiteral("GIT_TERMINAL_PROMPT")), QStringLiteral("0"));
    EXPECT_EQ(environment.value(QStringLiteral("GIT_SSH_COMMAND")), QStringLiteral("ssh -o BatchMode=yes"));
    // A command already in the environment is kept and gets the option appended. Without one, the
    // second argument takes its place in the same way, as the next check shows.
    EXPECT_EQ(remoteEnvironment({{QStringLiteral("GIT_SSH_COMMAND"), QStringLiteral("ssh -i key")}})
                  .value(QStringLiteral("GIT_SSH_COMMAND")),
              QStringLiteral("ssh -i key -o BatchMode=yes"));
    EXPECT_EQ(remoteEnvironment({}, QStringLiteral("my-ssh -F conf")).value(QStringLiteral("GIT_SSH_COMMAND")),
              QStringLiteral("my-ssh -F conf -o BatchMode=yes"));
    // Git prefers GIT_SSH_COMMAND to GIT_SSH, so adding the former here would silently put the
    // user's own program out of use.
    EXPECT_FALSE(remoteEnvironment({{QStringLiteral("GIT_SSH"), QStringLiteral("/bin/my-ssh")}})
                     .contains(QStringLiteral("GIT_SSH_COMMAND")));
}

TEST_F(RepositoryOperationsTest, AFetchOverSshUsesTheUsersOwnSshCommandInBatchMode) {
    makeRepository(repo());
    const QString recorded = home.file(QStringLiteral("ssh-arguments"));
    const QString ssh = home.file(QStringLiteral("my ssh"));
    test::writeFile(ssh, "#!/bin/sh\necho \"$@\" >> '" + recorded.toUtf8() + "'\necho 'my ssh says no' >&2\nexit 255\n");
    QFile::setPermissions(ssh, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Git hands core.sshCommand to a shell, so the path with its space needs the inner quotes to
    // stay one word.
    test::git(repo(), {QStringLiteral("config"), QStringLiteral("core.sshCommand"), QLatin1Char('\'') + ssh + QLatin1Char('\'')});
    test::git(repo(), {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                       QStringLiteral("ssh://git@example.invalid/shop.git")});
    const auto fetched = fetchAll(runner, repo());
    EXPECT_FALSE(fetched.success);
    EXPECT_TRUE(fetched.error.contains(QStringLiteral("my ssh says no"))) << fetched.error.toStdString();
    const QByteArray arguments = test::readFile(recorded);
    // The option must come directly after the configured command and before the host, which git
    // adds itself; ssh would take what follows the host as the remote command.
    EXPECT_TRUE(arguments.startsWith("-o BatchMode=yes")) << arguments.toStdString();
    EXPECT_TRUE(arguments.contains("example.invalid"));
}

TEST(DisplayText, LongTextsAreCutWithANote) {
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("+line %1\n").arg(i);
    // The last piece has no newline after it and still counts as a line, which makes 1001.
    text += QString(50, QLatin1Char('x'));
    const TextLines whole = splitForDisplay(text);
    EXPECT_FALSE(whole.cut);
    EXPECT_TRUE(whole.note.isEmpty());
    EXPECT_EQ(whole.lines.size(), 1001);

    // The first limit is for the whole text, the second for a single line. At eight to ten
    // characters a line, newline included, 1000 characters hold about 111 lines, well below the
    // 200 allowed here.
    const TextLines cut = splitForDisplay(text, 1000, 20);
    EXPECT_TRUE(cut.cut);
    EXPECT_LT(cut.lines.size(), 200);
    EXPECT_EQ(cut.lines.first(), QStringLiteral("+line 0"));
    EXPECT_TRUE(cut.note.contains(QStringLiteral("the first"))) << cut.note.toStdString();

    // The total limit is far away, so only the line limit applies. The result may be up to two
    // characters longer than that limit, and the note must say that lines were shortened.
    const TextLines longLine = splitForDisplay(QString(5000, QLatin1Char('y')), 1'000'000, 100);
    ASSERT_EQ(longLine.lines.size(), 1);
    EXPECT_LE(longLine.lines[0].size(), 102);
    EXPECT_TRUE(longLine.note.contains(QStringLiteral("shortened")));
    // An empty text has to give no lines at all, although a plain split of an empty QString gives
    // one empty item.
    EXPECT_TRUE(splitForDisplay(QString()).lines.isEmpty());
}
