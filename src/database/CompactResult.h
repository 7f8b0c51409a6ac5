#pragma once

#include "database/DatabaseRecords.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::database {

// The kind of one stored cell. Integers keep the smallest width that holds them.
enum class CellKind : uint8_t { Null, Int8, Int16, Int32, Int64, Real, Text, Blob };

// The rows of one statement's result, kept compactly for the SQL editor: a result of a hundred
// thousand rows must fit in about the size of its own text. Each row is one run of bytes inside a
// large chunk: one kind byte per column, then the payloads in column order (integers in 1, 2, 4 or
// 8 bytes, reals in 8, text and blobs as a variable-length size and their bytes; NULL has none).
// A row is located through one 64-bit position (chunk and offset). Values are decoded on demand.
class CompactResult {
public:
    std::vector<ColumnInfo> columns;
    double executionTime = 0; // seconds the adapter spent on the statement
    // Rows returned by a statement with result columns; rows changed by one without.
    int64_t affectedRows = 0;

    // Building, one row at a time: beginRow(), one add per column, endRow().
    void beginRow();
    void addNull();
    void addInteger(int64_t value);
    void addReal(double value);
    void addText(const char* utf8, size_t size);
    void addBlob(const void* data, size_t size);
    void endRow();
    // Gives back the spare room of the last chunk and of the row index once building is done.
    void squeeze();

    size_t rowCount() const { return m_rowStarts.size(); }
    int columnCount() const { return int(columns.size()); }

    CellKind kind(size_t row, int column) const;
    bool isNull(size_t row, int column) const { return kind(row, column) == CellKind::Null; }
    int64_t integer(size_t row, int column) const; // 0 unless an integer
    double real(size_t row, int column) const;     // 0 unless a real
    QByteArrayView bytes(size_t row, int column) const; // the UTF-8 of a text, the bytes of a blob

    // The cell as the result grid shows it: "NULL"; an integer in decimal; a real in its shortest
    // exact form (realText); text unchanged; a blob as its byte count and "bytes".
    QString displayText(size_t row, int column) const;
    // The value as a QVariant (qint64, double, QString, QByteArray; invalid for NULL).
    QVariant value(size_t row, int column) const;

    // Bytes held by the rows and their index.
    size_t memoryUsage() const;

    // The compact form of a result read value by value.
    static CompactResult fromQueryResult(const QueryResult& result);

private:
    struct Cell {
        CellKind kind = CellKind::Null;
        const char* payload = nullptr;
    };
    Cell cell(size_t row, int column) const;

    std::vector<std::vector<char>> m_chunks;
    std::vector<uint64_t> m_rowStarts; // chunk index << 32 | offset within the chunk
    std::string m_row;                 // the row being built
    size_t m_kindsAt = 0;              // where the current row's next kind byte goes
};

// A real in the shortest decimal form that reads back to the same number: whole numbers keep a
// point and one zero ("100.0"), magnitudes below 1e-4 or from 1e16 use an exponent with a sign and at
// least two digits ("1e-05", "1e+16").
QString realText(double value);

} // namespace velmora::database
