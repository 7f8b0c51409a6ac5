#include "SchemaTestSupport.h"

#include "platform/TextReading.h"
#include "sites/rails/SchemaParser.h"
#include "sites/rails/SchemaScanning.h"
#include "support/TempHome.h"

#include <QSet>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;
using namespace Qt::Literals::StringLiterals;

namespace {

SchemaParseResult parseFixture() {
    return SchemaParser::parse(QString::fromUtf8(readFile(fixturePath(u"rails/blog/db/schema.rb"_s))));
}

const DatabaseTable& table(const SchemaParseResult& result, const QString& name) {
    for (const DatabaseTable& t : result.tables)
        if (t.name == name)
            return t;
    throw std::runtime_error("no table " + name.toStdString());
}

} // namespace

TEST(SchemaParser, readsARailsSchemaIntoExactRecords) {
    const SchemaParseResult result = parseFixture();
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(u'\n').toStdString();
    EXPECT_EQ(result.schemaVersion, std::nullopt); // the bracketed define form is read by discovery
    ASSERT_EQ(result.tables.size(), 3u);
    EXPECT_EQ(result.tables[0].name, u"comments");
    EXPECT_EQ(result.tables[1].name, u"posts");
    EXPECT_EQ(result.tables[2].name, u"users");

    DatabaseTable comments = tableOf(u"comments"_s);
    comments.columns = {
        columnOf({u"body"_s, u"text"_s, false}),
        columnOf({u"commentable_type"_s, u"string"_s, false}),
        columnOf({u"commentable_id"_s, u"bigint"_s, false}),
        columnOf({u"user_id"_s, u"bigint"_s}),
        columnOf({u"created_at"_s, u"datetime"_s, false}),
        columnOf({u"updated_at"_s, u"datetime"_s, false}),
    };
    comments.indexes = {
        indexOf(u"index_comments_on_commentable"_s, {u"commentable_type"_s, u"commentable_id"_s}, false,
                IndexType::Btree, {{u"name"_s, u"index_comments_on_commentable"_s}}),
        indexOf(u"index_comments_on_user_id"_s, {u"user_id"_s}, false, IndexType::Btree,
                {{u"name"_s, u"index_comments_on_user_id"_s}}),
    };
    // No column option: the column is the singular of the referenced table with _id.
    comments.foreignKeys = {foreignKeyOf(u"comments"_s, u"user_id"_s, u"users"_s, u"nullify"_s,
                                         {{u"on_delete"_s, u"nullify"_s}})};
    comments.options = {{u"force"_s, u"cascade"_s}};
    EXPECT_EQ(withoutIds(table(result, u"comments"_s)), comments);

    DatabaseTable posts = tableOf(u"posts"_s);
    posts.columns = {
        columnOf({u"title"_s, u"string"_s, false, {}, {}, 200}),
        columnOf({u"content"_s, u"text"_s}),
        columnOf({u"is_published"_s, u"boolean"_s, false, u"false"_s}),
        columnOf({u"rating"_s, u"decimal"_s, true, {}, {}, {}, 3, 1}),
        columnOf({u"author_id"_s, u"bigint"_s, false}),
        columnOf({u"metadata"_s, u"jsonb"_s, true, u"{}"_s}),
        columnOf({u"created_at"_s, u"datetime"_s, false}),
        columnOf({u"updated_at"_s, u"datetime"_s, false}),
    };
    posts.indexes = {
        indexOf(u"index_posts_on_author_id_created_at"_s, {u"author_id"_s, u"created_at"_s}, false,
                IndexType::Btree, {}),
        indexOf(u"index_posts_on_metadata"_s, {u"metadata"_s}, false, IndexType::Gin,
                {{u"using"_s, u"gin"_s}}),
    };
    posts.foreignKeys = {foreignKeyOf(u"posts"_s, u"author_id"_s, u"users"_s, u"cascade"_s,
                                      {{u"column"_s, u"author_id"_s}, {u"on_delete"_s, u"cascade"_s}})};
    posts.timestamps = true;
    posts.options = {{u"force"_s, u"cascade"_s}};
    EXPECT_EQ(withoutIds(table(result, u"posts"_s)), posts);

    DatabaseTable users = tableOf(u"users"_s);
    users.columns = {
        columnOf({u"email"_s, u"string"_s, false, u""_s, {u"UNIQUE"_s}}),
        columnOf({u"name"_s, u"string"_s}),
        columnOf({u"created_at"_s, u"datetime"_s, false}),
        columnOf({u"updated_at"_s, u"datetime"_s, false}),
    };
    users.indexes = {indexOf(u"index_users_on_email"_s, {u"email"_s}, true, IndexType::Btree,
                             {{u"name"_s, u"index_users_on_email"_s}, {u"unique"_s, u"true"_s}})};
    users.options = {{u"id"_s, u"uuid"_s}, {u"force"_s, u"cascade"_s}};
    // A key on a table the file does not create (taggings) is dropped.
    EXPECT_EQ(withoutIds(table(result, u"users"_s)), users);
}

TEST(SchemaParser, emptyTextGivesNothing) {
    const SchemaParseResult result = SchemaParser::parse(QString());
    EXPECT_TRUE(result.tables.empty());
    EXPECT_EQ(result.schemaVersion, std::nullopt);
    EXPECT_TRUE(result.errors.isEmpty());
}

TEST(SchemaParser, timestampsAddOnlyTheMissingColumnAndIdIsThePrimaryKey) {
    const SchemaParseResult result =
        SchemaParser::parse(uR"(ActiveRecord::Schema.define(version: 2023_10_01_000000) do
  create_table :events, id: false do |t|
    t.integer "id"
    t.datetime "created_at", precision: nil
    t.timestamps
    t.string "code", limit: 3
  end
end
)"_s);
    EXPECT_EQ(result.schemaVersion, u"2023_10_01_000000"_s);
    ASSERT_EQ(result.tables.size(), 1u);
    const DatabaseTable& events = result.tables[0];
    EXPECT_EQ(events.name, u"events");
    EXPECT_EQ(events.options, (StringMap{{u"id"_s, u"false"_s}}));
    EXPECT_EQ(events.primaryKey, u"id"_s);
    EXPECT_TRUE(events.timestamps);
    QStringList names;
    for (const TableColumn& c : events.columns)
        names << c.name;
    EXPECT_EQ(names, (QStringList{u"id"_s, u"created_at"_s, u"updated_at"_s, u"code"_s}));
    EXPECT_EQ(events.columns[1].precision, std::nullopt); // "nil" is no number
    EXPECT_EQ(events.columns[3].limit, 3);
}

TEST(SchemaParser, unreadableTableNamesAreReportedWithTheirLineNumber) {
    // Windows line ends count as one break each, so the number is the one an editor shows.
    const SchemaParseResult result =
        SchemaParser::parse(u"ActiveRecord::Schema.define(version: 1) do\r\n  create_table(\"odd\") do "
                            u"|t|\r\n    t.string \"x\"\r\n  end\r\n"
                            u"  create_table \"ok\" do |t|\r\n  end\r\nend\r\n"_s);
    EXPECT_EQ(result.errors, QStringList{u"Failed to parse table at line 2"_s});
    ASSERT_EQ(result.tables.size(), 1u);
    EXPECT_EQ(result.tables[0].name, u"ok");
    EXPECT_TRUE(result.tables[0].columns.empty());
}

TEST(SchemaParser, indexOptionsAndTypes) {
    const std::tuple<QString, QString, std::optional<IndexType>, bool> cases[] = {
        {uR"(t.index ["user_id", "created_at"])"_s, u"index_posts_on_user_id_created_at"_s, IndexType::Btree,
         false},
        {uR"(t.index ["tags"], name: "by_tags", using: :gin)"_s, u"by_tags"_s, IndexType::Gin, false},
        {uR"(t.index ["body"], using: :fulltext)"_s, u"index_posts_on_body"_s, std::nullopt, false},
        {uR"(t.index ['slug'], unique: true)"_s, u"index_posts_on_slug"_s, IndexType::Btree, true},
    };
    for (const auto& [line, name, type, unique] : cases) {
        const std::optional<TableIndex> index = SchemaParser::parseIndex(line, u"posts"_s);
        ASSERT_TRUE(index) << line.toStdString();
        EXPECT_EQ(index->name, name);
        EXPECT_EQ(index->type, type) << line.toStdString();
        EXPECT_EQ(index->unique, unique);
        EXPECT_EQ(index->condition, std::nullopt);
    }
    EXPECT_EQ(SchemaParser::parseIndex(u"t.index :email"_s, u"users"_s), std::nullopt);
}

TEST(SchemaParser, quotedOptionValuesAreReadWholeAndBareOnesEndAtABlankOrComma) {
    EXPECT_EQ(SchemaParser::parseOptions(uR"(t.string "state", default: "in review", comment: "a, b")"_s),
              (StringMap{{u"default"_s, u"in review"_s}, {u"comment"_s, u"a, b"_s}}));
    EXPECT_EQ(SchemaParser::parseOptions(uR"(t.integer "n", default: 0, null: false)"_s),
              (StringMap{{u"default"_s, u"0"_s}, {u"null"_s, u"false"_s}}));
    EXPECT_EQ(SchemaParser::parseOptions(u"on_delete: :cascade, name: 'fk_x'"_s),
              (StringMap{{u"on_delete"_s, u"cascade"_s}, {u"name"_s, u"fk_x"_s}}));
}

TEST(SchemaParser, foreignKeysTakeTheirColumnFromTheOptionOrTheSingularTable) {
    const std::vector<ForeignKey> keys =
        SchemaParser::parseForeignKeys(uR"(add_foreign_key "comments", "posts"
add_foreign_key "products", "categories", on_update: :restrict
add_foreign_key "posts", "users", column: "author_id", primary_key: "uuid", name: "fk_author")"_s);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].relationshipDescription(), u"comments.post_id \u2192 posts.id");
    EXPECT_EQ(keys[1].fromColumn, u"category_id");
    EXPECT_EQ(keys[1].onUpdate, u"restrict"_s);
    EXPECT_EQ(keys[2].relationshipDescription(), u"posts.author_id \u2192 users.uuid");
    EXPECT_EQ(keys[2].name, u"fk_author"_s);
}

// Keys go to the first table of their name wherever they stand in the file: before the table,
// after it, on a table named twice; a key on a table the file never creates is dropped. Without a
// column option the referencing table's own columns pick between two singular forms.
TEST(SchemaParser, foreignKeysReachTheFirstTableOfTheirNameWhereverTheyStand) {
    const SchemaParseResult result = SchemaParser::parse(uR"(add_foreign_key "posts", "users"
create_table "posts" do |t|
  t.bigint "user_id"
  t.bigint "statu_id"
end
create_table "posts" do |t|
  t.string "second"
end
add_foreign_key "posts", "status"
add_foreign_key "ghosts", "users"
add_foreign_key "posts", "posts", column: "parent_id"
create_table "users" do |t|
end
add_foreign_key "users", "people"
)"_s);
    ASSERT_EQ(result.tables.size(), 3u);
    QStringList first;
    for (const ForeignKey& key : result.tables[0].foreignKeys)
        first << key.relationshipDescription();
    EXPECT_EQ(first, (QStringList{u"posts.user_id \u2192 users.id"_s, u"posts.statu_id \u2192 status.id"_s,
                                  u"posts.parent_id \u2192 posts.id"_s}));
    EXPECT_TRUE(result.tables[1].foreignKeys.empty());
    ASSERT_EQ(result.tables[2].foreignKeys.size(), 1u);
    EXPECT_EQ(result.tables[2].foreignKeys[0].relationshipDescription(), u"users.person_id \u2192 people.id");
    // A key holds its table names as the tables hold them.
    EXPECT_EQ(result.tables[0].foreignKeys[0].toTable, result.tables[2].name);
}

namespace {

QStringList columnNames(const DatabaseTable& table) {
    QStringList names;
    for (const TableColumn& c : table.columns)
        names << c.name;
    return names;
}

} // namespace

// What the Rails 7 and 8 dumpers write beyond plain columns: constraints, expression indexes,
// virtual columns, lambda defaults, and foreign keys whose column the reader has to find.
TEST(SchemaParser, readsWhatCurrentRailsDumpsWrite) {
    const SchemaParseResult result =
        SchemaParser::parse(QString::fromUtf8(readFile(fixturePath(u"rails/shop/db/schema.rb"_s))));
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(u'\n').toStdString();
    ASSERT_EQ(result.tables.size(), 7u);

    // Constraint lines add no column.
    const DatabaseTable& customers = table(result, u"customers"_s);
    EXPECT_EQ(columnNames(customers), (QStringList{u"email"_s, u"enterprise_id"_s, u"joined_at"_s,
                                                   u"created_at"_s, u"updated_at"_s}));
    EXPECT_EQ(columnNames(table(result, u"orders"_s)),
              (QStringList{u"customer_id"_s, u"state"_s, u"delivery_window"_s, u"created_at"_s}));
    EXPECT_EQ(columnNames(table(result, u"line_items"_s)),
              (QStringList{u"order_id"_s, u"quantity"_s, u"unit_price"_s, u"total"_s}));

    // A lambda default keeps the expression; so does the table's own id default.
    EXPECT_EQ(customers.columns[2].defaultValue, u"CURRENT_TIMESTAMP"_s);
    EXPECT_EQ(customers.options,
              (StringMap{
                  {u"id"_s, u"uuid"_s}, {u"default"_s, u"gen_random_uuid()"_s}, {u"force"_s, u"cascade"_s}}));
    // Quoted defaults are taken whole, escaped quotes and commas included.
    EXPECT_EQ(table(result, u"reviews"_s).columns[1].defaultValue, u"It was \"fine\", really"_s);

    // An expression index has its expression as its one column.
    ASSERT_EQ(customers.indexes.size(), 2u);
    EXPECT_EQ(withoutIds(customers).indexes[0],
              indexOf(u"index_customers_on_lower_email"_s, {u"lower((email)::text)"_s}, true,
                      IndexType::Btree,
                      {{u"name"_s, u"index_customers_on_lower_email"_s}, {u"unique"_s, u"true"_s}}));
    EXPECT_EQ(customers.indexes[1].columns, QStringList{u"enterprise_id"_s});

    // A virtual column has the type of its type: option, with its precision and scale.
    const TableColumn& total = table(result, u"line_items"_s).columns[3];
    EXPECT_EQ(total.dataType, u"decimal");
    EXPECT_EQ(total.displayType(), u"decimal(12,2)");

    // Without column:, the key's column is the candidate that the table really has.
    QStringList relationships;
    for (const DatabaseTable& t : result.tables)
        for (const ForeignKey& key : t.foreignKeys)
            relationships << key.relationshipDescription();
    EXPECT_EQ(relationships,
              (QStringList{
                  u"customers.enterprise_id \u2192 enterprises.id"_s, // not enterpris_id
                  u"line_items.order_id \u2192 orders.id"_s, u"orders.customer_id \u2192 customers.id"_s,
                  u"reviews.movie_id \u2192 movies.id"_s,  // not movy_id
                  u"reviews.person_id \u2192 people.id"_s, // no candidate: the singular
              }));
}

// A whole reading of a schema of many shapes of line (near-repeats, index names in every kind of
// quoting, keys before and after their tables), compared field by field, identities aside, with
// the records the reader has always given for it.
TEST(SchemaParser, aSchemaOfManyShapesReadsIntoTheRecordsItAlwaysGave) {
    const SchemaParseResult result =
        SchemaParser::parse(QString::fromUtf8(readFile(fixturePath(u"rails/shapes/db/schema.rb"_s))));
    const QStringList expected =
        QString::fromUtf8(readFile(fixturePath(u"rails/shapes/db/schema.records.txt"_s))).split(u'\n');
    const QStringList lines = describe(result).split(u'\n');
    for (qsizetype i = 0; i < std::max(lines.size(), expected.size()); ++i)
        ASSERT_EQ(lines.value(i), expected.value(i)) << "line " << i + 1;
}

TEST(SchemaParser, everyRecordHasItsOwnIdentity) {
    const SchemaParseResult result =
        SchemaParser::parse(QString::fromUtf8(readFile(fixturePath(u"rails/shop/db/schema.rb"_s))));
    QSet<QUuid> ids;
    qsizetype records = 0;
    for (const DatabaseTable& t : result.tables) {
        ids << t.id;
        for (const TableColumn& c : t.columns)
            ids << c.id;
        for (const TableIndex& i : t.indexes)
            ids << i.id;
        for (const ForeignKey& k : t.foreignKeys)
            ids << k.id;
        records += 1 + qsizetype(t.columns.size() + t.indexes.size() + t.foreignKeys.size());
    }
    EXPECT_EQ(ids.size(), records);
    EXPECT_FALSE(ids.contains(QUuid()));
    // A second reading gives other identities.
    EXPECT_NE(SchemaParser::parse(u"create_table \"a\" do |t|\nend\n"_s).tables[0].id,
              SchemaParser::parse(u"create_table \"a\" do |t|\nend\n"_s).tables[0].id);
}

// The reader remembers what each distinct line of a block, index column list and option list gave:
// a line met again, beside lines that look alike (same length, same first, middle and last
// characters), must read in every table as it reads in a table of its own, with identities of its
// own.
TEST(SchemaParser, linesRepeatedAcrossTablesReadAsInATableOfTheirOwn) {
    const QStringList bodies = {
        uR"(t.string "name", limit: 120, null: false)"_s,
        uR"(t.string "nbme", limit: 120, null: false)"_s,
        uR"(t.string "name", limit: 121, null: false)"_s,
        uR"(t.bigint "id", null: false)"_s,
        uR"(t.virtual "total", type: :decimal, as: "a + b")"_s,
        uR"(t.index ["email"], name: "by_email", unique: true)"_s,
        uR"(t.index ["email", "name"])"_s,
        uR"(t.index ["emaim"])"_s,
        uR"(t.check_constraint "amount > 0", name: "positive")"_s,
        uR"(t.string "email", default: "", null: false)"_s,
        uR"(t.text "body", default: -> { "''" })"_s,
        u"t.timestamps"_s,
    };
    // Each table takes the lines in another order, so that they meet each other's remembered reads.
    QString text;
    QList<qsizetype> headers;
    qsizetype line = 0;
    for (qsizetype t = 0; t < 6; ++t) {
        headers << line;
        text += u"create_table \"t"_s + QString::number(t) + u"\", force: :cascade do |t|\n";
        ++line;
        for (qsizetype i = 0; i < bodies.size(); ++i, ++line)
            text += u"  "_s + bodies[(i * (t + 1) + t) % bodies.size()] + u'\n';
        text += u"end\n"_s;
        ++line;
    }
    const SchemaParseResult result = SchemaParser::parse(text);
    ASSERT_EQ(result.tables.size(), 6u);
    QSet<QUuid> ids;
    qsizetype records = 0;
    for (size_t t = 0; t < result.tables.size(); ++t) {
        const auto alone = SchemaParser::parseCreateTable(text, headers[qsizetype(t)]);
        ASSERT_TRUE(alone);
        EXPECT_EQ(withoutIds(result.tables[t]), withoutIds(alone->first)) << t;
        ids << result.tables[t].id;
        for (const TableColumn& c : result.tables[t].columns)
            ids << c.id;
        for (const TableIndex& i : result.tables[t].indexes)
            ids << i.id;
        records += 1 + qsizetype(result.tables[t].columns.size() + result.tables[t].indexes.size());
    }
    EXPECT_EQ(ids.size(), records);
}

// The reader scans characters by hand: a file cut off anywhere (an editor saving, a partial
// checkout) must read as far as it goes and never read past the end.
TEST(SchemaParser, aFileCutOffAnywhereIsReadAsFarAsItGoes) {
    const QString text = QString::fromUtf8(readFile(fixturePath(u"rails/shop/db/schema.rb"_s)));
    size_t tables = 0;
    for (qsizetype size = 0; size <= text.size(); ++size) {
        const SchemaParseResult result = SchemaParser::parse(text.first(size));
        EXPECT_GE(result.tables.size(), tables) << size; // a longer text never loses a table
        tables = result.tables.size();
    }
    EXPECT_EQ(tables, 7u);
}

TEST(SchemaParser, aTableBlockEndsAtItsEndLineOrTheEndOfTheText) {
    const QString text =
        u"x\ncreate_table \"a\" do |t|\n  t.string \"s\"\nend\ncreate_table \"b\" do |t|\n  t.text \"u\""_s;
    const auto first = SchemaParser::parseCreateTable(text, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first.name, u"a");
    EXPECT_EQ(first->second, 4); // the line after "end"
    const auto second = SchemaParser::parseCreateTable(text, 4);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->first.columns.size(), 1u);
    EXPECT_EQ(second->second, 7); // never closed: one past the last line
    EXPECT_EQ(SchemaParser::parseCreateTable(text, 0), std::nullopt);
    EXPECT_EQ(SchemaParser::parseCreateTable(text, 9), std::nullopt);
}

// The line cursor looks at sixteen or eight characters at a time, the sixteen squeezed into bytes:
// every kind of break, and the characters either side of the ranges it tests and of the squeeze's
// limits, must be found wherever they fall in such a block.
TEST(SchemaScanning, lineCursorBreaksWhereTheSharedLineSplitterDoes) {
    const std::u16string specials = {u'\t',  u'\n',  u'\v',  u'\f',  u'\r',  0x0E,   0x20,   0x84,   0x85,
                                     0x86,   0xA0,   0xFF,   0x100,  0x2027, 0x2028, 0x2029, 0x202A,
                                     0x7FFF, 0x8000, 0xFFFD, u'x'};
    for (qsizetype at = 0; at < 36; ++at) {
        for (char16_t first : specials) {
            for (const QString& tail : {u""_s, u"\n"_s, u"ab\r"_s, u"\u2029 y"_s}) {
                QString text = QString(at, u'a') + QChar(first) + u"b " + QString(at % 9, u'c') + tail;
                if (first == u'\r')
                    text.insert(at + 1, u'\n'); // a CR LF pair across the block's edge too
                QStringList expected = text::splitLines(text);
                QStringList lines;
                schemascan::LineCursor cursor(text);
                for (QStringView line; cursor.next(line);)
                    lines << line.toString();
                for (QString& line : expected)
                    line = line.trimmed();
                EXPECT_EQ(lines, expected) << at << " " << int(first);
            }
        }
    }
}
