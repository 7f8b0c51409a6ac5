/*
 * Pins down the small rules of the schema records: the texts they show, how timestamps are
 * detected, how index types are parsed, and what makes two records equal. The helpers fill records
 * in memory, so no schema is parsed, and nearly all results are compared with literal text.
 * Equality and hashing are tested together because a QSet needs both to agree.
 */
#include "sites/rails/SchemaRecords.h"

#include <QSet>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

SchemaFile fileNamed(const QString& name) {
    SchemaFile file;
    file.name = name;
    return file;
}

// The optional arguments run limit, precision, scale, so one that is skipped has to be passed as
// {}: `{}, 10, 2` means no limit, precision 10, scale 2.
TableColumn column(const QString& name, const QString& type, std::optional<int64_t> limit = {},
                   std::optional<int64_t> precision = {}, std::optional<int64_t> scale = {}) {
    TableColumn c;
    c.name = name;
    c.dataType = type;
    c.limit = limit;
    c.precision = precision;
    c.scale = scale;
    return c;
}

// Both ends are fixed as posts.user_id and users.id, so a test varies just the name and the two
// actions.
ForeignKey key(std::optional<QString> name, std::optional<QString> onDelete,
               std::optional<QString> onUpdate) {
    ForeignKey k;
    k.name = name;
    k.fromTable = u"posts"_s;
    k.fromColumn = u"user_id"_s;
    k.toTable = u"users"_s;
    k.toColumn = u"id"_s;
    k.onDelete = onDelete;
    k.onUpdate = onUpdate;
    return k;
}

} // namespace

TEST(SchemaRecords, schemaFileDisplayNames) {
    // Matching is case-sensitive, so "Schema.rb" comes back unchanged. For a "_schema.rb" suffix
    // the part before it is capitalised after each underscore, which itself stays: my_cache gives
    // "My_Cache Schema". An empty part leaves the leading space in " Schema".
    const std::pair<QString, QString> cases[] = {
        {u"schema.rb"_s, u"Main Schema"_s},        {u"cache_schema.rb"_s, u"Cache Schema"_s},
        {u"queue_schema.rb"_s, u"Queue Schema"_s}, {u"my_cache_schema.rb"_s, u"My_Cache Schema"_s},
        {u"structure.sql"_s, u"structure.sql"_s},  {u"Schema.rb"_s, u"Schema.rb"_s},
        {u"_schema.rb"_s, u" Schema"_s},
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(fileNamed(name).displayName(), shown) << name.toStdString();
}

TEST(SchemaRecords, columnDisplayTypes) {
    EXPECT_EQ(column(u"code"_s, u"string"_s, 255).displayType(), u"string(255)");
    EXPECT_EQ(column(u"code"_s, u"string"_s, 255, 10).displayType(), u"string(255)"); // the limit wins
    EXPECT_EQ(column(u"price"_s, u"decimal"_s, {}, 10, 2).displayType(), u"decimal(10,2)");
    EXPECT_EQ(column(u"price"_s, u"decimal"_s, {}, 10).displayType(), u"decimal(10)");
    // A scale without a precision is dropped, leaving the bare type.
    EXPECT_EQ(column(u"price"_s, u"decimal"_s, {}, {}, 2).displayType(), u"decimal");
    EXPECT_EQ(column(u"body"_s, u"text"_s).displayType(), u"text");
}

TEST(SchemaRecords, indexAndForeignKeyDisplayTexts) {
    TableIndex index;
    // With neither name nor columns just the prefix is left; columns are then joined by
    // underscores, and a set name replaces the built one.
    EXPECT_EQ(index.displayName(), u"index_on_");
    index.columns = {u"user_id"_s, u"created_at"_s};
    EXPECT_EQ(index.displayName(), u"index_on_user_id_created_at");
    index.name = u"by_user"_s;
    EXPECT_EQ(index.displayName(), u"by_user");

    EXPECT_EQ(key({}, {}, {}).displayName(), u"fk_posts_user_id");
    // An empty name counts as no name, so the built one is used.
    EXPECT_EQ(key(u""_s, {}, {}).displayName(), u"fk_posts_user_id");
    EXPECT_EQ(key(u"fk_rails_1"_s, {}, {}).displayName(), u"fk_rails_1");
    EXPECT_EQ(key({}, {}, {}).relationshipDescription(), u"posts.user_id \u2192 users.id");
    EXPECT_EQ(key({}, {}, {}).actionsDescription(), u"");
    EXPECT_EQ(key({}, u"cascade"_s, {}).actionsDescription(), u"ON DELETE cascade");
    EXPECT_EQ(key({}, {}, u"restrict"_s).actionsDescription(), u"ON UPDATE restrict");
    EXPECT_EQ(key({}, u"cascade"_s, u"restrict"_s).actionsDescription(),
              u"ON DELETE cascade, ON UPDATE restrict");
}

TEST(SchemaRecords, tableHasTimestampsFromTheFlagOrEitherColumn) {
    DatabaseTable table;
    EXPECT_FALSE(table.hasTimestamps());
    // Column names must match in full; one that merely starts with created_at does not count.
    table.columns = {column(u"created_at_utc"_s, u"datetime"_s)};
    EXPECT_FALSE(table.hasTimestamps());
    table.columns = {column(u"updated_at"_s, u"datetime"_s)};
    EXPECT_TRUE(table.hasTimestamps());
    // The columns are cleared so that the flag alone has to give the answer.
    table.columns.clear();
    table.timestamps = true;
    EXPECT_TRUE(table.hasTimestamps());
}

TEST(SchemaRecords, indexTypeIsBuiltFromItsExactRawValue) {
    // Round trip: a listed type whose raw text does not parse back to itself fails here.
    for (IndexType type : allIndexTypes)
        EXPECT_EQ(indexTypeFromRaw(rawValue(type)), type);
    EXPECT_EQ(rawValue(IndexType::Spgist), u"spgist");
    // Wrong case and unknown text both give no value instead of a fallback type.
    EXPECT_EQ(indexTypeFromRaw(u"BTREE"_s), std::nullopt);
    EXPECT_EQ(indexTypeFromRaw(u"fulltext"_s), std::nullopt);
}

TEST(SchemaRecords, tableRowDisplayValues) {
    TableRow row;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. Passing through one would show
    // ...992, so this entry proves that large integers stay integers.
    row.values = {{u"name"_s, u"Ada"_s}, {u"age"_s, 36},    {u"admin"_s, true},
                  {u"off"_s, false},     {u"score"_s, 2.5}, {u"big"_s, qlonglong(9007199254740993)}};
    EXPECT_EQ(row.displayValue(u"name"_s), u"Ada");
    EXPECT_EQ(row.displayValue(u"age"_s), u"36");
    EXPECT_EQ(row.displayValue(u"admin"_s), u"1");
    EXPECT_EQ(row.displayValue(u"off"_s), u"0");
    EXPECT_EQ(row.displayValue(u"score"_s), u"2.5");
    EXPECT_EQ(row.displayValue(u"big"_s), u"9007199254740993");
    // A column the row lacks shows as empty text.
    EXPECT_EQ(row.displayValue(u"missing"_s), u"");

    const QDateTime when(QDate(2024, 3, 18), QTime(14, 5));
    row.values.insert(u"at"_s, when);
    // The expected text is built with the default locale, so the test does not depend on the
    // machine's date format.
    const QLocale locale;
    EXPECT_EQ(row.displayValue(u"at"_s), locale.toString(when.date(), QLocale::ShortFormat) + u' ' +
                                             locale.toString(when.time(), QLocale::ShortFormat));
}

TEST(SchemaRecords, identityDecidesEquality) {
    TableRow a;
    TableRow b = a;
    b.values.insert(u"x"_s, 1);
    EXPECT_EQ(a, b); // rows compare by id alone
    EXPECT_EQ(qHash(a), qHash(b));

    DatabaseTable first;
    first.name = u"users"_s;
    DatabaseTable second = first;
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));
    second.id = QUuid::createUuid();
    EXPECT_NE(first, second); // the same fields under another identity are another record

    // The repeated record collapses into one entry, while the copy with a new id stays separate,
    // hence 2.
    QSet<DatabaseTable> set{first, first, second};
    EXPECT_EQ(set.size(), 2);
}
