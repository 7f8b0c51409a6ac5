#include "database/views/records/ExportFormats.h"

#include <charconv>
#include <cmath>

#include <sqlite3.h>

namespace velmora::database::records {

namespace {

const char kHex[] = "0123456789ABCDEF";

void appendHex(QByteArray& out, const QByteArray& bytes) {
    const qsizetype start = out.size();
    out.resize(start + bytes.size() * 2);
    char* p = out.data() + start;
    for (const char c : bytes) {
        *p++ = kHex[(uchar(c) >> 4) & 0xF];
        *p++ = kHex[uchar(c) & 0xF];
    }
}

void appendInteger(QByteArray& out, qint64 value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end - buffer);
}

void appendDouble(QByteArray& out, double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    const QByteArrayView text(buffer, end - buffer);
    out.append(text);
    if (!text.contains('.') && !text.contains('e'))
        out.append(".0");
}

bool isNumber(const QVariant& v) {
    const int t = v.typeId();
    return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::Double;
}

void appendNumber(QByteArray& out, const QVariant& v) {
    if (v.typeId() == QMetaType::Double)
        appendDouble(out, v.toDouble());
    else
        appendInteger(out, v.toLongLong());
}

void appendPlain(QByteArray& out, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        if (value.typeId() == QMetaType::Double && !std::isfinite(value.toDouble()))
            out.append(value.toDouble() < 0 ? "-inf" : "inf");
        else
            appendNumber(out, value);
        return;
    case QMetaType::QByteArray:
        appendInteger(out, value.toByteArray().size());
        out.append(" bytes");
        return;
    case QMetaType::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    default:
        out.append(value.toString().toUtf8());
    }
}

void appendJsonString(QByteArray& out, const QString& text) {
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '\\': out.append("\\\\"); break;
        case '"': out.append("\\\""); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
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

} // namespace

QString rawValue(ExportFormat format) {
    switch (format) {
    case ExportFormat::Csv: return QStringLiteral("CSV");
    case ExportFormat::Json: return QStringLiteral("JSON");
    case ExportFormat::Sql: return QStringLiteral("SQL");
    }
    return {};
}

QString fileExtension(ExportFormat format) {
    return rawValue(format).toLower();
}

void appendCsvField(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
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
    if (!value.isValid() || value.isNull())
        out.append("null");
    else if (value.typeId() == QMetaType::QString)
        appendJsonString(out, value.toString());
    else if (value.typeId() == QMetaType::Bool)
        out.append(value.toBool() ? "true" : "false");
    else if (value.typeId() == QMetaType::Double && !std::isfinite(value.toDouble()))
        out.append("null"); // JSON has no infinity (and SQLite keeps no NaN)
    else if (isNumber(value))
        appendNumber(out, value);
    else {
        out.append('"');
        appendPlain(out, value);
        out.append('"');
    }
}

void appendSqlValue(QByteArray& out, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        out.append("NULL");
    } else if (value.typeId() == QMetaType::QString) {
        const QByteArray utf8 = value.toString().toUtf8();
        if (utf8.contains('\0')) {
            // The statement text ends at a NUL for most readers; the bytes go in as hex instead.
            out.append("CAST(X'");
            appendHex(out, utf8);
            out.append("' AS TEXT)");
            return;
        }
        out.append('\'');
        for (const char c : utf8) {
            if (c == '\'')
                out.append('\'');
            out.append(c);
        }
        out.append('\'');
    } else if (value.typeId() == QMetaType::Bool) {
        out.append(value.toBool() ? "1" : "0");
    } else if (value.typeId() == QMetaType::QByteArray) {
        out.append("X'");
        appendHex(out, value.toByteArray());
        out.append('\'');
    } else if (value.typeId() == QMetaType::Double && !std::isfinite(value.toDouble())) {
        out.append(value.toDouble() < 0 ? "-9e999" : "9e999");
    } else if (isNumber(value)) {
        appendNumber(out, value);
    } else {
        appendSqlValue(out, QVariant(value.toString()));
    }
}

QString sqlIdentifier(const QString& name) {
    bool plain = !name.isEmpty() && !name[0].isDigit();
    for (const QChar c : name)
        plain = plain && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                          c == u'_');
    const QByteArray latin = name.toLatin1();
    if (plain && !sqlite3_keyword_check(latin.constData(), int(latin.size())))
        return name;
    return quotedIdentifier(name);
}

ExportEncoder::ExportEncoder(ExportRequest request, bool preview)
    : m_request(std::move(request))
    , m_preview(preview) {
    if (m_request.format == ExportFormat::Sql) {
        QStringList names;
        for (const QString& c : m_request.columns)
            names << sqlIdentifier(c);
        m_sqlPrefix = (QStringLiteral("INSERT INTO ") + sqlIdentifier(m_request.tableName) +
                       QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ("))
                          .toUtf8();
    }
}

void ExportEncoder::lineBreak(QByteArray& out) {
    if (m_anyLine)
        out.append('\n');
    m_anyLine = true;
}

void ExportEncoder::begin(QByteArray& out) {
    if (m_request.format == ExportFormat::Json) {
        out.append("[\n");
    } else if (m_request.format == ExportFormat::Csv && m_request.includeHeaders) {
        lineBreak(out);
        for (qsizetype i = 0; i < m_request.columns.size(); ++i) {
            if (i > 0)
                out.append(',');
            appendCsvField(out, m_request.columns[i]);
        }
    }
}

void ExportEncoder::row(QByteArray& out, std::span<const QVariant> cells) {
    switch (m_request.format) {
    case ExportFormat::Csv:
        lineBreak(out);
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out.append(',');
            if (cells[i].typeId() == QMetaType::QString)
                appendCsvField(out, cells[i].toString());
            else
                appendPlain(out, cells[i]);
        }
        break;
    case ExportFormat::Json: {
        const char* indent = m_preview ? "  " : "    ";
        out.append(m_rows > 0 ? ",\n" : "");
        out.append(m_preview ? "{\n" : "  {\n");
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out.append(",\n");
            out.append(indent);
            appendJsonString(out, m_request.columns[qsizetype(i)]);
            out.append(": ");
            appendJsonValue(out, cells[i]);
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
            appendSqlValue(out, cells[i]);
        }
        out.append(");");
        break;
    }
    ++m_rows;
}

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
    const size_t shown = std::min<size_t>(3, data.rows.size());
    for (size_t i = 0; i < shown; ++i)
        encoder.row(out, cellsOf(data.rows[i], request.columns));
    encoder.end(out, int64_t(data.rows.size() - shown));
    return QString::fromUtf8(out);
}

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
