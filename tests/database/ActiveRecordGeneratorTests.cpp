/*
 * Checks the text that a QueryAST turns into, as SQL and as a chain of Rails calls. Each test
 * fills a QueryAST by hand or with the builders from QueryBuilders.h, renders it through sql() or
 * ruby(), and compares the text exactly, as a whole or at one end, so spacing, quoting and clause
 * order all count. Nothing is run against a database or a Ruby interpreter. Several tests reuse
 * one variable q: assigning a fresh model drops the parts set before, and where no such assignment
 * stands, the next case builds on the last.
 */
#include "database/ActiveRecordGenerator.h"

#include "QueryBuilders.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace velmora::database;
using namespace velmora::test;
using K = ConditionOperator::Kind;
using velmora::AssociationType;

namespace {
QString sql(const QueryAST& q) {
    return ActiveRecordGenerator::generateSQL(q);
}
QString ruby(const QueryAST& q) {
    return ActiveRecordGenerator::generateActiveRecordCode(q);
}
} // namespace

// Values are written into the SQL itself, the text in single quotes and the number 30 bare. The
// Ruby test of the same example joins by association instead of by explicit columns.
TEST(SqlRendering, WorkedExample) {
    EXPECT_EQ(
        sql(workedExample(Join::inner(QStringLiteral("posts"), columns("users.id", "posts.user_id")))),
        QStringLiteral("SELECT id, name FROM users INNER JOIN posts ON users.id = posts.user_id WHERE name = "
                       "'John' AND age > 30 ORDER BY created_at DESC LIMIT 10 OFFSET 20"));
}

// The model name loses its namespace, is split into lower-case words joined by underscores, and
// has just its last word made plural: BlogPost gives blog_posts and Admin::User gives users.
// Person and Sheep cover irregular and unchanging plurals. An empty name still renders and leaves
// the text ending in a space after FROM.
TEST(SqlRendering, TableNamesAndSelections) {
    const std::pair<const char*, const char*> tables[] = {{"User", "SELECT * FROM users"},
                                                          {"Person", "SELECT * FROM people"},
                                                          {"Category", "SELECT * FROM categories"},
                                                          {"Address", "SELECT * FROM addresses"},
                                                          {"Sheep", "SELECT * FROM sheep"},
                                                          {"BlogPost", "SELECT * FROM blog_posts"},
                                                          {"BigItem", "SELECT * FROM big_items"},
                                                          {"Admin::User", "SELECT * FROM users"},
                                                          {"", "SELECT * FROM "}};
    for (const auto& [name, text] : tables)
        EXPECT_EQ(sql(model(name)), QLatin1String(text));

    QueryAST q = model("User");
    // The order of this list is the order of the output. An aggregate with an empty column counts
    // *, and AS appears just where an alias is set: COUNT(*) has none, STRING_AGG(name) has names.
    q.selections = {
        {Selection::AllColumns{}},
        {Selection::SpecificColumns{{QStringLiteral("id")}}},
        {Selection::Aggregate{AggregateFunction::Count, {}, {}}},
        {Selection::Aggregate{AggregateFunction::StringAgg, QStringLiteral("name"), QStringLiteral("names")}},
        {Selection::CalculatedColumn{QStringLiteral("a + b"), QStringLiteral("total")}},
        {Selection::RawSQL{QStringLiteral("1")}}};
    EXPECT_EQ(sql(q), QStringLiteral(
                          "SELECT *, id, COUNT(*), STRING_AGG(name) AS names, a + b AS total, 1 FROM users"));
}

TEST(SqlRendering, ClausesInOrder) {
    QueryAST q = model("User");
    // No columns are given, so the ON clause is worked out from HasMany and the model: the other
    // table holds the key, and User gives comments.user_id = users.id. With no selections set, the
    // join also narrows * to users.*, which keeps the columns of comments out of the user rows.
    q.joins.push_back({Join::Association{QStringLiteral("comments"), {AssociationType::HasMany{QStringLiteral("Comment"), {}, {}}}}});
    q.conditions.push_back(condition("comments.body", K::Like, ConditionValue::string(QStringLiteral("%x%"))));
    // The association becomes the join Rails makes, and the clauses after it stay in force.
    EXPECT_EQ(sql(q), QStringLiteral("SELECT users.* FROM users INNER JOIN comments ON comments.user_id = users.id "
                                     "WHERE comments.body LIKE '%x%'"));
    // An explicit base table replaces users in SELECT, FROM and the right side of ON. The foreign
    // key stays user_id, because it comes from the model name and not from the table.
    q.baseTable = QStringLiteral("people");
    EXPECT_TRUE(sql(q).startsWith(QStringLiteral("SELECT people.* FROM people INNER JOIN comments ON "
                                                 "comments.user_id = people.id")));

    q = model("User");
    q.conditions.push_back(condition("deleted_at", K::IsNull, ConditionValue::null()));
    // In SQL a condition's own operator links it to the one before it, so Or on status gives
    // deleted_at IS NULL OR status IN (...). The operator of the first condition has nothing to
    // link to and is not written.
    q.conditions.push_back(condition("status", K::In,
                                     ConditionValue::array({QStringLiteral("a"), QStringLiteral("b")}),
                                     LogicalOperator::Or));
    // Two groupings fold into one GROUP BY and one HAVING. Columns keep their order, status before
    // role and region, and the And on SUM(x) links it to the COUNT(*) condition of the first
    // grouping.
    Grouping first{.columns = {QStringLiteral("status")},
                   .havingConditions = {condition("COUNT(*)", K::GreaterThan, ConditionValue::integer(5))}};
    Grouping second{.columns = {QStringLiteral("role"), QStringLiteral("region")},
                    .havingConditions = {
                        condition("SUM(x)", K::LessThan, ConditionValue::integer(9), LogicalOperator::And)}};
    q.groupings = {first, second};
    q.orderings.push_back({.column = QStringLiteral("name"), .nullsPosition = NullsPosition::Last});
    // An offset of 0 is a set value and is written as OFFSET 0, while the nullopt further down
    // leaves OFFSET out.
    q.limits = Limit{10, 0};
    // Parts the text does not cover leave it unchanged.
    q.aggregations.push_back({});
    q.windowFunctions.push_back({});
    q.includes.push_back({.association = QStringLiteral("posts")});
    EXPECT_EQ(sql(q), QStringLiteral(
                          "SELECT * FROM users WHERE deleted_at IS NULL OR status IN ('a', 'b') GROUP BY "
                          "status, role, region HAVING COUNT(*) > 5 AND SUM(x) < 9 ORDER BY name ASC NULLS "
                          "LAST LIMIT 10 OFFSET 0"));
    q.limits = Limit{10, std::nullopt};
    EXPECT_TRUE(sql(q).endsWith(QStringLiteral("NULLS LAST LIMIT 10")));
}

// Each of the two conditions becomes a where call of its own. Equality takes a hash argument; >
// needs a string with a ? placeholder and the value behind it.
TEST(RubyRendering, WorkedExample) {
    EXPECT_EQ(ruby(workedExample({Join::Association{QStringLiteral("posts"), {}}})),
              QStringLiteral("User.joins(:posts).where(name: 'John').where('age > ?', 30).select('id', 'name')"
                             ".order(created_at: :desc).limit(10).offset(20)"));
    EXPECT_EQ(ruby(model("User")), QStringLiteral("User"));
}

TEST(RubyRendering, ConditionGroups) {
    // Renders a User query that has just these conditions and cuts off 4 characters, the length of
    // User, so the expected texts start at the first call.
    const auto where = [](std::vector<Condition> conditions) {
        QueryAST q = model("User");
        q.conditions = std::move(conditions);
        return ruby(q).mid(4);
    };
    const auto str = [](const char* s) { return ConditionValue::string(QString::fromLatin1(s)); };
    EXPECT_EQ(where({condition("name", K::Equals, str("John")),
                     condition("age", K::GreaterThan, ConditionValue::integer(30))}),
              QStringLiteral(".where(name: 'John').where('age > ?', 30)"));
    // The first Or condition opens the chain with a plain where. The second goes into .or(...),
    // whose argument has to be a relation of its own and so starts from the model again.
    EXPECT_EQ(where({condition("name", K::Equals, str("John"), LogicalOperator::Or),
                     condition("name", K::Equals, str("Jane"), LogicalOperator::Or)}),
              QStringLiteral(".where(name: 'John').or(User.where(name: 'Jane'))"));
    // Each Not condition gets its own where.not call, so a = 1 and b = 2 are ruled out separately
    // and not as a pair.
    EXPECT_EQ(where({condition("a", K::Equals, ConditionValue::integer(1), LogicalOperator::Not),
                     condition("b", K::Equals, ConditionValue::integer(2), LogicalOperator::Not)}),
              QStringLiteral(".where.not(a: 1).where.not(b: 2)"));
    // A dotted column tested for equality becomes a nested hash under its table name.
    EXPECT_EQ(where({condition("authors.name", K::Equals, str("Ann")),
                     condition("pages", K::GreaterThan, ConditionValue::integer(1), LogicalOperator::Not)}),
              QStringLiteral(".where(authors: { name: 'Ann' }).where.not('pages > ?', 1)"));
    // The input holds one quote and one backslash, and each comes out with a backslash before it.
    // The #{x} passes unchanged, since Ruby does not interpolate inside single quotes.
    EXPECT_EQ(where({condition("title", K::Equals, str("It's \\ #{x}"))}),
              QStringLiteral(".where(title: 'It\\'s \\\\ #{x}')"));
    // A lone Or condition has no partner, so no .or call is made.
    EXPECT_EQ(where({condition("name", K::Like, str("%a%"), LogicalOperator::Or)}),
              QStringLiteral(".where('name LIKE ?', '%a%')"));
    EXPECT_EQ(where({condition("deleted_at", K::IsNull, ConditionValue::null())}),
              QStringLiteral(".where(deleted_at: nil)"));
    // There is no value to bind, so the string has no placeholder and the null value is dropped.
    EXPECT_EQ(where({condition("deleted_at", K::IsNotNull, ConditionValue::null())}),
              QStringLiteral(".where('deleted_at IS NOT NULL')"));
    const QDateTime minute(QDate(1970, 1, 1), QTime(0, 1), QTimeZone::utc());
    EXPECT_EQ(where({condition("created_at", K::Equals, ConditionValue::date(minute))}),
              QStringLiteral(".where(created_at: Time.utc(1970, 1, 1, 0, 1, 0))"));
    // Array elements are strings and keep their quotes. BETWEEN has two placeholders but the
    // condition carries one value, so 3 serves as both bounds. A custom operator such as ~ goes
    // into the string as it stands.
    EXPECT_EQ(where({condition("id", K::In, ConditionValue::array({QStringLiteral("1")})),
                     condition("id", K::NotIn, ConditionValue::array({QStringLiteral("2")})),
                     condition("age", K::Between, ConditionValue::integer(3)),
                     condition("name", ConditionOperator::custom(QStringLiteral("~")), str("x"))}),
              QStringLiteral(".where(id: ['1']).where('id NOT IN (?)', ['2']).where('age BETWEEN ? AND ?', 3, 3)"
                             ".where('name ~ ?', 'x')"));
}

TEST(RubyRendering, CallsOfEachPart) {
    QueryAST q = model("User");
    // posts comes first in this list yet last in the output: its nested associations make it a
    // hash entry, and the plain symbol :profile moves ahead of it.
    q.includes = {
        {.association = QStringLiteral("posts"),
         .nested = {{.association = QStringLiteral("comments")}, {.association = QStringLiteral("tags")}}},
        {.association = QStringLiteral("profile")}};
    // Ruby takes a hash argument only at the end of the list.
    EXPECT_EQ(ruby(q), QStringLiteral("User.includes(:profile, posts: [:comments, :tags])"));

    QueryAST recent = model("Post");
    recent.limits = Limit{5, std::nullopt};
    q = model("User");
    q.ctes.push_back({.name = QStringLiteral("recent"), .query = recent});
    EXPECT_EQ(ruby(q), QStringLiteral("User.with(\n  recent: Post.limit(5)\n)"));

    q = model("User");
    // Set explicitly, AllColumns gives select('*'); an empty selection list gives no select call.
    q.selections = {{Selection::AllColumns{}}};
    EXPECT_EQ(ruby(q), QStringLiteral("User.select('*')"));
    q.selections = {{Selection::Aggregate{AggregateFunction::Count, {}, QStringLiteral("n")}},
                    {Selection::CalculatedColumn{QStringLiteral("a+b"), QStringLiteral("s")}},
                    {Selection::RawSQL{QStringLiteral("x")}}};
    EXPECT_EQ(ruby(q), QStringLiteral("User.select('COUNT(*) AS n', 'a+b AS s', 'x')"));

    q = model("User");
    // The 5 is passed behind the string, as in where, and not written into it as the SQL rendering
    // does.
    q.groupings.push_back(
        {.columns = {QStringLiteral("status")},
         .havingConditions = {condition("COUNT(*)", K::GreaterThan, ConditionValue::integer(5))}});
    EXPECT_EQ(ruby(q), QStringLiteral("User.group('status').having('COUNT(*) > ?', 5)"));

    q = model("User");
    q.limits = Limit{10, std::nullopt};
    EXPECT_EQ(ruby(q), QStringLiteral("User.limit(10)"));
    q.limits = Limit{10, 0};
    EXPECT_EQ(ruby(q), QStringLiteral("User.limit(10).offset(0)"));

    q = model("User");
    // A join on given columns has no association name to pass as a symbol, so its SQL is spelled
    // out in a double-quoted string. Custom join text goes the same way, each join in its own
    // call.
    q.joins = {Join::inner(QStringLiteral("posts"), columns("users.id", "posts.user_id")),
               {Join::Custom{QStringLiteral("LEFT JOIN x ON x.id = users.x_id")}}};
    q.orderings = {{.column = QStringLiteral("a")},
                   {.column = QStringLiteral("b"),
                    .direction = OrderDirection::Descending,
                    .nullsPosition = NullsPosition::First}};
    EXPECT_EQ(ruby(q),
              QStringLiteral("User.joins(\"INNER JOIN posts ON users.id = posts.user_id\")"
                             ".joins(\"LEFT JOIN x ON x.id = users.x_id\").order(a: :asc, Arel.sql('b DESC NULLS FIRST'))"));
}
