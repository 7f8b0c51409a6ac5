/*
 * Checks the text that table exports produce, byte for byte, against one small page of values
 * chosen to be hard to write. Most tests take the path awkwardPage, requestFor, exported: the page
 * is built afresh, a request is made from its columns, and the result is compared with a literal.
 * One test goes further and runs the SQL output through sqlite3 to read the values back. The rest
 * cover the short previews, the size estimate, which needs no rows, and an export stopped by its
 * progress callback.
 */
#include "database/views/records/ExportFormats.h"

#include "DatabaseTestSupport.h"

#include <limits>
#include <string>

using namespace std::string_literals;

using namespace velmora::database;
using namespace velmora::database::records;

namespace {

// A page with the values that break naive writers.
TableData awkwardPage() {
    TableData data;
    data.tableName = QStringLiteral("order items");
    for (const char* name : {"id", "note", "n", "data"})
        data.columns.push_back({.name = QLatin1String(name)});
    // A column left out of the list has no entry in the record at all; the exports write such a
    // column as NULL, or as an empty field in CSV.
    auto record = [](std::initializer_list<std::pair<const char*, QVariant>> values) {
        DatabaseRecord r;
        for (const auto& [k, v] : values)
            r.values.insert(QLatin1String(k), v);
        return r;
    };
    data.rows.push_back(record({{"id", qint64(1)}, {"note", QStringLiteral("a,b")}, {"n", 2.5}}));
    // The blob needs its explicit length 3, because its first byte is zero and a length taken from
    // the C string would be 0.
    data.rows.push_back(record({{"id", qint64(2)},
                                {"note", QStringLiteral("say \"hi\"\nit's")},
                                {"n", std::numeric_limits<qint64>::max()},
                                {"data", QByteArray("\x00\xff\x10", 3)}}));
    // 19 counts UTF-8 bytes, not characters: 15 up to and including the blank, then 4 for the
    // emoji. Without it the text would end at the embedded NUL.
    data.rows.push_back(record({{"id", qint64(3)},
                                {"note", QString::fromUtf8("cr\rtab\tnul\0end 🎉", 19)},
                                {"n", std::numeric_limits<qint64>::min()}}));
    // A null QString inside a QVariant is still a valid value, so this note is the empty string
    // and not NULL: SQL writes it as ''.
    data.rows.push_back(record({{"id", qint64(4)}, {"note", QString()}, {"n", 100.0}}));
    return data;
}

// The columns are named in reverse on purpose. The expected outputs list id, note, n, data, so
// exportColumns has to bring a selection back into table order.
ExportRequest requestFor(const TableData& data, ExportFormat format, bool headers = true) {
    return {format, headers, data.tableName,
            exportColumns(data, {QStringLiteral("data"), QStringLiteral("n"), QStringLiteral("note"),
                                 QStringLiteral("id")})};
}

// A stopped or failed export turns into the text "failed", which matches no expected output and
// shows up plainly in the comparison.
QByteArray exported(const TableData& data, ExportFormat format, bool headers = true) {
    return exportContent(data, requestFor(data, format, headers)).value_or("failed");
}

} // namespace

TEST(ExportFormats, CsvQuotesCommasQuotesAndLineBreaksAndKeepsEveryByte) {
    // The s suffix covers the whole joined literal and keeps its length, so the NUL in row 3
    // survives; a plain char pointer would cut the expectation there. The last row has no line
    // break after it.
    const QByteArray expected =
        QByteArray::fromStdString("id,note,n,data\n"
                                  "1,\"a,b\",2.5,\n"
                                  "2,\"say \"\"hi\"\"\nit's\",9223372036854775807,3 bytes\n"
                                  "3,\"cr\rtab\tnul\0end \xF0\x9F\x8E\x89\",-9223372036854775808,\n"
                                  "4,,100.0,"s);
    EXPECT_EQ(exported(awkwardPage(), ExportFormat::Csv), expected);
    EXPECT_FALSE(exported(awkwardPage(), ExportFormat::Csv, false).startsWith("id,"));
}

TEST(ExportFormats, JsonEscapesControlCharactersAndKeepsIntegersExact) {
    TableData data = awkwardPage();
    // Row 4 is dropped, so the expected text holds three records and the comma is missing after
    // the third.
    data.rows.resize(3);
    const QByteArray expected =
        "[\n"
        "  {\n    \"id\": 1,\n    \"note\": \"a,b\",\n    \"n\": 2.5,\n    \"data\": null\n  },\n"
        "  {\n    \"id\": 2,\n    \"note\": \"say \\\"hi\\\"\\nit's\",\n"
        "    \"n\": 9223372036854775807,\n    \"data\": \"3 bytes\"\n  },\n"
        "  {\n    \"id\": 3,\n    \"note\": \"cr\\rtab\\tnul\\u0000end \xF0\x9F\x8E\x89\",\n"
        "    \"n\": -9223372036854775808,\n    \"data\": null\n  }\n"
        "]";
    EXPECT_EQ(exported(data, ExportFormat::Json), expected);
    data.rows.clear();
    // With no rows the brackets stay, with an empty line between them, so the output is still a
    // valid JSON array.
    EXPECT_EQ(exported(data, ExportFormat::Json), QByteArray("[\n\n]"));
}

TEST(ExportFormats, SqlQuotesNamesThatNeedItAndWritesBlobsAsHex) {
    TableData data = awkwardPage();
    // Only the single quote is doubled inside a text; double quotes and line breaks stay as they
    // are. The note with the NUL is written as a cast from hex, since SQLite stops reading a
    // statement at a NUL character.
    const QByteArray expected =
        "INSERT INTO \"order items\" (id, note, n, data) VALUES (1, 'a,b', 2.5, NULL);\n"
        "INSERT INTO \"order items\" (id, note, n, data) VALUES (2, 'say \"hi\"\nit''s', "
        "9223372036854775807, "
        "X'00FF10');\n"
        "INSERT INTO \"order items\" (id, note, n, data) VALUES (3, "
        "CAST(X'63720D746162096E756C00656E6420F09F8E89' AS "
        "TEXT), -9223372036854775808, NULL);\n"
        "INSERT INTO \"order items\" (id, note, n, data) VALUES (4, '', 100.0, NULL);";
    EXPECT_EQ(exported(data, ExportFormat::Sql), expected);
    // Three cases for a name: a keyword is quoted, a leading digit is quoted, and plain letters
    // with an underscore stay bare.
    EXPECT_EQ(sqlIdentifier(QStringLiteral("select")), QStringLiteral("\"select\""));
    EXPECT_EQ(sqlIdentifier(QStringLiteral("2fa")), QStringLiteral("\"2fa\""));
    EXPECT_EQ(sqlIdentifier(QStringLiteral("user_id")), QStringLiteral("user_id"));
}

// The statements, run by the sqlite3 tool into a fresh table, give back every value exactly.
TEST(ExportFormats, SqlStatementsReadBackTheSameValues) {
    velmora::test::DatabaseProject project;
    const QString db = project.file(QStringLiteral("copy.sqlite3"));
    const TableData data = awkwardPage();
    // The columns note, n and data are declared without a type, so SQLite stores what the literal
    // says and converts nothing.
    velmora::test::sqliteCli(db, QStringLiteral("CREATE TABLE \"order items\" (id INTEGER, note, n, data);") +
                                     QString::fromUtf8(exported(data, ExportFormat::Sql)));
    // Written out by hand because the form matters: 100.0 comes back with its fraction only if it
    // was exported as a real and not as 100.
    const QStringList numbers{QStringLiteral("2.5"), QStringLiteral("9223372036854775807"),
                              QStringLiteral("-9223372036854775808"), QStringLiteral("100.0")};
    QStringList expected;
    for (size_t i = 0; i < data.rows.size(); ++i) {
        const auto& values = data.rows[i].values;
        const QByteArray note = values.value(QStringLiteral("note")).toString().toUtf8();
        const QVariant blob = values.value(QStringLiteral("data"));
        // One line per row in the shape the query below prints; row 1 gives 612C62:text:2.5:- for
        // "a,b". Hex is in upper case to match SQLite's hex(), and it also shows the bytes behind
        // a NUL.
        expected << QString::fromLatin1(note.toHex().toUpper()) + QStringLiteral(":text:") +
                        numbers[qsizetype(i)] + u':' +
                        (blob.isValid() ? QString::fromLatin1(blob.toByteArray().toHex().toUpper())
                                        : QStringLiteral("-"));
    }
    EXPECT_EQ(
        velmora::test::sqliteCli(
            db, QStringLiteral(
                    "SELECT hex(note) || ':' || typeof(note) || ':' || n || ':' || "
                    "CASE WHEN data IS NULL THEN '-' ELSE hex(data) END FROM \"order items\" ORDER BY id")),
        expected.join(u'\n'));
}

TEST(ExportFormats, PreviewsShowThreeRowsAndCountTheRest) {
    TableData data = awkwardPage();
    // Four rows and a limit of three leave "1 more"; with exactly three rows, as at the end of the
    // test, the closing line is gone.
    const ExportRequest csv{ExportFormat::Csv, true, data.tableName, {QStringLiteral("id")}};
    EXPECT_EQ(exportPreview(data, csv), QStringLiteral("id\n1\n2\n3\n... (1 more rows)"));
    const ExportRequest json{ExportFormat::Json, true, data.tableName, {QStringLiteral("id")}};
    EXPECT_EQ(
        exportPreview(data, json),
        QStringLiteral(
            "[\n{\n  \"id\": 1\n},\n{\n  \"id\": 2\n},\n{\n  \"id\": 3\n}\n  // ... 1 more records\n]"));
    // The table name comes from the request, "t", and not from the page, whose name is "order
    // items".
    const ExportRequest sql{ExportFormat::Sql, true, QStringLiteral("t"), {QStringLiteral("id")}};
    EXPECT_TRUE(exportPreview(data, sql).endsWith(
        QStringLiteral("INSERT INTO t (id) VALUES (3);\n-- ... 1 more INSERT statements")));
    data.rows.resize(3);
    EXPECT_EQ(exportPreview(data, csv), QStringLiteral("id\n1\n2\n3"));
}

TEST(ExportFormats, EstimatesFromCountsAlone) {
    // The arguments are rows, columns and headers: 50 * 4 * 22 = 4400 for the CSV values, and 4 *
    // 15 = 60 more for the header line.
    EXPECT_EQ(estimatedExportBytes(ExportFormat::Csv, 50, 4, true), 4460);
    EXPECT_EQ(estimatedExportBytes(ExportFormat::Csv, 50, 4, false), 4400);
    EXPECT_EQ(estimatedExportBytes(ExportFormat::Json, 50, 4, true), 9500);
    EXPECT_EQ(estimatedExportBytes(ExportFormat::Sql, 50, 4, true), 10000);
}

TEST(ExportFormats, AStoppedExportGivesNothing) {
    TableData data = awkwardPage();
    // 3004 rows are enough for the progress callback to be called more than once.
    for (int i = 0; i < 3000; ++i)
        data.rows.push_back(data.rows.front());
    int calls = 0;
    // The callback answers true the first time and false the second. The export must then end
    // without a third call and give no partial content.
    const auto content = exportContent(data, requestFor(data, ExportFormat::Csv),
                                       [&calls](int64_t, int64_t) { return ++calls < 2; });
    EXPECT_FALSE(content.has_value());
    EXPECT_EQ(calls, 2);
}
