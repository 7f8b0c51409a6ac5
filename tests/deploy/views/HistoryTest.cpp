/*
 * Checks the deployment history list, the sheet that shows one record's details, and the opening
 * of deployed addresses. Most tests hand records straight to the view through show() and then act
 * on rows by mouse or keyboard; the last one lets a real deployment feed the list through the
 * manager. Sheets are found as the dialog currently shown, so a test that opens two waits for the
 * first to be gone. Addresses that get opened are collected in openedUrls and not sent to a
 * browser.
 */
#include "DeployViewSupport.h"

#include "deploy/views/DeploymentDetailsSheet.h"
#include "deploy/views/DeploymentHistoryModel.h"
#include "deploy/views/DeploymentHistoryView.h"
#include "deploy/views/LogLinesView.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace velmora::deploy::views;
using test::shownDialog;

namespace {

class HistoryTest : public DeployViewTest {
protected:
    std::unique_ptr<DeploymentHistoryView> view;

    // The view goes first, as it was built on services that belong to the base fixture.
    void TearDown() override {
        view.reset();
        DeployViewTest::TearDown();
    }
    // With a repository the list is limited to that repository's records; with nullopt it keeps
    // them all, whatever they belong to.
    DeploymentHistoryView& show(const QList<DeploymentRecord>& records,
                                std::optional<GitRepository> repository) {
        view = std::make_unique<DeploymentHistoryView>(*services, std::move(repository));
        view->setHistory(records);
        view->resize(700, 500);
        view->show();
        return *view;
    }
    // visualRect answers in the coordinates of the viewport, so clicks at this rectangle must be
    // sent to list()->viewport() and not to the list itself.
    QRect rowRect(int row) const { return view->list()->visualRect(view->model().index(row)); }
};

} // namespace

TEST_F(HistoryTest, AnEmptyHistoryShowsTheEmptyStateWithoutACount) {
    DeploymentRecord elsewhere = finishedRecord(DeploymentStatus::Success);
    // A record with no repository does not match the one on show. The history is therefore not
    // empty, but the filtered list is, and the empty state must go by the latter.
    elsewhere.repository.reset();
    const GitRepository repository = project.repository();
    show({elsewhere}, repository);
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_TRUE(view->countText().isEmpty());
    EXPECT_TRUE(showsText(*view, line("No Deployments Yet")));
    view->setHistory({finishedRecord(DeploymentStatus::Success)});
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_EQ(view->countText(), line("1 deployments"));
}

TEST_F(HistoryTest, ARowOpensItsDetailsAsTheyWereWhenClicked) {
    // This record has no completion time, so its sheet must leave out the Completed and Duration
    // rows. Its environment is given as "STAGING" and is displayed as "Staging".
    DeploymentRecord running =
        DeploymentRecord::make(test::kamalTarget({{line("environment"), line("STAGING")}}),
                               project.previousCommit(), project.repository());
    running.status = DeploymentStatus::Running;
    QStringList logs;
    for (int i = 0; i < 3000; ++i)
        logs.append(QStringLiteral("line %1").arg(i));
    // The 59.9 seconds are cut, not rounded, so the sheet must read 59s.
    DeploymentRecord failed = finishedRecord(DeploymentStatus::Failed, std::nullopt, logs, 59.9);
    failed.result->error = line("Kamal deployment failed: boom");
    show({running, failed}, std::nullopt);

    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, rowRect(0).topLeft() + QPoint(60, 20));
    auto* sheet = shownDialog<DeploymentDetailsSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->deployment().id, running.id);
    const QStringList rows = sheet->infoRows();
    EXPECT_TRUE(rows.contains(line("Environment: Staging")));
    EXPECT_TRUE(rows.contains(line("Hash: ") + project.previousCommit().hash()));
    // The rows are joined into one string so that a single search covers every row, including a
    // label with some value after it.
    EXPECT_FALSE(rows.join(u'|').contains(line("Completed")));
    EXPECT_FALSE(rows.join(u'|').contains(line("Duration")));
    EXPECT_EQ(sheet->cardTitles(), (QStringList{line("Deployment Information"), line("Commit Information")}));
    EXPECT_TRUE(showsText(*sheet, line("Running")));
    // The values are selected with the mouse once the sheet is on screen.
    QLabel* hash = nullptr;
    // The label is found by its text, since the sheet offers no accessor for it.
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (label->text() == project.previousCommit().hash())
            hash = label;
    ASSERT_TRUE(hash);
    ASSERT_TRUE(waitUntil([hash] {
        return hash->textInteractionFlags() == (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }));
    // A double click selects one word, and a hash has no breaks in it, so the whole hash must end
    // up selected.
    QTest::mouseDClick(hash, Qt::LeftButton, {}, QPoint(4, hash->height() / 2));
    EXPECT_EQ(hash->selectedText(), project.previousCommit().hash());
    // The sheet is deleted some time after Close. Waiting for the guarded pointer to clear keeps
    // the next shownDialog() from finding this first sheet again.
    QPointer<DeploymentDetailsSheet> first(sheet);
    pressAccessibly(control<QPushButton>(*sheet, line("Close")));
    ASSERT_TRUE(waitUntil([&first] { return !first; }));

    // The keyboard reaches the second row and opens it with Return.
    view->list()->setFocus();
    view->list()->setCurrentIndex(view->model().index(1));
    QTest::keyClick(view->list(), Qt::Key_Return);
    sheet = shownDialog<DeploymentDetailsSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->deployment().id, failed.id);
    EXPECT_TRUE(sheet->infoRows().contains(line("Duration: 59s")));
    EXPECT_TRUE(sheet->infoRows().contains(line("Error: Kamal deployment failed: boom")));
    QLabel* error = nullptr;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (label->text() == line("Kamal deployment failed: boom"))
            error = label;
    ASSERT_TRUE(error);
    EXPECT_TRUE(
        waitUntil([error] { return error->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard); }));
    EXPECT_FALSE(sheet->infoRows().join(u'|').contains(line("Environment")));
    ASSERT_TRUE(sheet->logView());
    // The model holds all 3000 lines while the view stays at most 200 pixels high, so a long log
    // scrolls inside the sheet and does not stretch it.
    EXPECT_EQ(sheet->logView()->model()->rowCount(), 3000);
    EXPECT_LE(sheet->logView()->maximumHeight(), 200);
    EXPECT_TRUE(sheet->cardTitles().contains(line("Deployment Logs")));
}

TEST_F(HistoryTest, OpenAppearsOnlyForAnAddressAndOpensOnlyWebAddresses) {
    // Three rows for three cases: a web address, an address with another scheme, and none at all.
    show({finishedRecord(DeploymentStatus::Success, line("https://shop.example.com")),
          finishedRecord(DeploymentStatus::Success, line("javascript:alert(1)")),
          finishedRecord(DeploymentStatus::Success)},
         std::nullopt);
    // The button drawn in the first row.
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {},
                      DeploymentHistoryDelegate::openButtonRect(rowRect(0)).center());
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls[0], QUrl(line("https://shop.example.com")));
    EXPECT_FALSE(shownDialog<DeploymentDetailsSheet>()) << "the Open button is not a row click";

    // The keyboard's button follows the current row.
    view->list()->setCurrentIndex(view->model().index(1));
    // The button is present because the record has an address, but pressing it must open nothing.
    // The count stays at the 1 left by the first row.
    pressAccessibly(control<QPushButton>(*view, line("Open deployment address")));
    EXPECT_EQ(openedUrls.size(), 1) << "a link that is not http or https is not opened";
    view->list()->setCurrentIndex(view->model().index(2));
    EXPECT_FALSE(shows<QPushButton>(*view, line("Open deployment address")));

    // A result card with neither address nor error holds only its title.
    view->showDetails(2);
    auto* sheet = shownDialog<DeploymentDetailsSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->cardTitles().contains(line("Deployment Result")));
    EXPECT_FALSE(sheet->infoRows().join(u'|').contains(line("URL:")));
    // A record without log lines gets no log view, so callers must expect null here.
    EXPECT_FALSE(sheet->logView());
}

TEST_F(HistoryTest, TheListFollowsTheManagersHistory) {
    project.script(line("deploy"), "echo done\n");
    // Built directly and never given records by setHistory(), so whatever it lists must have come
    // from the manager.
    DeploymentHistoryView history(*services, project.repository());
    EXPECT_TRUE(history.showsEmptyState());
    // Empty until the callback runs, then true or false for the outcome. Only the arrival is
    // waited for; the value is not checked.
    std::optional<bool> finished;
    manager->deploy(test::kamalTarget({{line("has_setup"), line("true")}}), project.previousCommit(),
                    project.repository(), &receiver, [&finished](auto outcome) { finished = bool(outcome); });
    ASSERT_TRUE(waitUntil([&finished] { return finished.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(history.model().rowCount(), 1);
    EXPECT_EQ(history.countText(), line("1 deployments"));
}
