/*
 * Drives the notes and statistics tabs the way a user would: each view is shown, its command runs
 * in the background, and the test waits for it before reading the model. A stub bundle on PATH
 * prints stored output for the tab tests, so their counts and texts are known. Opening a note ends
 * in the fixture's recording lists instead of a real program. The last test bypasses the views and
 * checks the facts gathered for the overview.
 */
#include "RailsViewSupport.h"

#include "models/ProjectSite.h"
#include "rails/views/ListingModel.h"
#include "rails/views/RailsWiring.h"
#include "rails/views/SiteNotesView.h"
#include "rails/views/SiteStatsView.h"
#include "ui/SearchBar.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace velmora;
using namespace velmora::rails;
using namespace velmora::rails::views;
using velmora::test::waitUntil;

namespace {

class NotesAndStatsTabs : public test::RailsViewFixture {
protected:
    // The third argument of the command, notes or stats, chooses the stored file. The warning goes
    // to stderr first, so every run also proves that such noise does not disturb the parsing.
    // arg() fills both places marked %1.
    void stubOutputs() {
        const QString outputs = test::fixturePath(QStringLiteral("rails_outputs"));
        stubBundle(
            QStringLiteral(
                "echo 'warning: already initialized constant X' >&2\n"
                "case \"$3\" in notes) cat '%1/rails_notes.txt';; stats) cat '%1/rails_stats.txt';; esac\n")
                .arg(outputs));
    }
};

} // namespace

TEST_F(NotesAndStatsTabs, NotesAreFilteredAndOpenInTheEditorOrTheirDefaultApplication) {
    stubOutputs();
    ProjectSite site(QStringLiteral("shop"), project());
    SiteNotesView view(site, services());
    // Attached before the view is shown, so it also watches the first filling of the model. In
    // Fatal mode a broken model rule aborts the run at once.
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.state() == RailsTabFrame::State::Content; }));
    EXPECT_EQ(view.model()->rowCount(), 4);
    EXPECT_FALSE(view.encodingNote()->isVisible());
    view.typePicker()->setCurrentIndex(1);
    // setCurrentIndex does not send activated, which Qt reserves for a choice by the user, so the
    // signal is sent by hand.
    emit view.typePicker()->activated(1); // TODO
    EXPECT_EQ(view.model()->rowCount(), 2);
    // The search works on top of the type filter: of the two notes left, one contains "cents".
    QTest::keyClicks(view.searchBar()->field(), QStringLiteral("cents"));
    ASSERT_EQ(view.model()->rowCount(), 1);
    EXPECT_EQ(view.model()->index(0, 1).data().toString(), QStringLiteral("app/models/product.rb:4"));
    // The keys are added to what is already there, so the field now holds "centszzz", which
    // matches nothing.
    QTest::keyClicks(view.searchBar()->field(), QStringLiteral("zzz"));
    EXPECT_EQ(view.state(), RailsTabFrame::State::NoMatch);
    // Both filters are cleared, so row 0 below is the first of all the notes again.
    view.searchBar()->setText(QString());
    emit view.typePicker()->activated(0);

    view.table()->setCurrentIndex(view.model()->index(0, 0));
    QTest::mouseClick(view.openButton(), Qt::LeftButton);
    // The editor file does not exist yet, so the note opens through its URL, which cannot carry
    // the line number.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0],
              QUrl::fromLocalFile(project() + QStringLiteral("/app/controllers/posts_controller.rb")));

    // Creating the file after the view was built shows that the editor is looked for when a note
    // is opened, not once at the start.
    const QString editor = services().editorTools.first();
    test::writeFile(editor, "#!/bin/sh\n");
    QTest::keyClick(view.table(), Qt::Key_Return);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0],
              (QStringList{editor, QStringLiteral("-g"),
                           project() + QStringLiteral("/app/controllers/posts_controller.rb:6")}));
}

// A Latin-1 byte in the output: the notes are listed, the byte as U+FFFD, and the tab says once
// that the output was not UTF-8.
TEST_F(NotesAndStatsTabs, NotesOutputThatIsNotUtf8IsListedWithANote) {
    const QString latin = project() + QStringLiteral("/latin_notes.txt");
    // The byte E9 alone is é in Latin-1 but not valid UTF-8. The space after it also ends the C++
    // hex escape, which would otherwise take in further hex digits.
    test::writeFile(latin, QByteArray("app/models/latin.rb:\n  * [ 2] [TODO] caf\xe9 prices\n\n"));
    stubBundle(QStringLiteral("cat '%1'\n").arg(latin));
    ProjectSite site(QStringLiteral("shop"), project());
    SiteNotesView view(site, services());
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.state() == RailsTabFrame::State::Content; }));
    ASSERT_EQ(view.model()->rowCount(), 1);
    EXPECT_EQ(view.model()->index(0, 2).data().toString(), QStringLiteral("caf\uFFFD prices"));
    EXPECT_TRUE(view.encodingNote()->isVisible());
    EXPECT_EQ(view.encodingNote()->text(), notUtf8Note());
}

TEST_F(NotesAndStatsTabs, StatisticsShowCardsAndRowsAndWarningsAloneAreEmpty) {
    stubOutputs();
    ProjectSite site(QStringLiteral("shop"), project());
    SiteStatsView view(site, services());
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.state() == RailsTabFrame::State::Content; }));
    EXPECT_EQ(view.cardValues(), (QStringList{QStringLiteral("96"), QStringLiteral("74"), QStringLiteral("6"),
                                              QStringLiteral("1:0.1")}));
    ASSERT_EQ(view.model()->rowCount(), 4);
    EXPECT_EQ(view.model()->index(3, 0).data().toString(), QStringLiteral("Model tests"));
    // The row of tests has a background of its own and the first row has none, which sets test
    // code apart in the table.
    EXPECT_TRUE(view.model()->index(3, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(view.model()->index(0, 0).data(Qt::BackgroundRole).isValid());

    // The next run fails with exit code 1 but prints only a warning. The tab must then be empty,
    // without an error message.
    stubBundle(QStringLiteral("echo 'warning: something odd' >&2; exit 1\n"));
    QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    EXPECT_EQ(view.state(), RailsTabFrame::State::Empty);
    EXPECT_FALSE(view.errorMessage());
}

TEST_F(NotesAndStatsTabs, TheOverviewGetsTheStatisticsAndNotesOfTheSameCommands) {
    test::RailsFixtureApp app;
    // No stub is set in this test, so the command is answered by the bundle already on PATH.
    const auto facts = overviewCodeFacts(app.site(), nullptr);
    ASSERT_TRUE(facts.stats);
    EXPECT_EQ(facts.stats->controllers, 5);
    // The total also counts blank lines and comments, so it must be larger than the lines of code.
    EXPECT_GT(facts.stats->totalLines, facts.stats->codeLOC);
    ASSERT_EQ(facts.notes.size(), 4);
    EXPECT_EQ(facts.notes[0].type, QStringLiteral("OPTIMIZE"));
}
