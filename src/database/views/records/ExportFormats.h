#pragma once

#include "database/DataRecords.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <span>

// The text of an export: CSV, JSON or SQL INSERT statements, UTF-8 without a byte-order mark, lines
// separated by a single line feed and none after the last. Rows are encoded one at a time, so the
// same encoder serves a page of the grid and a whole table streamed from a statement.
namespace velmora::database::records {

enum class ExportFormat { Csv, Json, Sql };
inline constexpr std::array<ExportFormat, 3> allExportFormats{ExportFormat::Csv, ExportFormat::Json,
                                                              ExportFormat::Sql};
QString rawValue(ExportFormat format);      // "CSV", "JSON", "SQL"
QString fileExtension(ExportFormat format); // "csv", "json", "sql"

struct ExportRequest {
    ExportFormat format = ExportFormat::Csv;
    bool includeHeaders = true; // CSV only
    QString tableName;
    QStringList columns; // the export columns, in table order
};

// One value as the encoder reads it, without a copy: text as UTF-8 bytes, a blob as its bytes.
// The bytes must stay valid until the row has been encoded.
struct ExportCell {
    enum class Kind { Null, Integer, Real, Text, Blob, Boolean };
    Kind kind = Kind::Null;
    qint64 integer = 0; // also a Boolean's 0 or 1
    double real = 0;
    QByteArrayView bytes;
};

// A field of a CSV line: quoted when it holds a comma, a double quote, CR or LF.
void appendCsvField(QByteArray& out, QByteArrayView utf8);
// One value as JSON: text escaped (every control character), integers exact, blobs as "N bytes".
void appendJsonValue(QByteArray& out, const QVariant& value);
// One value as an SQL literal: text quoted (text holding NUL as CAST(X'…' AS TEXT)), blobs as X'hex'.
void appendSqlValue(QByteArray& out, const QVariant& value);
// A name as written in an INSERT: bare when it is a plain word and no keyword, else double-quoted.
QString sqlIdentifier(const QString& name);

class ExportEncoder {
public:
    explicit ExportEncoder(ExportRequest request, bool preview = false);

    void begin(QByteArray& out);
    // The cells of one row in the order of the export columns; an invalid QVariant is NULL.
    void row(QByteArray& out, std::span<const QVariant> cells);
    void row(QByteArray& out, std::span<const ExportCell> cells);
    // `more` is the number of rows left out of a preview.
    void end(QByteArray& out, int64_t more = 0);

    const ExportRequest& request() const { return m_request; }

private:
    void lineBreak(QByteArray& out);

    ExportRequest m_request;
    bool m_preview;
    QByteArrayList m_columnNames; // UTF-8
    QByteArray m_sqlPrefix;       // "INSERT INTO t (a, b) VALUES ("
    int64_t m_rows = 0;
    bool m_anyLine = false;
};

// The export columns of a page: its columns named in `selected`, in the page's order.
QStringList exportColumns(const TableData& data, const QStringList& selected);
// The cells of a record for the export columns.
std::vector<QVariant> cellsOf(const DatabaseRecord& record, const QStringList& columns);

// The whole text over every row of the page. `progress` is told the rows done and may answer
// false to stop; a stopped export gives none.
using ExportProgress = std::function<bool(int64_t done, int64_t total)>;
std::optional<QByteArray> exportContent(const TableData& data, const ExportRequest& request,
                                        const ExportProgress& progress = {});
// The same over the first three rows, with a line telling how many more there are.
QString exportPreview(const TableData& data, const ExportRequest& request);
// A size for display, from the counts alone.
int64_t estimatedExportBytes(ExportFormat format, int64_t rows, int64_t columns, bool includeHeaders);

} // namespace velmora::database::records
