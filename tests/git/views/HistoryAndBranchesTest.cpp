/*
 * Drives the commit history and the branch list against real git repositories in a temporary home,
 * and checks what the views show as well as what git itself reports. The views load in the
 * background, so a test shows one and waits for rows or a signal before it reads anything.
 * HistoryTest records the folders the view asks to open. BranchesTest clones a local repository
 * before each test, which gives it remote branches without a network.
 */
#include "GitViewSupport.h"

#include "git/views/BranchListModel.h"
#include "git/views/BranchesView.h"
#include "git/views/CommitDetailView.h"
#include "git/views/CommitHistoryView.h"
#include "git/views/CommitListModel.h"
#include "git/views/LinesView.h"
#include "git/views/NewBranchSheet.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::git::views;
using velmora::test::named;
using velmora::test::pressAccessibly;
using velmora::test::waitUntil;

namespace {

class HistoryTest : public test::GitViewFixture {
protected:
    // The callback captures this and touches shownFolders only when it is called. That is why it
    // may be set up before the list, which is constructed after it.
    GitScreenServices services{runner, [this](const QString& folder) { shownFolders.append(folder); }};
    QStringList shownFolders;
};

// Feeds a fast-import stream to git.
void importCommits(const QString& repo, const QByteArray& stream) {
    QProcess process;
    process.setWorkingDirectory(repo);
    process.start(QStringLiteral("git"), {QStringLiteral("fast-import"), QStringLiteral("--quiet")});
    process.write(stream);
    // fast-import reads until its input ends, so without this it would wait for more until the
    // timeout.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

QString head(const QString& repo) {
    return test::git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}).trimmed();
}

} // namespace

TEST_F(HistoryTest, TheHistoryComesAPageAtATimeWithTheNewestSelected) {
    test::makeRepository(repo());
    // 129 more commits in one go (fast-import), so the history has two pages.
    QByteArray stream;
    // The commit times rise by one second each, so "Change 129" is the newest. The number after
    // "data" is the length of the message in bytes without the line break: "Change 7" gives 8.
    for (int i = 1; i <= 129; ++i) {
        const QByteArray message = "Change " + QByteArray::number(i);
        stream += "commit refs/heads/main\ncommitter Ada Tester <ada@example.test> " + QByteArray::number(1700000000 + i) +
                  " +0000\ndata " + QByteArray::number(message.size()) + "\n" + message + "\n";
        // The first imported commit takes the branch's present tip as its parent; without this
        // line it would start a separate history. The "^0" is needed because a branch may not name
        // itself as its own starting point. Later commits follow the one before them in the
        // stream.
        if (i == 1)
            stream += "from refs/heads/main^0\n";
        stream += "M 644 inline file.txt\ndata " + QByteArray::number(message.size()) + "\n" + message + "\n\n";
    }
    importCommits(repo(), stream);
    CommitHistoryView view(repo(), services);
    // In fatal mode a wrong row signal or index aborts the test at once, also while the second
    // page is being added.
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.resize(1100, 700);
    view.show();
    // Rows alone are not enough, as detail() is null until a commit has been selected.
    ASSERT_TRUE(waitUntil([&] { return view.model()->rowCount() > 0 && view.detail(); }));
    // The repository holds 1 + 129 = 130 commits. The first page stops at 100, and Load More
    // brings the other 30.
    EXPECT_EQ(view.countText(), QStringLiteral("100 commits"));
    EXPECT_EQ(view.detail()->commit().hash(), head(repo()));
    EXPECT_EQ(view.list()->currentIndex().row(), 0);
    ASSERT_TRUE(waitUntil([&] { return !view.detail()->isLoadingDiff(); }));
    EXPECT_TRUE(view.detail()->changes().join(QLatin1Char('\n')).contains(QStringLiteral("Author:")));

    pressAccessibly(named<QPushButton>(view, QStringLiteral("Load More")));
    ASSERT_TRUE(waitUntil([&] { return view.model()->rowCount() == 130; }));
    EXPECT_EQ(view.countText(), QStringLiteral("130 commits"));
    // The second page must be added below the first, so the oldest commit comes last.
    EXPECT_EQ(view.model()->commits().last().message(), QStringLiteral("First commit"));
    EXPECT_FALSE(test::present<QPushButton>(view, QStringLiteral("Load More")));
}

TEST_F(HistoryTest, CommitDetailsCopyTheFullHashChecksOutAndShowTheFolder) {
    test::makeRepository(repo());
    test::commitFile(repo(), QStringLiteral("a.txt"), QStringLiteral("Second"));
    CommitHistoryView view(repo(), services);
    view.resize(1100, 700);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.model()->rowCount() == 2 && view.detail(); }));
    // Keyboard: Down selects the older commit and its details replace the pane.
    view.list()->setFocus();
    QTest::keyClick(view.list(), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return view.detail()->commit().message() == QStringLiteral("First commit"); }));
    // Taken only after the wait, since a pointer read earlier could still name the pane of the
    // newer commit.
    CommitDetailView* detail = view.detail();
    const QString older = detail->commit().hash();

    pressAccessibly(named<QPushButton>(*detail, QStringLiteral("Copy Hash")));
    EXPECT_EQ(QApplication::clipboard()->text(), older);
    // A full SHA-1 hash has 40 hex digits, so this tells it from a short one.
    EXPECT_EQ(older.size(), 40);
    pressAccessibly(named<QPushButton>(*detail, QStringLiteral("Show in Folder")));
    EXPECT_EQ(shownFolders, QStringList{repo()});
    bool checkedOut = false;
    // Connected before the button is pressed, so the signal cannot be missed.
    QObject::connect(detail, &CommitDetailView::checkoutFinished, detail, [&](bool ok) { checkedOut = ok; });
    pressAccessibly(named<QPushButton>(*detail, QStringLiteral("Checkout This Commit")));
    ASSERT_TRUE(waitUntil([&] { return checkedOut; }));
    EXPECT_EQ(head(repo()), older);
}

TEST_F(HistoryTest, ANewRepositoryHasNoCommitsAndAFolderOrHistoryGitCannotReadSaysWhy) {
    QDir().mkpath(repo());
    // Each call builds a new view, so it reads the folder as it is on disk at that moment. The row
    // count stays 0 in all three cases, so only the commitsLoaded signal tells that loading has
    // ended.
    auto countAfterLoad = [this] {
        CommitHistoryView view(repo(), services);
        bool loaded = false;
        QObject::connect(&view, &CommitHistoryView::commitsLoaded, &view, [&] { loaded = true; });
        view.show();
        EXPECT_TRUE(waitUntil([&] { return loaded; }));
        EXPECT_FALSE(view.detail());
        return view.countText();
    };
    EXPECT_TRUE(countAfterLoad().contains(QStringLiteral("not a git repository")));
    test::git(repo(), {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    EXPECT_EQ(countAfterLoad(), QStringLiteral("0 commits"));
    test::git(repo(), {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                       QStringLiteral("-m"), QStringLiteral("one")});
    const QString object = head(repo());
    // Git stores a loose object under its hash, with the first two digits as the folder and the
    // rest as the file name. Removing it leaves a branch that points to a commit git cannot read,
    // while the folder is still a repository.
    ASSERT_TRUE(QFile::remove(repo() + QStringLiteral("/.git/objects/") + object.left(2) + QLatin1Char('/') + object.mid(2)));
    EXPECT_TRUE(countAfterLoad().contains(QStringLiteral("bad object HEAD")));
}

class BranchesTest : public test::GitViewFixture {
protected:
    // The second branch must exist before the clone is made. The clone then has it as a remote
    // branch only, because cloning creates a local branch just for the one checked out.
    void SetUp() override {
        test::makeRepository(repo());
        test::git(repo(), {QStringLiteral("branch"), QStringLiteral("feature/zwei")});
        test::git(home.path(), {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--"), repo(), clone()});
    }
    QString clone() const { return home.file(QStringLiteral("clone ö")); }
    GitScreenServices services{runner, {}};
};

TEST_F(BranchesTest, ACloneListsLocalAndRemoteBranchesAndChecksOutARemoteOne) {
    BranchesView view(clone(), QStringLiteral("main"), services);
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.resize(800, 500);
    view.show();
    BranchListModel& model = *view.model();
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() > 0; }));
    EXPECT_EQ(model.data(model.index(0)).toString(), QStringLiteral("Local Branches"));
    // The last argument chooses between remote (true) and local (false) branches. The remote one
    // is looked up without its "origin/" prefix.
    const QModelIndex remote = model.indexOf(QStringLiteral("feature/zwei"), true);
    ASSERT_TRUE(remote.isValid());
    EXPECT_FALSE(model.indexOf(QStringLiteral("feature/zwei"), false).isValid());
    EXPECT_TRUE(model.data(model.indexOf(QStringLiteral("main"), false), BranchListModel::IsCurrentRole).toBool());

    // The row has to be in view first, because the click goes to a point in the viewport.
    view.list()->scrollTo(remote);
    test::clickRowButton(*view.list(), view.list()->visualRect(remote), {{1, QStringLiteral("Checkout")}}, 1);
    // Checking out the remote branch creates a local one of the same name and makes it current.
    // The index is looked up on each try, since an older one does not survive a reset of the
    // model.
    ASSERT_TRUE(waitUntil([&] {
        const QModelIndex local = model.indexOf(QStringLiteral("feature/zwei"), false);
        return local.isValid() && model.data(local, BranchListModel::IsCurrentRole).toBool();
    }));
    // Keyboard: back to main with the row's Checkout button.
    view.list()->setCurrentIndex(model.indexOf(QStringLiteral("main"), false));
    pressAccessibly(named<QPushButton>(view, QStringLiteral("Checkout")));
    ASSERT_TRUE(waitUntil([&] {
        return model.data(model.indexOf(QStringLiteral("main"), false), BranchListModel::IsCurrentRole).toBool();
    }));
}

TEST_F(BranchesTest, TheNewBranchSheetCreatesKeepsACancelledNameAndStaysOpenOnARejectedOne) {
    BranchesView view(clone(), QStringLiteral("main"), services);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.model()->rowCount() > 0; }));
    NewBranchSheet* sheet = view.openNewBranchSheet();
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    QTest::keyClicks(sheet->nameField(), QStringLiteral("two words"));
    pressAccessibly(named<QPushButton>(*sheet, QStringLiteral("Cancel")));
    // The view keeps the text, not the sheet, so the next sheet can start with it.
    EXPECT_EQ(view.newBranchName(), QStringLiteral("two words"));

    // This call replaces the pointer to the cancelled sheet, which is not used again.
    sheet = view.openNewBranchSheet();
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("two words"));
    bool failed = false;
    QObject::connect(sheet, &NewBranchSheet::creationFailed, &view, [&] { failed = true; });
    // Return submits the name as the Create button does. The space is not caught beforehand: git
    // refuses the name, and its message appears in the sheet.
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return failed; }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->errorText().contains(QStringLiteral("'two words' is not a valid branch name")))
        << sheet->errorText().toStdString();

    sheet->nameField()->clear();
    QTest::keyClicks(sheet->nameField(), QStringLiteral("topic-"));
    // The "ü" is sent as text with no key code, to stand for a letter that has no plain ASCII key.
    QTest::sendKeyEvent(QTest::Click, sheet->nameField(), Qt::Key_unknown, QStringLiteral("ü"), Qt::NoModifier);
    pressAccessibly(sheet->createButton());
    // Creating a branch also checks it out, so the test waits for both.
    ASSERT_TRUE(waitUntil([&] {
        const QModelIndex created = view.model()->indexOf(QStringLiteral("topic-ü"), false);
        return created.isValid() && view.model()->data(created, BranchListModel::IsCurrentRole).toBool();
    }));
    // A successful creation clears the remembered name, unlike Cancel.
    EXPECT_TRUE(view.newBranchName().isEmpty());
}
