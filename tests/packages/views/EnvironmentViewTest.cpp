/*
 * Drives the environment tab against a real .env file in a temporary site and compares the file's
 * bytes with what the tab shows. SetUp copies the Rails fixture before the view is built, because
 * the view reads the file as it opens and showView waits for that first read to end. Edits stay in
 * the view's memory until a save, whose result arrives later through the event loop, so the tests
 * wait on a signal or a state before they look at the file. The last test checks the naming rule
 * alone, without a view.
 */
#include "PackagesViewSupport.h"

#include "packages/views/AddVariableSheet.h"
#include "packages/views/EnvRows.h"
#include "packages/views/SiteEnvironmentView.h"
#include "ui/Dialogs.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace velmora::packages;
using namespace velmora::packages::views;
using velmora::test::named;
using velmora::test::pressAccessibly;
using velmora::test::waitUntil;
using State = SiteEnvironmentView::State;

namespace {

class EnvironmentViewTest : public test::PackagesViewFixture {
protected:
    void SetUp() override { test::copyFixture(QStringLiteral("packages/rails_site"), project()); }
    std::unique_ptr<SiteEnvironmentView> showView() { return test::showTab<SiteEnvironmentView>(QSize(900, 600), site); }
    QByteArray envFile() const { return test::readFile(project() + QStringLiteral("/.env")); }
};

} // namespace

// Takes one variable the whole way: typed into the sheet, refused, corrected, held in memory, then
// written. The file is read before the view opens, so the last comparison covers the comments and
// the layout as well as the new line.
TEST_F(EnvironmentViewTest, AVariableAddedThroughTheSheetIsSavedAndTheFileKeepsItsComments) {
    const QByteArray before = envFile();
    auto view = showView();
    QAbstractItemModelTester tester(view->list()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(view->state(), State::List);
    ASSERT_EQ(view->variables().size(), 5);
    // A quoted value may span lines: these three physical lines are one variable, and its value
    // keeps the quotes and line breaks as they stand in the file.
    EXPECT_EQ(view->variables()[4].value, QStringLiteral("\"-----BEGIN KEY-----\nline two\n-----END KEY-----\""));

    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Add Variable")));
    AddVariableSheet* sheet = view->addSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    // This breaks the rule twice, with lowercase letters and with a space. Return submits like the
    // button does, and the refused sheet stays open with its text, so the field has to be cleared
    // before the next try.
    QTest::keyClicks(sheet->nameField(), QStringLiteral("api key"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_EQ(sheet->errorMessage(), QStringLiteral("Variable name should be uppercase letters, numbers, and "
                                                    "underscores only (e.g., DATABASE_URL)"));
    sheet->nameField()->clear();
    // The spaces around the name are trimmed before it is checked and stored, so the list gets
    // API_KEY.
    QTest::keyClicks(sheet->nameField(), QStringLiteral("  API_KEY  "));
    QTest::keyClicks(sheet->valueField(), QStringLiteral("s3cr3t value"));
    pressAccessibly(sheet->addButton());
    // addSheet() gives null once the sheet has closed. The sheet pointer taken above must not be
    // used after this wait.
    ASSERT_TRUE(waitUntil([&] { return !view->addSheet(); }));
    ASSERT_EQ(view->variables().size(), 6);
    EXPECT_EQ(view->variables().last().name, QStringLiteral("API_KEY"));
    // Accepting the sheet changes only the list. Nothing reaches the disk until Save All is
    // pressed below.
    EXPECT_TRUE(view->hasUnsavedChanges());
    EXPECT_TRUE(test::present<QPushButton>(*view, QStringLiteral("Save Now")));

    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Save All (1 change)")));
    ASSERT_TRUE(waitUntil([&] { return !view->hasUnsavedChanges(); }));
    // Exact equality shows that the save appended one line and left the older bytes alone. The
    // value is written without quotes although it contains a space.
    EXPECT_EQ(envFile(), before + "API_KEY=s3cr3t value\n");
    EXPECT_FALSE(test::present<QPushButton>(*view, QStringLiteral("Save Now")));
}

// Follows one value through masking, editing and saving, then deletes a row. The steps build on
// each other: the save brings the change count back to zero, which is why the later delete is
// counted as 1 and not 2.
TEST_F(EnvironmentViewTest, ValuesAreMaskedAndAnEditRewritesOnlyItsLine) {
    const QByteArray before = envFile();
    auto view = showView();
    view->list()->setFocus();
    view->list()->setCurrentIndex(view->list()->model()->index(1, 0)); // SMTP_HOST
    // The mask has to cover the accessible text too, or a screen reader would speak a value that
    // is hidden on screen.
    EXPECT_FALSE(view->list()->model()->index(1, 0).data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("localhost")));
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Show value")));
    EXPECT_TRUE(view->list()->model()->index(1, 0).data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("localhost")));
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Edit")));
    auto* value = named<QPlainTextEdit>(*view, QStringLiteral("Variable Value"));
    // Selecting all makes the typed text replace localhost; without it the new text would be put
    // in beside the old.
    value->selectAll();
    QTest::keyClicks(value, QStringLiteral("mail.internal"));
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Save")));
    // The inner Save only takes the edit into the list as one pending change; Save All writes the
    // file.
    EXPECT_EQ(view->changeCount(), 1);
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Save All (1 change)")));
    ASSERT_TRUE(waitUntil([&] { return !view->hasUnsavedChanges(); }));
    QByteArray expected = before;
    // Swapping just this pair in the old bytes gives the expected file, so a reordered line or a
    // lost comment elsewhere would fail the comparison.
    expected.replace("SMTP_HOST=localhost", "SMTP_HOST=mail.internal");
    EXPECT_EQ(envFile(), expected);

    // Show Values unmasks every row; Delete removes at once and is counted.
    named<QCheckBox>(*view, QStringLiteral("Show Values"))->click();
    EXPECT_TRUE(view->list()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("sqlite3")));
    view->list()->setCurrentIndex(view->list()->model()->index(0, 0));
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Delete")));
    // Five variables less the deleted one. The file still holds all five, as the delete is pending
    // until the next save.
    EXPECT_EQ(view->variables().size(), 4);
    EXPECT_TRUE(test::present<QPushButton>(*view, QStringLiteral("Save All (1 change)")));
}

// A save writes the variables as they were when it began. When its result comes in, only the edits
// it carried may be marked as saved, or SECOND would look stored while the file lacks it.
TEST_F(EnvironmentViewTest, EditsMadeWhileASaveRunsStayUnsaved) {
    auto view = showView();
    view->addVariable(QStringLiteral("FIRST"), QStringLiteral("1"));
    // The spy is connected before the save starts, so the signal cannot be missed.
    QSignalSpy saved(view.get(), &SiteEnvironmentView::saved);
    view->saveEnvFile();
    view->addVariable(QStringLiteral("SECOND"), QStringLiteral("2")); // before the save's result arrives
    ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }));
    EXPECT_TRUE(envFile().contains("FIRST=1"));
    EXPECT_TRUE(view->hasUnsavedChanges());
    // Two variables were added and FIRST was written, which leaves one pending change.
    EXPECT_EQ(view->changeCount(), 1);
    EXPECT_FALSE(envFile().contains("SECOND"));
}

// The second save starts from what the first wrote: it neither finds the file changed under it
// nor races the first to the file.
TEST_F(EnvironmentViewTest, ASaveAskedForWhileOneRunsWritesBothEditsWithoutAConflict) {
    auto view = showView();
    const QByteArray before = envFile();
    // Queued answers are shared by the whole program, so leftovers are dropped here, and again at
    // the end in case the Discard was not used up.
    ui::MessageBox::clearNextAnswers();
    ui::MessageBox::setNextAnswer(QMessageBox::Discard); // Reload, were the conflict asked
    QSignalSpy saved(view.get(), &SiteEnvironmentView::saved);
    // Connected after showView has waited out the first read, so it counts only reloads.
    QSignalSpy loaded(view.get(), &SiteEnvironmentView::loaded);
    view->addVariable(QStringLiteral("FIRST"), QStringLiteral("1"));
    view->saveEnvFile();
    view->addVariable(QStringLiteral("SECOND"), QStringLiteral("2")); // before the first save's result
    view->saveEnvFile();
    // Each request ends in a saved signal of its own, hence two and not one for both.
    ASSERT_TRUE(waitUntil([&] { return saved.count() == 2; }));
    EXPECT_EQ(envFile(), before + "FIRST=1\nSECOND=2\n");
    EXPECT_FALSE(view->hasUnsavedChanges());
    EXPECT_TRUE(loaded.isEmpty()); // nothing was reloaded over the edits
    EXPECT_NE(ui::MessageBox::lastTitle(), QStringLiteral("The File Changed on Disk"));
    ui::MessageBox::clearNextAnswers();
}

// A site without a .env is an ordinary start, shown as Empty and not as Error. Opening the tab and
// cancelling the sheet must not create the file.
TEST_F(EnvironmentViewTest, AMissingFileShowsTheEmptyStateAndCancellingTheSheetWritesNothing) {
    QFile::remove(project() + QStringLiteral("/.env"));
    auto view = showView();
    EXPECT_EQ(view->state(), State::Empty);
    // With no pending changes the button reads plain "Save All", without a count, and is disabled.
    EXPECT_FALSE(named<QPushButton>(*view, QStringLiteral("Save All"))->isEnabled());
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Add First Variable")));
    ASSERT_TRUE(view->addSheet());
    pressAccessibly(view->addSheet()->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return !view->addSheet(); }));
    EXPECT_FALSE(QFile::exists(project() + QStringLiteral("/.env")));
}

TEST_F(EnvironmentViewTest, AFileThatCannotBeReadIsNeverWrittenAndOpensInTheEditor) {
    // The byte 0xFF never occurs in valid UTF-8, so the file cannot be read as text.
    const QByteArray notText = "A=1\nB=\xff\n";
    test::writeFile(project() + QStringLiteral("/.env"), notText);
    QStringList opened;
    // The callback stands in for the editor: it records the path that Open in Editor hands over.
    auto view = test::showTab<SiteEnvironmentView>(QSize(900, 600), site, nullptr,
                                                    [&opened](const QString& path) { opened.append(path); });
    ASSERT_EQ(view->state(), State::Error);
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Open in Editor")));
    EXPECT_EQ(opened, QStringList{view->envFilePath()});
    // Variables can still be added in the Error state, which makes it possible to ask for a save
    // that has to be refused.
    view->addVariable(QStringLiteral("NEW"), QStringLiteral("1"));
    QSignalSpy saved(view.get(), &SiteEnvironmentView::saved);
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Save Now")));
    // The signal marks the end of an attempt, not its success: it comes although the file stays as
    // it was, and the edit stays pending.
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
    EXPECT_EQ(envFile(), notText);
    EXPECT_TRUE(view->errorMessage().value_or(QString()).contains(QStringLiteral("open it in an editor")));
    EXPECT_TRUE(view->hasUnsavedChanges());
}

// Runs both answers to the conflict question. Reload takes the file from disk and drops the
// pending edit; Overwrite writes the view's variables and drops what was added on disk since the
// last read.
TEST_F(EnvironmentViewTest, AChangeOnDiskAfterTheReadIsReloadedOrOverwrittenAsAsked) {
    auto view = showView();
    view->addVariable(QStringLiteral("MINE"), QStringLiteral("1"));
    const QByteArray theirs = envFile() + "THEIRS=1\n";
    test::writeFile(project() + QStringLiteral("/.env"), theirs);
    QSignalSpy loaded(view.get(), &SiteEnvironmentView::loaded);
    // The answer must be queued before the click, since the question comes up during the save.
    ui::MessageBox::setNextAnswer(QMessageBox::Discard); // Reload
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Save All (1 change)")));
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }));
    EXPECT_EQ(ui::MessageBox::lastTitle(), QStringLiteral("The File Changed on Disk"));
    EXPECT_EQ(envFile(), theirs);
    EXPECT_FALSE(view->hasUnsavedChanges());
    EXPECT_EQ(view->variables().last().name, QStringLiteral("THEIRS"));

    // MINE was lost in the reload, so it is added again. The view now knows the file up to THEIRS
    // but not LATER, which makes the next save a conflict as well.
    view->addVariable(QStringLiteral("MINE"), QStringLiteral("1"));
    test::writeFile(project() + QStringLiteral("/.env"), theirs + "LATER=1\n");
    ui::MessageBox::setNextAnswer(QMessageBox::Save); // Overwrite
    pressAccessibly(named<QPushButton>(*view, QStringLiteral("Save All (1 change)")));
    // LATER is gone and MINE follows THEIRS. The file can change before the view has handled the
    // result, so the pending flag gets a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return envFile() == theirs + "MINE=1\n"; }));
    ASSERT_TRUE(waitUntil([&] { return !view->hasUnsavedChanges(); }));
}

// An empty result means the name is accepted. After trimming, a name starts with a letter from A
// to Z and goes on with such letters, digits or underscores.
TEST(AddVariableName, TheSheetsRule) {
    const QString pattern = QStringLiteral("Variable name should be uppercase letters, numbers, and underscores only "
                                           "(e.g., DATABASE_URL)");
    for (const char* accepted : {"A", "A1_", "  API_KEY  ", "\tDB\t"})
        EXPECT_EQ(addVariableNameError(QString::fromUtf8(accepted)), QString()) << accepted;
    // The cases break the rule in different ways: lowercase, a leading digit or underscore, a
    // hyphen, an inner space. The last holds accented capitals in UTF-8, which are uppercase but
    // outside A to Z.
    for (const char* rejected : {"database_url", "Database_Url", "1ABC", "_ABC", "A-B", "A B", "\xC3\x89T\xC3\x89"})
        EXPECT_EQ(addVariableNameError(QString::fromUtf8(rejected)), pattern) << rejected;
    // Nothing is left after trimming, which gets a message of its own instead of the one about the
    // pattern.
    EXPECT_EQ(addVariableNameError(QStringLiteral("   ")), QStringLiteral("Variable name is required"));
}
