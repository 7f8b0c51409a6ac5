/*
 * Checks the status screen against a real repository: staging and unstaging, git's errors, and the
 * diff sheet. The fixture leaves one modified and one untracked file, and a test then acts through
 * row buttons, keys or accessible actions and waits until the reloaded model shows the result. Git
 * runs in the background and each reload replaces the lists, so rows are looked up again by
 * section and path after a change. The lists and the error text are separate: a failed read sets
 * the error and keeps the last lists in the model.
 */
#include "GitViewSupport.h"

#include "git/views/FileDiffSheet.h"
#include "git/views/FileStatusDelegate.h"
#include "git/views/FileStatusModel.h"
#include "git/views/LinesView.h"
#include "git/views/StatusView.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::git;
using namespace velmora::git::views;
using velmora::test::named;
using velmora::test::pressAccessibly;
using velmora::test::waitUntil;
using Section = FileStatusModel::Section;

namespace {

class StatusViewTest : public test::GitViewFixture {
protected:
    // Leaves exactly one unstaged change and one untracked file, and nothing staged. The counts
    // expected in the tests, such as two files after Stage All, rest on this.
    void SetUp() override {
        test::makeRepository(repo());
        test::commitFile(repo(), QStringLiteral("tracked.txt"), QStringLiteral("old"));
        test::writeFile(file(QStringLiteral("tracked.txt")), "new\n");
        test::writeFile(file(QStringLiteral("neu datei ö.txt")), "fresh\n");
    }
    // Waits for a status that is not empty, so it suits only a repository with changes; on a clean
    // tree the wait would run out and fail. The model tester is attached before the view is shown,
    // so it also watches the rows of the first load arrive.
    std::unique_ptr<StatusView> showView() {
        auto view = std::make_unique<StatusView>(repo(), services);
        tester = std::make_unique<QAbstractItemModelTester>(view->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        view->resize(900, 600);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return !view->isLoading() && !view->model()->status().isEmpty(); }));
        return view;
    }
    // Asks the condition only once loading has ended, because until then the model may still hold
    // the lists from before the action. Returns false when the time runs out, so callers assert on
    // it.
    bool settles(StatusView& view, const std::function<bool(const WorkingTreeStatus&)>& condition) {
        return waitUntil([&] { return !view.isLoading() && condition(view.model()->status()); });
    }
    // Scrolls first, since the click is aimed at the row's rectangle inside the list. The buttons
    // come from the delegate for this very row, as different rows offer different ones.
    void clickRow(StatusView& view, const QModelIndex& index, int button) {
        view.list()->scrollTo(index);
        test::clickRowButton(*view.list(), view.list()->visualRect(index), FileStatusDelegate::buttonsFor(index),
                             button);
    }

    // Handed to every view the tests open. As a fixture member it outlives those views, which are
    // locals of the test bodies.
    views::GitScreenServices services{runner, {}};
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(StatusViewTest, StagesAndUnstagesAFileFromItsRowByMouseAndByKeyboard) {
    auto view = showView();
    FileStatusModel& model = *view->model();
    // Headings are rows of the model too, so row numbers do not count files; the tests find files
    // with indexOf.
    EXPECT_EQ(model.data(model.index(0)).toString(), QStringLiteral("Unstaged Changes"));
    const QModelIndex untracked = model.indexOf(Section::Untracked, QStringLiteral("neu datei ö.txt"));
    ASSERT_TRUE(untracked.isValid());
    EXPECT_EQ(FileStatusDelegate::buttonsFor(untracked).size(), 1); // no Diff for an untracked file
    EXPECT_FALSE(test::present<QPushButton>(*view, QStringLiteral("Unstage All"))); // nothing staged yet

    clickRow(*view, untracked, FileStatusDelegate::StageOrUnstage);
    ASSERT_TRUE(settles(*view, [](const WorkingTreeStatus& s) { return s.untracked.isEmpty(); }));
    // The earlier index belonged to the untracked section and the lists before the reload, so the
    // file is looked up again under Staged.
    const QModelIndex staged = model.indexOf(Section::Staged, QStringLiteral("neu datei ö.txt"));
    ASSERT_TRUE(staged.isValid());
    // The last commit does not have this file, so git reports it as added, not modified.
    EXPECT_EQ(model.fileAt(staged)->status, GitFileStatus::Status::Added);

    // Keyboard: the current row and Return unstage it.
    view->list()->setFocus();
    // Return acts on the current row, so the list needs both the focus and this selection before
    // the key is sent.
    view->list()->setCurrentIndex(staged);
    EXPECT_EQ(named<QPushButton>(*view, QStringLiteral("Unstage"))->text(), QStringLiteral("Unstage"));
    QTest::keyClick(view->list(), Qt::Key_Return);
    // Checks both lists: the file must leave Staged and also come back as untracked, not vanish.
    ASSERT_TRUE(settles(*view, [](const WorkingTreeStatus& s) { return s.staged.isEmpty() && s.untracked.size() == 1; }));
}

TEST_F(StatusViewTest, StageAllAndUnstageAllThroughTheirAccessibleActions) {
    auto view = showView();
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Stage All")));
    // The modified file and the untracked one are both staged, which makes two.
    ASSERT_TRUE(settles(*view, [](const WorkingTreeStatus& s) { return s.staged.size() == 2; }));
    EXPECT_FALSE(named<QPushButton>(*view, QStringLiteral("Stage All"))->isEnabled());
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Unstage All")));
    // Only the tracked file returns to the unstaged list; the new one goes back to untracked and
    // is not counted here.
    ASSERT_TRUE(settles(*view, [](const WorkingTreeStatus& s) { return s.staged.isEmpty() && s.unstaged.size() == 1; }));
}

TEST_F(StatusViewTest, ACleanTreeShowsTheCleanStateAndAFailedReadSaysWhyAndKeepsTheLists) {
    // Commits everything the fixture left behind, so that the tree is clean before the view opens.
    test::git(repo(), {QStringLiteral("add"), QStringLiteral("-A")});
    test::git(repo(), {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("all")});
    // Built directly because the fixture's helper waits for changes, and a clean tree has none.
    StatusView view(repo(), services);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    EXPECT_TRUE(view.model()->status().isEmpty());
    EXPECT_FALSE(named<QPushButton>(view, QStringLiteral("Stage All"))->isEnabled());
    EXPECT_FALSE(test::present<QPushButton>(view, QStringLiteral("Unstage All")));

    test::writeFile(file(QStringLiteral("x.txt")), "x\n");
    view.loadStatus();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading() && view.model()->status().untracked.size() == 1; }));
    // Points the open view at a folder that does not exist, while its model still holds the one
    // untracked file from the last good read.
    view.setRepositoryPath(home.file(QStringLiteral("not a repository")));
    view.loadStatus();
    // Depends on loadStatus having marked the view as loading before it returns; otherwise this
    // would pass before the failed read had ended.
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    EXPECT_EQ(view.model()->status().untracked.size(), 1);
    EXPECT_TRUE(view.errorText().contains(QStringLiteral("does not exist"))) << view.errorText().toStdString();
    // The model keeps its lists, but the changed-files list is not on screen while the read error
    // is shown.
    EXPECT_FALSE(test::present<QWidget>(view, QStringLiteral("Changed Files")));
}

TEST_F(StatusViewTest, ACorruptRepositoryAndALockedIndexShowGitsOwnError) {
    auto view = showView();
    // Staging while another git holds the index lock: the row stays and git says why.
    test::writeFile(repo() + QStringLiteral("/.git/index.lock"), "");
    const QModelIndex untracked = view->model()->indexOf(Section::Untracked, QStringLiteral("neu datei ö.txt"));
    ASSERT_TRUE(untracked.isValid());
    view->stageOrUnstage(untracked);
    ASSERT_TRUE(waitUntil([&] { return !view->errorText().isEmpty(); }));
    EXPECT_TRUE(view->errorText().contains(QStringLiteral("index.lock': File exists"))) << view->errorText().toStdString();
    EXPECT_TRUE(named<QLabel>(*view, QStringLiteral("Git Error"))->isVisible());
    // With the lock gone, a successful reload is what clears the error.
    QFile::remove(repo() + QStringLiteral("/.git/index.lock"));
    view->loadStatus();
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading() && view->errorText().isEmpty(); }));

    // The commit HEAD names is gone: no clean tree, but git's words.
    const QString headObject = test::git(repo(), {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}).trimmed();
    // Git stores a loose object under the first two digits of its hash, with the rest as the file
    // name: ab12cd... lies in objects/ab/12cd.... The removal is asserted because a packed object
    // would have no such file.
    ASSERT_TRUE(QFile::remove(repo() + QStringLiteral("/.git/objects/") + headObject.left(2) + QLatin1Char('/') +
                              headObject.mid(2)));
    view->loadStatus();
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading() && !view->errorText().isEmpty(); }));
    EXPECT_TRUE(view->errorText().contains(QStringLiteral("bad object HEAD"))) << view->errorText().toStdString();
    EXPECT_FALSE(test::present<QWidget>(*view, QStringLiteral("Changed Files")));
}

TEST_F(StatusViewTest, TheDiffSheetShowsTheFilesDiffAndCutsAVeryLongOne) {
    QByteArray big;
    // Replaces the one-line file before the view opens, so the first load already sees the large
    // change.
    for (int i = 0; i < 200000; ++i)
        big += "a line of the generated file number " + QByteArray::number(i) + "\n";
    test::writeFile(file(QStringLiteral("tracked.txt")), big); // about 9 MB of diff
    auto view = showView();
    const QModelIndex changed = view->model()->indexOf(Section::Unstaged, QStringLiteral("tracked.txt"));
    ASSERT_TRUE(changed.isValid());
    clickRow(*view, changed, FileStatusDelegate::Diff);
    FileDiffSheet* sheet = nullptr;
    // Also waits for rows, since the checks below read the lines straight away.
    ASSERT_TRUE(waitUntil([&] { return (sheet = test::shownDialog<FileDiffSheet>()) && !sheet->isLoading() && sheet->lines()->model()->rowCount() > 0; }));
    const QStringList lines = sheet->lines()->lines();
    // A diff puts the removed line ahead of the added ones, so this line and the first added one
    // lie before the cut and must survive it.
    EXPECT_TRUE(lines.contains(QStringLiteral("-old")));
    EXPECT_TRUE(lines.contains(QStringLiteral("+a line of the generated file number 0")));
    // The whole diff would have 200000 added lines, one removed line and the headers; fewer than
    // 200000 shows that it was cut.
    EXPECT_LT(lines.size(), 200000);
    EXPECT_TRUE(sheet->note().contains(QStringLiteral("the first"))) << sheet->note().toStdString();
    pressAccessibly(named<QPushButton>(*sheet, QStringLiteral("Close")));
    EXPECT_TRUE(waitUntil([] { return !test::shownDialog<FileDiffSheet>(); }));
}

TEST_F(StatusViewTest, TheStagedDiffOfARename) {
    // Throws away the fixture's edit, so the move is the only change to this file and it does not
    // also appear as unstaged.
    test::git(repo(), {QStringLiteral("checkout"), QStringLiteral("--"), QStringLiteral("tracked.txt")});
    test::git(repo(), {QStringLiteral("mv"), QStringLiteral("--"), QStringLiteral("tracked.txt"), QStringLiteral("moved ä.txt")});
    auto view = showView();
    const QModelIndex renamed = view->model()->indexOf(Section::Staged, QStringLiteral("moved ä.txt"));
    ASSERT_TRUE(renamed.isValid());
    // The row is found by its new path, while the text it shows names both the old and the new
    // one.
    EXPECT_EQ(view->model()->data(renamed, FileStatusModel::PathRole).toString(),
              QStringLiteral("tracked.txt → moved ä.txt"));
    view->list()->setCurrentIndex(renamed);
    // Uses the view's own Diff button, which acts on the current row, instead of the button inside
    // the row.
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Diff")));
    FileDiffSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = test::shownDialog<FileDiffSheet>()) && !sheet->isLoading(); }));
    // The content did not change, so the diff has only headers and no changed lines. By default
    // git writes non-ASCII names in quoted, escaped form; the plain name expected here requires
    // that quoting to be off.
    EXPECT_TRUE(sheet->lines()->lines().contains(QStringLiteral("rename to moved ä.txt")));
    sheet->close();
}
