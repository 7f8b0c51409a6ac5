/*
 * Turns table values into CSV, JSON or SQL INSERT text, appended to a byte array the caller owns.
 * cellOf first reduces a QVariant to an ExportCell, and a writer for the chosen format then spells
 * that cell. ExportEncoder keeps what must carry over between rows, so it needs begin, then row
 * for each record, then end, and serves one export only. exportContent runs that sequence over all
 * the rows with progress and a way to stop, while exportPreview runs it over the first few and
 * reports the rest.
 */
#include "database/views/records/ExportFormats.h"

#include <charconv>
#include <cmath>

#include <sqlite3.h>

namespace velmora::database::records {

namespace {

const char kHex[] = "0123456789ABCDEF";

// Grows the output once and fills the new space in place, two digits per byte with the high half
// first: the byte 0x4F becomes "4F".
void appendHex(QByteArray& out, QByteArrayView bytes) {
    const qsizetype start = out.size();
    out.resize(start + bytes.size() * 2);
    char* p = out.data() + start;
    for (const char c : bytes) {
        *p++ = kHex[(uchar(c) >> 4) & 0xF];
        *p++ = kHex[uchar(c) & 0xF];
    }
}

void appendInteger(QByteArray& out, qint64 value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
    // cannot run out of room. to_chars writes no terminator, which is why the length comes from
    // the end pointer.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end - buffer);
}

// to_chars gives the shortest text that reads back as the same double, whatever the locale.
// Infinities must be handled by the caller, or they would come out as "inf.0".
void appendDouble(QByteArray& out, double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    const QByteArrayView text(buffer, end - buffer);
    out.append(text);
    // A whole number would otherwise look like an integer and lose its type on reading: 3.0 is
    // converted to "3" and becomes "3.0", while "1e+30" is left alone.
    if (!text.contains('.') && !text.contains('e'))
        out.append(".0");
}

using Kind = ExportCell::Kind;

// A cell of a value; text is converted into `storage`, which must outlive the cell.
ExportCell cellOf(const QVariant& value, QByteArray& storage) {
    ExportCell cell;
    // A typed but null QVariant counts as NULL too, and the default-built cell already has that
    // kind.
    if (!value.isValid() || value.isNull())
        return cell;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        cell.kind = Kind::Integer;
        cell.integer = value.toLongLong();
        break;
    case QMetaType::Double:
        cell.kind = Kind::Real;
        cell.real = value.toDouble();
        break;
    case QMetaType::Bool:
        cell.kind = Kind::Boolean;
        cell.integer = value.toBool() ? 1 : 0;
        break;
    case QMetaType::QByteArray:
        // The cell only views these bytes, so they are held in storage rather than in a temporary
        // that would be gone after this statement.
        storage = value.toByteArray();
        cell.kind = Kind::Blob;
        cell.bytes = storage;
        break;
    // Types not listed above, such as unsigned integers and dates, become text, so JSON and SQL
    // write them in quotes.
    default:
        storage = value.toString().toUtf8();
        cell.kind = Kind::Text;
        cell.bytes = storage;
    }
    return cell;
}

// The plain text of a cell (see valueText): NULL gives nothing, a blob its size.
void appendPlain(QByteArray& out, const ExportCell& cell) {
    switch (cell.kind) {
    case Kind::Null:
        return;
    case Kind::Integer:
        return appendInteger(out, cell.integer);
    case Kind::Real:
        if (!std::isfinite(cell.real))
            out.append(cell.real < 0 ? "-inf" : "inf");
        else
            appendDouble(out, cell.real);
        return;
    case Kind::Text:
        out.append(cell.bytes);
        return;
    case Kind::Blob:
        appendInteger(out, cell.bytes.size());
        out.append(" bytes");
        return;
    case Kind::Boolean:
        out.append(cell.integer ? "true" : "false");
        return;
    }
}

// Works byte by byte, which is enough for UTF-8: every byte of a multi-byte character is 0x80 or
// above, so none is mistaken for a quote, a backslash or a control character.
void appendJsonString(QByteArray& out, QByteArrayView utf8) {
    out.append('"');
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out.append("\\\\");
            break;
        case '"':
            out.append("\\\"");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            if (uchar(c) < 0x20) {
                out.append("\\u00");
                out.append(kHex[uchar(c) >> 4]);
                out.append(kHex[uchar(c) & 0xF]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

void appendJsonCell(QByteArray& out, const ExportCell& cell) {
    switch (cell.kind) {
    case Kind::Null:
        out.append("null");
        return;
    case Kind::Text:
        return appendJsonString(out, cell.bytes);
    case Kind::Boolean:
        out.append(cell.integer ? "true" : "false");
        return;
    case Kind::Real:
        if (!std::isfinite(cell.real))
            return void(out.append("null")); // JSON has no infinity (and SQLite keeps no NaN)
        return appendPlain(out, cell);
    case Kind::Integer:
        return appendPlain(out, cell);
    // The plain form, such as 12 bytes, is not a JSON value by itself, so it is wrapped as a
    // string. It needs no escaping.
    case Kind::Blob:
        out.append('"');
        appendPlain(out, cell);
        out.append('"');
        return;
    }
}

void appendSqlCell(QByteArray& out, const ExportCell& cell) {
    switch (cell.kind) {
    case Kind::Null:
        out.append("NULL");
        return;
    case Kind::Boolean:
        out.append(cell.integer ? "1" : "0");
        return;
    case Kind::Integer:
        return appendInteger(out, cell.integer);
    case Kind::Real:
        // 9e999 lies beyond the range of a double, so SQLite reads the literal back as infinity.
        if (!std::isfinite(cell.real))
            return void(out.append(cell.real < 0 ? "-9e999" : "9e999"));
        return appendDouble(out, cell.real);
    case Kind::Blob:
        out.append("X'");
        appendHex(out, cell.bytes);
        out.append('\'');
        return;
    case Kind::Text:
        if (cell.bytes.contains('\0')) {
            // The statement text ends at a NUL for most readers; the bytes go in as hex instead.
            out.append("CAST(X'");
            appendHex(out, cell.bytes);
            out.append("' AS TEXT)");
            return;
        }
        out.append('\'');
        // A single quote inside the text is doubled so that it does not end the literal: O'Brien
        // becomes 'O''Brien'.
        for (const char c : cell.bytes) {
            if (c == '\'')
                out.append('\'');
            out.append(c);
        }
        out.append('\'');
        return;
    }
}

} // namespace

QString rawValue(ExportFormat format) {
    switch (format) {
    case ExportFormat::Csv:
        return QStringLiteral("CSV");
    case ExportFormat::Json:
        return QStringLiteral("JSON");
    case ExportFormat::Sql:
        return QStringLiteral("SQL");
    }
    return {};
}

QString fileExtension(ExportFormat format) {
    return rawValue(format).toLower();
}

// Looks for a character that forces quotes before writing, so an ordinary field is appended in one
// piece. Inside quotes each double quote is doubled: 5" pipe becomes "5"" pipe". Empty text gives
// an empty field, just as NULL does.
void appendCsvField(QByteArray& out, QByteArrayView utf8) {
    bool quote = false;
    for (const char c : utf8)
        if (c == ',' || c == '"' || c == '\n' || c == '\r') {
            quote = true;
            break;
        }
    if (!quote) {
        out.append(utf8);
        return;
    }
    out.append('"');
    for (const char c : utf8) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

void appendJsonValue(QByteArray& out, const QVariant& value) {
    // Owns any converted bytes until the cell has been written, since the cell itself holds only a
    // view.
    QByteArray storage;
    appendJsonCell(out, cellOf(value, storage));
}

void appendSqlValue(QByteArray& out, const QVariant& value) {
    QByteArray storage;
    appendSqlCell(out, cellOf(value, storage));
}

QString sqlIdentifier(const QString& name) {
    bool plain = !name.isEmpty() && !name[0].isDigit();
    for (const QChar c : name)
        plain = plain && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                          c == u'_');
    // Only a name of ASCII letters, digits and underscores gets as far as the keyword check, so
    // the Latin-1 conversion loses nothing there. For example user_id stays bare, while order is a
    // keyword and 2nd starts with a digit, so both are quoted.
    const QByteArray latin = name.toLatin1();
    if (plain && !sqlite3_keyword_check(latin.constData(), int(latin.size())))
        return name;
    return quotedIdentifier(name);
}

ExportEncoder::ExportEncoder(ExportRequest request, bool preview)
    : m_request(std::move(request))
    , m_preview(preview) {
    // Column names and the INSERT prefix are the same for each row, so they are converted once
    // here. The loops read m_request because the parameter has already been moved from.
    for (const QString& c : m_request.columns)
        m_columnNames << c.toUtf8();
    if (m_request.format == ExportFormat::Sql) {
        QStringList names;
        for (const QString& c : m_request.columns)
            names << sqlIdentifier(c);
        m_sqlPrefix = (QStringLiteral("INSERT INTO ") + sqlIdentifier(m_request.tableName) +
                       QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ("))
                          .toUtf8();
    }
}

// Writes the separator before a line instead of after it, which leaves none at the end of the
// text. The flag, not the content of out, decides, so a caller may empty the buffer between rows.
void ExportEncoder::lineBreak(QByteArray& out) {
    if (m_anyLine)
        out.append('\n');
    m_anyLine = true;
}

// SQL, and CSV without headers, have nothing to open, so their first row starts the text.
void ExportEncoder::begin(QByteArray& out) {
    if (m_request.format == ExportFormat::Json) {
        out.append("[\n");
    } else if (m_request.format == ExportFormat::Csv && m_request.includeHeaders) {
        lineBreak(out);
        for (qsizetype i = 0; i < m_request.columns.size(); ++i) {
            if (i > 0)
                out.append(',');
            appendCsvField(out, m_request.columns[i].toUtf8());
        }
    }
}

void ExportEncoder::row(QByteArray& out, std::span<const QVariant> values) {
    // Holds the converted bytes of the whole row, and must live until the other overload has
    // written the cells that view them.
    std::vector<QByteArray> storage(values.size());
    std::vector<ExportCell> cells(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        cells[i] = cellOf(values[i], storage[i]);
    row(out, cells);
}

// Cells are matched to columns by position alone, so there must be no more of them than export
// columns: JSON looks up a name for each.
void ExportEncoder::row(QByteArray& out, std::span<const ExportCell> cells) {
    switch (m_request.format) {
    case ExportFormat::Csv:
        lineBreak(out);
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out.append(',');
            // Only text can hold a comma, quote or line break; the plain forms of the other kinds
            // never do, so they skip the quoting scan.
            if (cells[i].kind == Kind::Text)
                appendCsvField(out, cells[i].bytes);
            else
                appendPlain(out, cells[i]);
        }
        break;
    case ExportFormat::Json: {
        const char* indent = m_preview ? "  " : "    ";
        // The comma goes before each object after the first, since the encoder cannot know which
        // row will be the last.
        out.append(m_rows > 0 ? ",\n" : "");
        out.append(m_preview ? "{\n" : "  {\n");
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out.append(",\n");
            out.append(indent);
            appendJsonString(out, m_columnNames[qsizetype(i)]);
            out.append(": ");
            appendJsonCell(out, cells[i]);
        }
        out.append(m_preview ? "\n}" : "\n  }");
        break;
    }
    case ExportFormat::Sql:
        lineBreak(out);
        out.append(m_sqlPrefix);
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out.append(", ");
            appendSqlCell(out, cells[i]);
        }
        out.append(");");
        break;
    }
    ++m_rows;
}

// CSV and SQL need no closing, so they add a line only when rows were left out. JSON must get its
// bracket in every case, or the array stays open.
void ExportEncoder::end(QByteArray& out, int64_t more) {
    const QByteArray count = QByteArray::number(more);
    switch (m_request.format) {
    case ExportFormat::Csv:
        if (more > 0) {
            lineBreak(out);
            out.append("... (" + count + " more rows)");
        }
        break;
    case ExportFormat::Json:
        out.append('\n');
        if (more > 0)
            out.append("  // ... " + count + " more records\n");
        out.append(']');
        break;
    case ExportFormat::Sql:
        if (more > 0) {
            lineBreak(out);
            out.append("-- ... " + count + " more INSERT statements");
        }
        break;
    }
}

QStringList exportColumns(const TableData& data, const QStringList& selected) {
    QStringList columns;
    // Walking the table's columns rather than the selection fixes the order and drops selected
    // names the table does not have.
    for (const ColumnInfo& c : data.columns)
        if (selected.contains(c.name))
            columns << c.name;
    return columns;
}

std::vector<QVariant> cellsOf(const DatabaseRecord& record, const QStringList& columns) {
    std::vector<QVariant> cells;
    cells.reserve(size_t(columns.size()));
    for (const QString& c : columns)
        cells.push_back(record.values.value(c));
    return cells;
}

std::optional<QByteArray> exportContent(const TableData& data, const ExportRequest& request,
                                        const ExportProgress& progress) {
    ExportEncoder encoder(request);
    QByteArray out;
    encoder.begin(out);
    const int64_t total = int64_t(data.rows.size());
    int64_t done = 0;
    for (const DatabaseRecord& record : data.rows) {
        encoder.row(out, cellsOf(record, request.columns));
        // Progress is reported every 1000 rows and after the last one: 2500 rows give calls at
        // 1000, 2000 and 2500, and an empty page gives none. A false answer discards the text
        // built so far, even at the last row.
        if (progress && (++done % 1000 == 0 || done == total) && !progress(done, total))
            return std::nullopt;
    }
    encoder.end(out);
    return out;
}

QString exportPreview(const TableData& data, const ExportRequest& request) {
    ExportEncoder encoder(request, true);
    QByteArray out;
    encoder.begin(out);
    // Capping at the row count keeps the unsigned subtraction below from wrapping: 10 rows show 3
    // and report 7 more, 2 rows show 2 and report 0.
    const size_t shown = std::min<size_t>(3, data.rows.size());
    for (size_t i = 0; i < shown; ++i)
        encoder.row(out, cellsOf(data.rows[i], request.columns));
    encoder.end(out, int64_t(data.rows.size() - shown));
    return QString::fromUtf8(out);
}

// For 100 rows of 4 columns, CSV with headers gives 100 * 4 * 22 + 4 * 15 = 8860, JSON 14000 +
// 5000 = 19000, and SQL 100 * (4 * 25 + 100) = 20000. No cell is read, so it stays cheap for large
// tables.
int64_t estimatedExportBytes(ExportFormat format, int64_t rows, int64_t columns, bool includeHeaders) {
    switch (format) {
    case ExportFormat::Csv:
        return rows * columns * 22 + (includeHeaders ? columns * 15 : 0);
    case ExportFormat::Json:
        return rows * columns * 35 + rows * 50;
    case ExportFormat::Sql:
        return rows * (columns * 25 + 100);
    }
    return 0;
}

} // namespace velmora::database::records
