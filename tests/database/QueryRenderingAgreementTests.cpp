// The query builder's two texts of one query run against the same database: the SQL through the
// sqlite3 tool, the Ruby through `rails runner` in a real Rails application. Both must give the
// rows the query means, and every Ruby text must parse.
#include "database/ActiveRecordGenerator.h"

#include "QueryBuilders.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace velmora::database;
using namespace velmora::test;
using K = ConditionOperator::Kind;
using L = LogicalOperator;
using velmora::AssociationType;
using namespace Qt::StringLiterals;

namespace {

using Rows = std::vector<QStringList>;

struct Case {
    // Also the key under which the Ruby rows come back, so it must be unique in the table and
    // contain no tab or line break.
    const char* name;
    QueryAST query;
    QStringList expectedFirstColumn; // in order when the query orders, else sorted
};

// The expected ids in cases() are counted from these rows, so a change here means counting again.
// Book 6 gathers the awkward values: a quote, a missing author, a missing date and a backslash,
// which SQLite keeps as an ordinary character. Subtitles include both NULL and an empty text, so
// the two can be told apart.
const char* const kSchema = R"(
CREATE TABLE authors (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);
CREATE TABLE books (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, pages INTEGER, author_id INTEGER,
                    published BOOLEAN DEFAULT 0, released_at DATETIME, subtitle TEXT);
CREATE TABLE big_items (id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT);
INSERT INTO authors VALUES (1, 'Ann'), (2, 'Bob'), (3, 'O''Hara');
INSERT INTO books VALUES
  (1, 'Alpha', 120, 1, 1, '2024-01-10 10:00:00', 'first'),
  (2, 'Beta', 80, 1, 0, '2024-02-10 10:00:00', NULL),
  (3, 'Gamma', 300, 2, 1, '2024-03-10 10:00:00', ''),
  (4, 'Delta', 150, 2, 0, '2024-04-10 10:00:00', 'x'),
  (5, 'Epsilon', 95, 3, 1, '2024-05-10 10:00:00', NULL),
  (6, 'It''s', 200, NULL, 0, NULL, 'back\slash');
INSERT INTO big_items VALUES (1, 'one'), (2, 'two');
)";

// Runs all the queries in one Rails process. A line holds a name, a tab and the Ruby code, which
// is evaluated, turned into SQL and executed. Nil becomes the text NULL, matching what the sqlite3
// tool is told to print. A failure is stored as a string in place of the rows, so the other cases
// still run; rescuing Exception is needed because a syntax error in eval isn't a StandardError.
const char* const kRunner = R"(
require 'json'
out = {}
File.readlines(ARGV[0], chomp: true).each do |line|
  name, code = line.split("\t", 2)
  begin
    rows = ActiveRecord::Base.connection.select_rows(eval(code).to_sql)
    out[name] = rows.map { |r| r.map { |v| v.nil? ? 'NULL' : v.to_s } }
  rescue Exception => e
    out[name] = "#{e.class}: #{e.message}"
  end
end
File.write(ARGV[1], JSON.generate(out))
)";

Condition cond(const char* field, ConditionOperator op, ConditionValue value, std::optional<L> logical = {}) {
    return condition(field, op, std::move(value), logical);
}
ConditionValue str(const char* s) {
    return ConditionValue::string(QString::fromUtf8(s));
}
// Sets no selections, so the first column returned is expected to be the model's id.
QueryAST where(const char* model, std::vector<Condition> conditions) {
    QueryAST q = velmora::test::model(model);
    q.conditions = std::move(conditions);
    return q;
}
QueryAST joined(const char* model, Join join, std::vector<Condition> conditions) {
    QueryAST q = where(model, std::move(conditions));
    q.joins.push_back(std::move(join));
    return q;
}
// The kind carries the target model and the foreign key, from which the SQL side can build its
// join; the Ruby side relies on the model classes written by the test.
Join association(const char* name, AssociationType::Kind kind) {
    return {Join::Association{QString::fromLatin1(name), AssociationType{std::move(kind)}}};
}
QStringList ids(std::initializer_list<const char*> values) {
    QStringList out;
    for (const char* v : values)
        out << QString::fromLatin1(v);
    return out;
}

// Each case names a query and the first column it must return, as text. Without an ordering the
// values are listed sorted, and repeated rows are listed as often as they occur.
std::vector<Case> cases() {
    const Join toAuthor = association("author", AssociationType::BelongsTo{u"Author"_s, u"author_id"_s});
    std::vector<Case> out;
    out.push_back({"equality", where("Book", {cond("title", K::Equals, str("Alpha"))}), ids({"1"})});
    out.push_back({"hash then placeholder",
                   where("Book", {cond("title", K::Equals, str("Alpha")),
                                  cond("pages", K::GreaterThan, ConditionValue::integer(100), L::And)}),
                   ids({"1"})});
    // Both conditions are on title, and a Ruby hash holds one value per key, so the two can't be
    // put into a single hash.
    out.push_back({"or of equalities on one column",
                   where("Book", {cond("title", K::Equals, str("Alpha")), cond("title", K::Equals, str("Delta"), L::Or)}),
                   ids({"1", "4"})});
    // An operator on the first condition has nothing before it to combine with, so OR must change
    // nothing here.
    out.push_back({"logical operator on the first condition",
                   where("Book", {cond("title", K::Equals, str("Alpha"), L::Or)}), ids({"1"})});
    // Pages 120, 150 and 200 lie between the bounds; 80 and 95 are too low and 300 is too high.
    out.push_back({"two placeholders",
                   where("Book", {cond("pages", K::GreaterThan, ConditionValue::integer(100)),
                                  cond("pages", K::LessThan, ConditionValue::integer(250), L::And)}),
                   ids({"1", "4", "6"})});
    out.push_back({"not", where("Book", {cond("title", K::Equals, str("Alpha"), L::Not)}), ids({"2", "3", "4", "5", "6"})});
    // On a later condition, Not means AND NOT: more than 100 pages gives 1, 3, 4 and 6, and
    // leaving out Gamma removes 3.
    out.push_back({"and not",
                   where("Book", {cond("pages", K::GreaterThan, ConditionValue::integer(100)),
                                  cond("title", K::Equals, str("Gamma"), L::Not)}),
                   ids({"1", "4", "6"})});
    // Without Alpha, 2 to 6 remain; of these, 80, 150 and 95 pages are not above 150, which leaves
    // 2, 4 and 5.
    out.push_back({"two nots",
                   where("Book", {cond("title", K::Equals, str("Alpha"), L::Not),
                                  cond("pages", K::GreaterThan, ConditionValue::integer(150), L::Not)}),
                   ids({"2", "4", "5"})});
    // The field is qualified with the joined table and must not be taken for a column of books.
    out.push_back({"association join with a joined field",
                   joined("Book", toAuthor, {cond("authors.name", K::Equals, str("Ann"))}), ids({"1", "2"})});
    out.push_back({"association join with a placeholder on a joined field",
                   joined("Book", toAuthor, {cond("authors.name", K::Like, str("B%"))}), ids({"3", "4"})});
    // A join repeats the author for each matching book: Ann has one above 100 pages, Bob has two,
    // and the third author none.
    out.push_back({"has many join",
                   joined("Author", association("books", AssociationType::HasMany{u"Book"_s, u"author_id"_s, {}}),
                          {cond("books.pages", K::GreaterThan, ConditionValue::integer(100))}),
                   ids({"1", "2", "2"})});
    // Names the table and both columns instead of an association, so the condition has to be
    // written out in the Ruby text as well.
    out.push_back({"table join",
                   joined("Book", Join::inner(u"authors"_s, columns("authors.id", "books.author_id")),
                          {cond("authors.name", K::Equals, str("Bob"))}),
                   ids({"3", "4"})});
    // BigItem has to become the table big_items, with an underscore and a plural.
    out.push_back({"compound model name", where("BigItem", {cond("label", K::Equals, str("two"))}), ids({"2"})});
    // The bounds are texts, but pages is an integer column, so SQLite converts them before
    // comparing. Both ends are included: 95, 120 and 150 match.
    out.push_back({"between two values",
                   where("Book", {cond("pages", K::Between, ConditionValue::array({u"90"_s, u"150"_s}))}),
                   ids({"1", "4", "5"})});
    // Book 6 has no release date, and a comparison with NULL is never true, so it is left out.
    out.push_back(
        {"date",
         where("Book", {cond("released_at", K::GreaterThan,
                             ConditionValue::date(QDateTime(QDate(2024, 3, 1), QTime(0, 0), QTimeZone::utc())))}),
         ids({"3", "4", "5"})});
    out.push_back({"in", where("Book", {cond("title", K::In, ConditionValue::array({u"Beta"_s, u"Gamma"_s}))}),
                   ids({"2", "3"})});
    out.push_back({"not in",
                   where("Book", {cond("title", K::NotIn, ConditionValue::array({u"Beta"_s, u"Gamma"_s}))}),
                   ids({"1", "4", "5", "6"})});
    out.push_back({"in with one text", where("Book", {cond("title", K::In, str("Beta"))}), ids({"2"})});
    // Gamma's subtitle is an empty text, not NULL, so book 3 belongs to the next case and not to
    // this one.
    out.push_back({"is null", where("Book", {cond("subtitle", K::IsNull, ConditionValue::null())}), ids({"2", "5"})});
    out.push_back({"is not null", where("Book", {cond("subtitle", K::IsNotNull, ConditionValue::null())}),
                   ids({"1", "3", "4", "6"})});
    out.push_back({"quote in a value", where("Book", {cond("title", K::Equals, str("It's"))}), ids({"6"})});
    // The C++ literal stands for a single backslash, and both texts must hand exactly that one to
    // the database.
    out.push_back({"backslash in a value", where("Book", {cond("subtitle", K::Equals, str("back\\slash"))}), ids({"6"})});
    out.push_back({"or binds looser than and",
                   where("Book", {cond("title", K::Equals, str("Alpha")),
                                  cond("pages", K::GreaterThan, ConditionValue::integer(250), L::Or),
                                  cond("published", K::Equals, ConditionValue::boolean(true), L::And)}),
                   ids({"1", "3"})});
    // The table stores the flag as 0 or 1, and both texts must match the stored 1.
    out.push_back({"boolean", where("Book", {cond("published", K::Equals, ConditionValue::boolean(true))}),
                   ids({"1", "3", "5"})});
    out.push_back({"decimal", where("Book", {cond("pages", K::GreaterThan, ConditionValue::real(99.5))}),
                   ids({"1", "3", "4", "6"})});
    out.push_back({"like", where("Book", {cond("title", K::Like, str("%a"))}), ids({"1", "2", "3", "4"})});
    {
        QueryAST q = velmora::test::model("Book");
        q.orderings.push_back({.column = u"pages"_s, .direction = OrderDirection::Descending});
        // By pages descending the books are 3, 6, 4 and so on; skipping one and taking two gives 6
        // and 4.
        q.limits = Limit{2, 1};
        out.push_back({"order and limit", q, ids({"6", "4"})});
    }
    {
        QueryAST q = joined("Book", toAuthor, {});
        q.orderings.push_back({.column = u"authors.name"_s, .direction = OrderDirection::Descending});
        // Settles the order within one author. Both tables have an id, and here it must mean the
        // book's: O'Hara's 5, Bob's 3 and 4, then Ann's 1 and 2.
        q.orderings.push_back({.column = u"id"_s, .direction = OrderDirection::Ascending});
        out.push_back({"order by a joined field", q, ids({"5", "3", "4", "1", "2"})});
    }
    {
        QueryAST q = velmora::test::model("Book");
        // The first column is author_id here, not a book id. Authors 1 and 2 have two books each;
        // author 3 and the group without an author have one each and fail the HAVING condition.
        q.selections.push_back({Selection::SpecificColumns{{u"author_id"_s}}});
        q.selections.push_back({Selection::Aggregate{AggregateFunction::Count, std::nullopt, u"n"_s}});
        q.groupings.push_back(
            {.columns = {u"author_id"_s},
             .havingConditions = {cond("COUNT(*)", K::GreaterThan, ConditionValue::integer(1))}});
        out.push_back({"group with having", q, ids({"1", "2"})});
    }
    return out;
}

// Runs a tool to its end and returns its standard output. Failures are recorded with EXPECT, which
// doesn't stop the test, so a caller may get an empty or partial text back.
QString runTool(const QString& program, const QStringList& arguments, const QString& folder,
                const QByteArray& input = {}) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted(30000)) << program.toStdString();
    if (!input.isEmpty())
        process.write(input);
    // Signals the end of input. Without it, a tool that reads standard input, such as sqlite3
    // loading the schema, would go on waiting until the time runs out.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(180000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Splits the tool's output into rows and columns. The separator is a control character that
// doesn't occur in the test data, so commas or bars in a value do no harm. A line break within a
// value would start a new row, so the data must not contain one.
Rows sqliteRows(const QString& database, const QString& sql, const QString& folder) {
    const QString out = runTool(u"sqlite3"_s, {u"-bail"_s, u"-nullvalue"_s, u"NULL"_s, u"-separator"_s,
                                                  QString(QChar(0x1f)), database, sql},
                                folder);
    Rows rows;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
        rows.push_back(line.split(QChar(0x1f)));
    return rows;
}

// The target must not exist yet: cp would otherwise put the copy inside it instead of giving it
// that name.
void copyTree(const QString& from, const QString& to) {
    runTool(u"cp"_s, {u"-R"_s, from, to}, QDir::tempPath());
}

QStringList firstColumn(const Rows& rows) {
    QStringList out;
    // value(0) gives an empty text for a row without columns, where indexing would be out of
    // range.
    for (const QStringList& r : rows)
        out << r.value(0);
    return out;
}

} // namespace

TEST(QueryRenderingAgreement, SqlAndActiveRecordSelectTheSameRows) {
    QTemporaryDir dir;
    const QString app = dir.filePath(u"shop"_s);
    copyTree(fixturePath(u"rails_app"_s), app);
    const QString database = app + u"/db/development.sqlite3"_s;
    // Any database that came with the copied application is removed, so that sqlite3 creates a new
    // file and the CREATE TABLE statements can't meet existing tables.
    QFile::remove(database);
    runTool(u"sqlite3"_s, {database}, app, kSchema);
    // The association joins in the cases need these declarations: Rails resolves the names books
    // and author through the model classes.
    writeFile(app + u"/app/models/author.rb"_s, "class Author < ApplicationRecord\n  has_many :books\nend\n");
    writeFile(app + u"/app/models/book.rb"_s,
              "class Book < ApplicationRecord\n  belongs_to :author, optional: true\nend\n");
    writeFile(app + u"/app/models/big_item.rb"_s, "class BigItem < ApplicationRecord\nend\n");
    writeFile(dir.filePath(u"runner.rb"_s), kRunner);

    const std::vector<Case> table = cases();
    // Guards against a table that has shrunk or become empty, with which the loops below would
    // pass without checking much.
    ASSERT_GE(table.size(), 20u);
    QByteArray lines;
    QByteArray program;
    for (const Case& c : table) {
        const QString code = ActiveRecordGenerator::generateActiveRecordCode(c.query);
        // The runner reads one query per line, so a line break in the code would cut it in two.
        ASSERT_FALSE(code.contains(u'\n')) << c.name;
        lines += QByteArray(c.name) + '\t' + code.toUtf8() + '\n';
        program += code.toUtf8() + '\n';
    }
    writeFile(dir.filePath(u"queries.txt"_s), lines);
    writeFile(dir.filePath(u"queries.rb"_s), program);
    // With -c, Ruby only parses the file. The code is checked as written, before Rails is started.
    EXPECT_EQ(runTool(u"ruby"_s, {u"-c"_s, dir.filePath(u"queries.rb"_s)}, app).trimmed(), u"Syntax OK"_s);

    const QString results = dir.filePath(u"results.json"_s);
    runTool(u"ruby"_s,
            {u"bin/rails"_s, u"runner"_s, dir.filePath(u"runner.rb"_s), dir.filePath(u"queries.txt"_s), results},
            app);
    const QJsonObject fromRuby = QJsonDocument::fromJson(readFile(results)).object();

    for (const Case& c : table) {
        const QString sql = ActiveRecordGenerator::generateSQL(c.query);
        const QString code = ActiveRecordGenerator::generateActiveRecordCode(c.query);
        // Adds the case and both texts to failure messages from here to the end of this pass of
        // the loop.
        SCOPED_TRACE(std::string(c.name) + "\n  SQL: " + sql.toStdString() + "\n  Ruby: " + code.toStdString());
        Rows sqlRows = sqliteRows(database, sql, app);
        const QJsonValue ruby = fromRuby.value(QString::fromUtf8(c.name));
        // An array means that the query ran. A string is the error caught by the runner, which is
        // printed here, and a case missing from the results fails as well.
        ASSERT_TRUE(ruby.isArray()) << ruby.toString().toStdString();
        Rows rubyRows;
        for (const QJsonValue& row : ruby.toArray())
            rubyRows.push_back(row.toVariant().toStringList());
        // SQL promises no row order without ORDER BY, so both sides are sorted. With an ordering
        // the rows stay as they came, and their order is checked too.
        if (c.query.orderings.empty()) {
            std::sort(sqlRows.begin(), sqlRows.end());
            std::sort(rubyRows.begin(), rubyRows.end());
        }
        // Agreement alone isn't enough, since both texts could select the same wrong rows, so the
        // SQL rows are held against the hand-counted ids first. The next check then covers the
        // Ruby rows in all columns.
        EXPECT_EQ(firstColumn(sqlRows), c.expectedFirstColumn);
        EXPECT_EQ(sqlRows, rubyRows);
    }
}
