/*
 * These tests pin down the geometry of the relationship diagram using tables built in memory, with
 * no database or widget. The layout functions turn a list of tables into centre points keyed by
 * table name, and contentSize() derives the canvas from those points. Other functions pair up
 * tables by foreign key, find where a line leaves a node and shape its arrowhead. The expected
 * numbers rest on nodes 200 wide and 120 high, with centres 250 apart in the grid and hierarchy,
 * so changing either means recomputing them.
 */
#include "SchemaFixtures.h"

#include "database/views/schema/DiagramLayout.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::database::views;
using test::table;

namespace {

// Names run t0, t1 and so on. They have to be unique because positions are looked up by name; a
// count of zero gives an empty list.
std::vector<DatabaseTable> named(int count) {
    std::vector<DatabaseTable> tables;
    for (int i = 0; i < count; ++i)
        tables.push_back(table(QStringLiteral("t%1").arg(i)));
    return tables;
}

// The circle and arrow positions come from trigonometry, so exact equality would fail on rounding.
void expectNear(QPointF actual, QPointF expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
}

} // namespace

TEST(DiagramLayout, GridFillsRowsOfTheSquareRootAndSizesTheCanvas) {
    const auto positions = diagram::gridLayout(named(5));
    // Five tables make three columns, the square root 2.24 rounded up. A centre lies at 150 + 250
    // * column and 110 + 250 * row, so t4, in row 1 and column 1, is at (400, 360).
    const QPointF expected[] = {{150, 110}, {400, 110}, {650, 110}, {150, 360}, {400, 360}};
    for (int i = 0; i < 5; ++i)
        expectNear(positions.value(QStringLiteral("t%1").arg(i)), expected[i]);
    // The furthest centres are at x 650 and y 360, which leaves 300 to the right and 220 below.
    // With no positions the canvas falls back to 800 by 600.
    EXPECT_EQ(diagram::contentSize(positions), QSizeF(950, 580));
    EXPECT_TRUE(diagram::gridLayout({}).isEmpty());
    EXPECT_EQ(diagram::contentSize({}), QSizeF(800, 600));
}

TEST(DiagramLayout, CircleStartsRightOfTheCentreAndGoesClockwise) {
    auto four = diagram::circularLayout(named(4));
    ASSERT_TRUE(four);
    expectNear(four->value(QStringLiteral("t0")), {500, 300});
    // The centre is (300, 300) with radius 200. Since y grows downwards on screen, going clockwise
    // puts t1 below the centre.
    expectNear(four->value(QStringLiteral("t1")), {300, 500});
    expectNear(four->value(QStringLiteral("t2")), {100, 300});
    expectNear(four->value(QStringLiteral("t3")), {300, 100});
    auto ten = diagram::circularLayout(named(10));
    expectNear(ten->value(QStringLiteral("t0")), {700, 400}); // radius 300 around (400, 400)
    // An empty list gives no result at all here, whereas gridLayout() returns an empty map.
    EXPECT_FALSE(diagram::circularLayout({}));
}

TEST(DiagramLayout, SingleTableInEachLayout) {
    const auto one = named(1);
    expectNear(diagram::gridLayout(one).value(QStringLiteral("t0")), {150, 110});
    // A lone table still sits on the circle, 200 to the right of the centre, and not in the
    // middle.
    expectNear(diagram::circularLayout(one)->value(QStringLiteral("t0")), {500, 300});
    expectNear(diagram::hierarchicalLayout(one).value(QStringLiteral("t0")), {150, 50});
}

TEST(DiagramLayout, HierarchyPutsEachTableOneRowBelowWhatItReferences) {
    // A table goes below the deepest table it references: comments points at users in row 0 and
    // posts in row 1, so it lands in row 2 at y 50 + 2 * 250 = 550. Within a row the input order
    // decides, which puts tags to the right of users.
    const std::vector<DatabaseTable> tables{table(QStringLiteral("users")), table(QStringLiteral("posts"), {"users"}),
                                            table(QStringLiteral("comments"), {"posts", "users"}),
                                            table(QStringLiteral("tags"))};
    const auto positions = diagram::hierarchicalLayout(tables);
    expectNear(positions.value(QStringLiteral("users")), {150, 50});
    expectNear(positions.value(QStringLiteral("tags")), {400, 50});
    expectNear(positions.value(QStringLiteral("posts")), {150, 300});
    expectNear(positions.value(QStringLiteral("comments")), {150, 550});
}

TEST(DiagramLayout, CyclesSelfReferencesAndMissingTargetsShareTheLastRow) {
    // A self reference and a pair that reference each other, beside one root.
    std::vector<DatabaseTable> tables{table(QStringLiteral("root")), table(QStringLiteral("nodes"), {"nodes"}),
                                      table(QStringLiteral("as"), {"bs"}), table(QStringLiteral("bs"), {"as"}),
                                      table(QStringLiteral("orphans"), {"ghosts"})};
    // None of the last four can be placed below a finished row: nodes waits for itself, as and bs
    // wait for each other, and ghosts is not in the list. They share the row after the last one
    // placed, in input order.
    auto positions = diagram::hierarchicalLayout(tables);
    expectNear(positions.value(QStringLiteral("root")), {150, 50});
    expectNear(positions.value(QStringLiteral("nodes")), {150, 300});
    expectNear(positions.value(QStringLiteral("as")), {400, 300});
    expectNear(positions.value(QStringLiteral("bs")), {650, 300});
    expectNear(positions.value(QStringLiteral("orphans")), {900, 300});

    // No root at all: every table in the row at y 300.
    tables.erase(tables.begin());
    positions = diagram::hierarchicalLayout(tables);
    for (const DatabaseTable& t : tables)
        EXPECT_EQ(positions.value(t.name).y(), 300) << t.name.toStdString();
}

TEST(DiagramLayout, RelationshipsSkipMissingTargetsAndKeepDuplicates) {
    // Two foreign keys lead to users and one to a table that is not in the list, so two lines
    // remain. Their ids differ although both ends are the same.
    DatabaseTable posts = table(QStringLiteral("posts"), {"users", "users", "ghosts"});
    const std::vector<DatabaseTable> tables{table(QStringLiteral("users")), posts};
    const auto lines = diagram::relationships(tables);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].fromTable->name, QStringLiteral("posts"));
    EXPECT_EQ(lines[0].toTable->name, QStringLiteral("users"));
    EXPECT_NE(lines[0].id, lines[1].id);
}

TEST(DiagramLayout, EdgePointsAndArrowArms) {
    // The line leaves the node where it crosses the border: 100 from the centre on the left and
    // right, 60 at the top and bottom.
    expectNear(*diagram::edgePoint({150, 110}, {400, 110}), {250, 110});
    expectNear(*diagram::edgePoint({400, 110}, {150, 110}), {300, 110});
    expectNear(*diagram::edgePoint({150, 110}, {150, 360}), {150, 170});
    expectNear(*diagram::edgePoint({150, 360}, {150, 110}), {150, 300});
    expectNear(*diagram::edgePoint({150, 110}, {400, 360}), {210, 170}); // exactly diagonal: top or bottom
    // With both centres in the same place there is no direction, so no point is returned.
    EXPECT_FALSE(diagram::edgePoint({100, 100}, {100, 100}));
    // The arms trail back from the tip, 10 long and 0.5 radians to either side: 300 - 10 *
    // cos(0.5) = 291.22 and 110 ± 10 * sin(0.5).
    const auto [first, second] = diagram::arrowArms({300, 110}, 0);
    EXPECT_NEAR(first.x(), 291.22, 0.01);
    EXPECT_NEAR(first.y(), 114.79, 0.01);
    EXPECT_NEAR(second.x(), 291.22, 0.01);
    EXPECT_NEAR(second.y(), 105.21, 0.01);
}

TEST(DiagramLayout, ZoomStepsStopAtTheirBounds) {
    double level = 1.0;
    // Each step multiplies by 1.2. The fourth would give 2.0736 and is held at 2.0, where further
    // steps have no effect.
    for (double expected : {1.2, 1.44, 1.728, 2.0, 2.0}) {
        level = diagram::zoomIn(level);
        EXPECT_NEAR(level, expected, 1e-9);
    }
    level = 1.0;
    for (int i = 0; i < 6; ++i)
        level = diagram::zoomOut(level);
    // Six divisions by 1.2 give 0.3349; a seventh would give 0.279, so it stops at exactly 0.3.
    EXPECT_NEAR(level, 0.3349, 1e-4);
    EXPECT_EQ(diagram::zoomOut(level), 0.3);
}

TEST(DiagramLayout, NodeColumnGroupsAndTheMoreCount) {
    DatabaseTable t;
    for (int i = 0; i < 5; ++i)
        t.columns.push_back(test::column(QStringLiteral("k%1").arg(i), QStringLiteral("integer"), false,
                                         {QStringLiteral("PRIMARY KEY")}));
    for (int i = 0; i < 10; ++i)
        t.columns.push_back(test::column(QStringLiteral("c%1").arg(i)));
    EXPECT_EQ(diagram::keyColumns(t).size(), 5u);
    EXPECT_EQ(diagram::otherColumns(t).size(), 10u);
    // Fifteen columns leave 8 uncounted, so seven are allowed for. The table below has exactly
    // seven and therefore gets no count.
    EXPECT_EQ(diagram::nodeMoreCount(t), 8);

    DatabaseTable seven;
    // The match on "id" is case-sensitive, so ID and Id fall in with user_id and name among the
    // other columns.
    for (const char* name : {"id", "ID", "user_id", "name", "created_at", "updated_at", "Id"})
        seven.columns.push_back(test::column(QString::fromLatin1(name)));
    EXPECT_FALSE(diagram::nodeMoreCount(seven));
    ASSERT_EQ(diagram::keyColumns(seven).size(), 1u); // only the exact "id"
    EXPECT_EQ(diagram::otherColumns(seven).size(), 4u); // without created_at and updated_at
}
