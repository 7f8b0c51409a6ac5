/*
 * Feeds listing text to the notes and statistics parsers and checks the records they return,
 * without running a command. For each parser, one test reads output captured from the fixture
 * application and another uses handmade text with broken or unusual lines. The expected counts and
 * values of the first kind depend on the captured files, so both must change together.
 */
#include "RailsFixture.h"

#include "rails/RailsNotes.h"
#include "rails/RailsStats.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::rails;

TEST(NotesParsing, TheFixtureNotesComeSortedByFileAndLine) {
    const auto notes = parseRailsNotesOutput(test::capturedOutput(QStringLiteral("rails_notes.txt")));
    // The size is asserted first, because indexing a shorter list below would be out of range.
    ASSERT_EQ(notes.size(), 4);
    EXPECT_EQ(notes[0].filePath, QStringLiteral("app/controllers/posts_controller.rb"));
    EXPECT_EQ(notes[0].type, NoteType::Optimize);
    EXPECT_EQ(notes[1].lineNumber, 2);
    EXPECT_EQ(notes[1].annotation, QStringLiteral("TODO"));
    EXPECT_EQ(notes[1].text, QStringLiteral("paginate the product list"));
    EXPECT_EQ(notes[2].type, NoteType::Fixme);
    EXPECT_EQ(notes[3].filePath, QStringLiteral("app/models/product.rb"));
}

TEST(NotesParsing, OddLinesAreSkippedAndTagsKeepTheirText) {
    // Two lines are skipped: the one before any file header and the one numbered x1. The rest sort
    // to a.rb 0, 2 and 10, then b.rb 2.
    const auto notes = parseRailsNotesOutput(QStringLiteral(
        "* [1] [TODO] before any file\nb.rb:\n  * [ 2] [todo] low\n\na.rb:\n\n  * [10] [ DEPRECATED ] x:\n"
        "  * [x1] [TODO] bad\n  * [99999999999999999999] [NOTE] big\n  * [2] [HACK] y\n"));
    ASSERT_EQ(notes.size(), 4);
    EXPECT_EQ(notes[0].lineNumber, 0);
    EXPECT_EQ(notes[1].filePath, QStringLiteral("a.rb"));
    EXPECT_EQ(notes[1].type, NoteType::Hack);
    // Spaces inside the brackets belong to the tag, and an unknown tag gets the type Note.
    EXPECT_EQ(notes[2].annotation, QStringLiteral(" DEPRECATED "));
    EXPECT_EQ(notes[2].text, QStringLiteral("x:"));
    EXPECT_EQ(notes[2].type, NoteType::Note);
    // The type is matched without regard to case, while the annotation keeps its spelling.
    EXPECT_EQ(notes[3].type, NoteType::Todo);
    EXPECT_EQ(notes[3].annotation, QStringLiteral("todo"));
}

TEST(StatsParsing, TheFixtureTableGivesCategoriesAndTotals) {
    const auto listing = parseRailsStatsOutput(test::capturedOutput(QStringLiteral("rails_stats.txt")));
    ASSERT_EQ(listing.categories.size(), 4);
    EXPECT_EQ(listing.categories[0].name, QStringLiteral("Controllers"));
    EXPECT_EQ(listing.categories[0].classes, 5);
    EXPECT_EQ(listing.categories[3].name, QStringLiteral("Model tests"));
    ASSERT_TRUE(listing.totals);
    EXPECT_EQ(*listing.totals, (RailsStatTotals{96, 74, 6, QStringLiteral("1:0.1")}));
}

TEST(StatsParsing, RowsAndSummariesFollowTheTableRules) {
    // Rows count only after the header, so Early is ignored. Short has too few cells and Total
    // feeds the totals, which leaves A as the one category.
    const auto listing = parseRailsStatsOutput(QStringLiteral(
        "| Early | 1 | 1 | 1 | 1 | 1 | 1 |\nwarning: x\n| Name | Lines | LOC | Classes | Methods | M/C | "
        "LOC/M |\n"
        "| A | 1,000 | 2.5 | 3 | 4 | 5 | 6 |\n| Short | 1 | 2 |\n| Total | 3000 | 1 | 1 | 1 | 1 | 1 |\n"
        "Code LOC: 1200 Test LOC: 800 Code to Test Ratio: 1:0.7\n"));
    ASSERT_EQ(listing.categories.size(), 1);
    // "1,000" and "2.5" are not plain integers, so they read as 0 without losing the row.
    EXPECT_EQ(listing.categories[0].lines, 0);
    EXPECT_EQ(listing.categories[0].loc, 0);
    EXPECT_EQ(listing.categories[0].classes, 3);
    // The 3000 comes from the Total row, but the code and test figures come from the summary line,
    // not from that row's other cells.
    EXPECT_EQ(*listing.totals, (RailsStatTotals{3000, 1200, 800, QStringLiteral("1:0.7")}));

    // The good first summary does not survive the unreadable second one: no totals remain.
    EXPECT_FALSE(parseRailsStatsOutput(QStringLiteral("Code LOC: 1 Test LOC: 2 Code to Test Ratio: 1:2\n"
                                                      "Code LOC: x Test LOC: Code to Test Ratio:\n"))
                     .totals);
    // A summary without a Total row still gives totals, with 0 total lines.
    EXPECT_EQ(parseRailsStatsOutput(QStringLiteral("Code LOC: 1 Test LOC: 2 Code to Test Ratio: 1:2"))
                  .totals->totalLines,
              0);
}
