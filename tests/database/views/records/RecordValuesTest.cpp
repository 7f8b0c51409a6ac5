/*
 * Checks how text typed into a record editor becomes a database value, and how a stored value
 * becomes the text an editor starts with. The conversion is driven by a table of cases run through
 * convertValue. The last test covers the step before a save, where hasChanges and changedValues
 * compare a record with its edits. Edits hold two maps, the texts and the NULL switches, and much
 * of the checking is about keeping NULL, an invalid QVariant, apart from the empty string, a valid
 * one.
 */
#include "database/views/records/RecordValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora::database;
using namespace velmora::database::records;

namespace {

ColumnInfo column(const char* type, bool nullable = true) {
    return {.name = QStringLiteral("c"), .dataType = QLatin1String(type), .nullable = nullable};
}

// One conversion to try. When error is set, expected is not looked at and stays empty.
struct Case {
    const char* type;
    bool nullable;
    const char* text;
    QVariant expected; // invalid: NULL
    std::optional<ConversionError::Kind> error;
};

} // namespace

// The empty text is the case that depends most on the column: it is NULL for a nullable integer or
// datetime, an error for an integer that must not be NULL, and the empty string for text in either
// case.
TEST(RecordValues, ConvertsTypedTextByColumnType) {
    using K = ConversionError::Kind;
    // Numbers are taken strictly: a leading blank or a decimal comma is refused, while a leading
    // plus is accepted. 9223372036854775808 is one more than a qint64 can hold and 1e999 is beyond
    // a double; both are errors and do not wrap or become infinity. Booleans ignore case but do
    // not accept "t". Text keeps its blanks at both ends.
    const std::vector<Case> cases{
        {"integer", true, "", QVariant(), {}},
        {"text", true, "", QVariant(QString()), {}}, // the empty string, not NULL
        {"datetime", true, "", QVariant(), {}},
        {"integer", false, "", {}, K::InvalidInteger},
        {"integer", true, " 42", {}, K::InvalidInteger},
        {"integer", true, "+7", QVariant(qint64(7)), {}},
        {"integer", true, "-0", QVariant(qint64(0)), {}},
        {"integer", true, "9223372036854775807", QVariant(std::numeric_limits<qint64>::max()), {}},
        {"integer", true, "-9223372036854775808", QVariant(std::numeric_limits<qint64>::min()), {}},
        {"integer", true, "9223372036854775808", {}, K::InvalidInteger},
        {"float", true, "1e3", QVariant(1000.0), {}},
        {"float", true, "1,5", {}, K::InvalidFloat},
        {"float", true, " 1", {}, K::InvalidFloat},
        {"float", true, "1e999", {}, K::InvalidFloat},
        {"boolean", true, "YES", QVariant(true), {}},
        {"boolean", true, "No", QVariant(false), {}},
        {"boolean", true, "t", {}, K::InvalidBoolean},
        {"text", false, "", QVariant(QString()), {}},
        {"text", true, " keep blanks ", QVariant(QStringLiteral(" keep blanks ")), {}},
    };
    for (const Case& c : cases) {
        // Names the column type and the text in a failure, since the cases share the same lines.
        SCOPED_TRACE(std::string(c.type) + " '" + c.text + "'");
        const auto result = convertValue(QString::fromUtf8(c.text), column(c.type, c.nullable));
        // This has to be an ASSERT: the lines below read error() or value(), and each exists only
        // for its own outcome.
        ASSERT_EQ(result.ok(), !c.error.has_value());
        if (c.error) {
            EXPECT_EQ(result.error().kind, *c.error);
            // The error carries the text just as it was typed, blanks included, for use in the
            // message.
            EXPECT_EQ(result.error().text, QString::fromUtf8(c.text));
        } else {
            // Validity is compared first, because an invalid QVariant is how NULL is told from the
            // empty string.
            EXPECT_EQ(result.value().isValid(), c.expected.isValid());
            if (c.expected.isValid()) {
                EXPECT_EQ(result.value(), c.expected);
            }
        }
    }
    EXPECT_EQ((ConversionError{ConversionError::Kind::InvalidBoolean, QStringLiteral("t")}.message()),
              QStringLiteral("Invalid boolean value: 't'. Use true/false, 1/0, or yes/no."));
}

TEST(RecordValues, ValueTextsSeedTheEditors) {
    EXPECT_EQ(valueText(QVariant(qint64(-42))), QStringLiteral("-42"));
    // A real keeps its ".0", so that 100.0 does not look like an integer in the editor.
    EXPECT_EQ(valueText(QVariant(100.0)), QStringLiteral("100.0"));
    EXPECT_EQ(valueText(QVariant(0.1)), QStringLiteral("0.1"));
    EXPECT_EQ(valueText(QVariant(1e-05)), QStringLiteral("1e-05"));
    EXPECT_EQ(valueText(QVariant(QByteArray("abc"))), QStringLiteral("3 bytes"));
    // NULL gives the same empty text as an empty string would, which is why edits carry the NULL
    // switch separately.
    EXPECT_EQ(valueText(QVariant()), QString());
}

// Only what the user changed is sent; a cleared text is the empty string and NULL only when
// switched on; blobs and the key never are sent, even when their text is touched.
TEST(RecordValues, SendsOnlyChangedColumns) {
    const std::vector<ColumnInfo> columns{
        {.name = QStringLiteral("id"), .dataType = QStringLiteral("integer"), .isPrimaryKey = true},
        {.name = QStringLiteral("count"), .dataType = QStringLiteral("integer")},
        {.name = QStringLiteral("name"), .dataType = QStringLiteral("text")},
        {.name = QStringLiteral("note"), .dataType = QStringLiteral("text")},
        {.name = QStringLiteral("photo"), .dataType = QStringLiteral("blob")},
        {.name = QStringLiteral("legacy"), .dataType = QStringLiteral("integer")},
    };
    DatabaseRecord record;
    // legacy holds text in a column declared as integer, which SQLite allows. It has no edit, so
    // it must not be converted; otherwise changedValues would fail on a column the user never
    // touched.
    record.values = {{QStringLiteral("id"), qint64(1)},
                     {QStringLiteral("count"), qint64(5)},
                     {QStringLiteral("name"), QStringLiteral("Ann")},
                     {QStringLiteral("note"), QStringLiteral("old")},
                     {QStringLiteral("photo"), QByteArray("\x01\x02", 2)},
                     {QStringLiteral("legacy"), QStringLiteral("not a number")}};
    // Four columns have a text here, but id is the key and photo is a blob, so only count and note
    // may come out. name is absent, which means untouched.
    RecordEdits edits{{{QStringLiteral("id"), QStringLiteral("9")},
                       {QStringLiteral("count"), QStringLiteral("6")},
                       {QStringLiteral("note"), QString()},
                       {QStringLiteral("photo"), QStringLiteral("x")}},
                      {}};
    EXPECT_TRUE(hasChanges(record, columns, edits));
    auto values = changedValues(record, columns, edits);
    ASSERT_TRUE(values.ok());
    EXPECT_EQ(values.value().keys(), (QStringList{QStringLiteral("count"), QStringLiteral("note")}));
    EXPECT_EQ(values.value().value(QStringLiteral("count")), QVariant(qint64(6)));
    EXPECT_EQ(values.value().value(QStringLiteral("note")), QVariant(QString()));
    EXPECT_TRUE(values.value().value(QStringLiteral("note")).isValid());
    // The switch wins over the text: note still has its empty text in the edits, yet the value is
    // now NULL.
    edits.nulls.insert(QStringLiteral("note"), true);
    values = changedValues(record, columns, edits);
    ASSERT_TRUE(values.ok());
    EXPECT_FALSE(values.value().value(QStringLiteral("note")).isValid());

    // An entry in the edits is not a change by itself; it is compared with the stored value, and
    // "Ann" equals "Ann".
    EXPECT_FALSE(hasChanges(record, columns, {{{QStringLiteral("name"), QStringLiteral("Ann")}}, {}}));
    // Composed and decomposed forms of the same text are no change.
    record.values[QStringLiteral("name")] = QString::fromUtf8("e\xCC\x81");
    // The stored name is the letter e followed by U+0301, three bytes in UTF-8; the edited one is
    // the single U+00E9, two bytes. A plain comparison would report a change.
    EXPECT_FALSE(hasChanges(record, columns, {{{QStringLiteral("name"), QString::fromUtf8("\xC3\xA9")}}, {}}));
    // A stored NULL: untouched, no change; its text shown empty and typed into, a value again; the
    // empty text, with the switch turned off, the empty string.
    record.values.remove(QStringLiteral("note"));
    EXPECT_FALSE(hasChanges(record, columns, {{{QStringLiteral("note"), QString()}}, {{QStringLiteral("note"), true}}}));
    // No switch entry is given here, so the typed text alone is enough to replace the stored NULL.
    values = changedValues(record, columns, {{{QStringLiteral("note"), QStringLiteral("x")}}, {}});
    EXPECT_EQ(values.value().value(QStringLiteral("note")), QVariant(QStringLiteral("x")));
    // The same empty text as in the first check on the stored NULL, with the switch now false
    // instead of true: that alone makes it a change.
    values = changedValues(record, columns, {{{QStringLiteral("note"), QString()}}, {{QStringLiteral("note"), false}}});
    EXPECT_EQ(values.value().keys(), QStringList{QStringLiteral("note")});
    EXPECT_TRUE(values.value().value(QStringLiteral("note")).isValid());
}
