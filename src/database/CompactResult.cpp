/*
 * Packs the rows of a result into byte chunks and decodes single cells on request. The add methods
 * fill m_row, and endRow copies it into a chunk and notes its position in m_rowStarts. Readers go
 * through cell, which walks a row's payloads up to the wanted column. columns must be set before
 * the first beginRow and keep its length afterwards, since both sides use it to find where the
 * payloads begin.
 */
#include "database/CompactResult.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace velmora::database {

namespace {

constexpr size_t kChunkSize = size_t(1) << 20;

// Writes seven bits per byte, lowest first, with the high bit set on each byte but the last. 300
// becomes 0xAC 0x02; sizes up to 127 take one byte.
void appendVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(char(uint8_t(value) | 0x80));
        value >>= 7;
    }
    out.push_back(char(value));
}

// Moves the caller's pointer past the size. It stops only at a byte with a clear high bit, so the
// pointer must be at the start of a size written by appendVarint.
uint64_t readVarint(const char*& at) {
    uint64_t value = 0;
    int shift = 0;
    for (;;) {
        const auto byte = uint8_t(*at++);
        value |= uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return value;
        shift += 7;
    }
}

template <typename T> void appendRaw(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Payloads follow each other without padding, so the address may be unaligned; memcpy works there,
// where reading through a cast pointer is not allowed.
template <typename T> T readRaw(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// The payload that follows a cell of this kind.
size_t payloadSize(CellKind kind, const char* at) {
    switch (kind) {
    case CellKind::Null:
        return 0;
    case CellKind::Int8:
        return 1;
    case CellKind::Int16:
        return 2;
    case CellKind::Int32:
        return 4;
    case CellKind::Int64:
    case CellKind::Real:
        return 8;
    case CellKind::Text:
    case CellKind::Blob: {
        const char* start = at;
        const uint64_t size = readVarint(at);
        // readVarint has moved the local pointer, so the difference is the length of the size
        // itself: a text of 300 bytes takes 2 + 300.
        return size_t(at - start) + size;
    }
    }
    return 0;
}

} // namespace

void CompactResult::beginRow() {
    // All kinds start as Null, so a column that gets no add reads as NULL.
    m_row.assign(columns.size(), char(CellKind::Null));
    m_kindsAt = 0;
}

// Steps over one column and writes no payload. As with the other adds, at most one call per column
// is allowed, since a further kind byte would land on the payloads.
void CompactResult::addNull() {
    m_row[m_kindsAt++] = char(CellKind::Null);
}

// Picks the narrowest width that holds the value: 127 takes one byte, 128 two and 40000 four.
void CompactResult::addInteger(int64_t value) {
    if (value >= INT8_MIN && value <= INT8_MAX) {
        m_row[m_kindsAt++] = char(CellKind::Int8);
        appendRaw(m_row, int8_t(value));
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
        m_row[m_kindsAt++] = char(CellKind::Int16);
        appendRaw(m_row, int16_t(value));
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        m_row[m_kindsAt++] = char(CellKind::Int32);
        appendRaw(m_row, int32_t(value));
    } else {
        m_row[m_kindsAt++] = char(CellKind::Int64);
        appendRaw(m_row, value);
    }
}

void CompactResult::addReal(double value) {
    m_row[m_kindsAt++] = char(CellKind::Real);
    appendRaw(m_row, value);
}

void CompactResult::addText(const char* utf8, size_t size) {
    m_row[m_kindsAt++] = char(CellKind::Text);
    appendVarint(m_row, size);
    m_row.append(utf8, size);
}

void CompactResult::addBlob(const void* data, size_t size) {
    m_row[m_kindsAt++] = char(CellKind::Blob);
    appendVarint(m_row, size);
    // An empty blob may come with a null pointer. It is still stored as a Blob of size 0, which
    // sets it apart from NULL.
    if (size > 0)
        m_row.append(static_cast<const char*>(data), size);
}

void CompactResult::endRow() {
    // A row stays whole within one chunk, because cell reads it from a single pointer. Testing
    // against the capacity also keeps the insert below from reallocating.
    if (m_chunks.empty() || m_chunks.back().size() + m_row.size() > m_chunks.back().capacity()) {
        m_chunks.emplace_back();
        m_chunks.back().reserve(std::max(kChunkSize, m_row.size()));
    }
    std::vector<char>& chunk = m_chunks.back();
    // Taken before the insert, so the offset is where the row starts. Chunk 2 at offset 5 gives 2
    // * 4294967296 + 5 = 8589934597.
    m_rowStarts.push_back(uint64_t(m_chunks.size() - 1) << 32 | uint64_t(chunk.size()));
    chunk.insert(chunk.end(), m_row.begin(), m_row.end());
}

void CompactResult::squeeze() {
    // Shrinking may move the last chunk, so views taken from bytes() earlier must not be used
    // afterwards.
    if (!m_chunks.empty())
        m_chunks.back().shrink_to_fit();
    m_rowStarts.shrink_to_fit();
    // Swapping with an empty string lets the buffer go, where clear would keep its capacity.
    std::string().swap(m_row);
}

CompactResult::Cell CompactResult::cell(size_t row, int column) const {
    // A position out of range gives a Null cell without payload, so the readers built on this need
    // no check of their own.
    if (row >= m_rowStarts.size() || column < 0 || column >= columnCount())
        return {};
    const uint64_t start = m_rowStarts[row];
    const char* kinds = m_chunks[size_t(start >> 32)].data() + (start & 0xffffffffu);
    const char* at = kinds + columns.size();
    // There is no index per column, so the cost grows with the column number. For the last of
    // three columns, behind an Int16 and the text abc, the payload lies at 3 + 2 + 4 = 9.
    for (int i = 0; i < column; ++i)
        at += payloadSize(CellKind(kinds[i]), at);
    return {CellKind(kinds[column]), at};
}

CellKind CompactResult::kind(size_t row, int column) const {
    return cell(row, column).kind;
}

// Widens any of the four integer widths and keeps the sign; a real is not converted and gives 0.
int64_t CompactResult::integer(size_t row, int column) const {
    const Cell c = cell(row, column);
    switch (c.kind) {
    case CellKind::Int8:
        return readRaw<int8_t>(c.payload);
    case CellKind::Int16:
        return readRaw<int16_t>(c.payload);
    case CellKind::Int32:
        return readRaw<int32_t>(c.payload);
    case CellKind::Int64:
        return readRaw<int64_t>(c.payload);
    default:
        return 0;
    }
}

double CompactResult::real(size_t row, int column) const {
    const Cell c = cell(row, column);
    return c.kind == CellKind::Real ? readRaw<double>(c.payload) : 0.0;
}

// The view points into the chunk and copies nothing, so it must not outlive this object.
QByteArrayView CompactResult::bytes(size_t row, int column) const {
    const Cell c = cell(row, column);
    if (c.kind != CellKind::Text && c.kind != CellKind::Blob)
        return {};
    const char* at = c.payload;
    const auto size = qsizetype(readVarint(at));
    return {at, size};
}

QString CompactResult::displayText(size_t row, int column) const {
    switch (kind(row, column)) {
    case CellKind::Null:
        return QStringLiteral("NULL");
    case CellKind::Real:
        return realText(real(row, column));
    case CellKind::Text:
        return QString::fromUtf8(bytes(row, column));
    case CellKind::Blob:
        return QString::number(bytes(row, column).size()) + QStringLiteral(" bytes");
    default:
        return QString::number(integer(row, column));
    }
}

QVariant CompactResult::value(size_t row, int column) const {
    switch (kind(row, column)) {
    case CellKind::Null:
        return {};
    case CellKind::Real:
        return real(row, column);
    case CellKind::Text:
        return QString::fromUtf8(bytes(row, column));
    case CellKind::Blob:
        return bytes(row, column).toByteArray();
    default:
        return qint64(integer(row, column));
    }
}

// Counts capacity, not bytes in use, so before squeeze one short row already counts for a whole
// chunk. The column descriptions are left out.
size_t CompactResult::memoryUsage() const {
    size_t total = m_rowStarts.capacity() * sizeof(uint64_t) + m_row.capacity() +
                   m_chunks.capacity() * sizeof(std::vector<char>);
    for (const auto& chunk : m_chunks)
        total += chunk.capacity();
    return total;
}

CompactResult CompactResult::fromQueryResult(const QueryResult& result) {
    CompactResult compact;
    compact.columns = result.columns;
    compact.executionTime = result.executionTime;
    compact.affectedRows = result.affectedRows;
    for (const QueryResult::Row& row : result.rows) {
        compact.beginRow();
        for (int i = 0; i < compact.columnCount(); ++i) {
            // A row shorter than the columns is filled up with NULL, and values beyond the columns
            // are dropped.
            const QVariant value = i < row.size() ? row.at(i) : QVariant();
            if (!value.isValid() || value.isNull()) {
                compact.addNull();
            } else if (value.typeId() == QMetaType::Double) {
                compact.addReal(value.toDouble());
            } else if (value.typeId() == QMetaType::QByteArray) {
                const QByteArray blob = value.toByteArray();
                compact.addBlob(blob.constData(), size_t(blob.size()));
            } else if (value.typeId() == QMetaType::QString) {
                const QByteArray utf8 = value.toString().toUtf8();
                compact.addText(utf8.constData(), size_t(utf8.size()));
            } else {
                compact.addInteger(value.toLongLong());
            }
        }
        compact.endRow();
    }
    compact.squeeze();
    return compact;
}

QString realText(double value) {
    // Neither NaN nor infinity has an exponent part, so both must leave before the text is split
    // at its e.
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string text(buffer, written.ptr);
    // text is "[-]d[.ddd]e±XX": split it into sign, digits and exponent.
    const bool negative = text.front() == '-';
    const size_t e = text.find('e');
    std::string digits = text.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(text.substr(e + 1));
    std::string out = negative ? "-" : "";
    if (exponent < -4 || exponent >= 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        const std::string magnitude = std::to_string(std::abs(exponent));
        out += std::string(exponent < 0 ? "e-" : "e+") + (magnitude.size() < 2 ? "0" : "") + magnitude;
    } else if (exponent < 0) {
        // 0.00123 has the digits 123 and exponent -3, so two zeros go in after the point.
        out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        // The number of digits before the point. 100 has the digit 1 and exponent 2, so it is
        // padded with two zeros to 3; 12.5 has the digits 125 and exponent 1, so it is cut after
        // 2.
        const size_t whole = size_t(exponent) + 1;
        if (digits.size() <= whole)
            out += digits + std::string(whole - digits.size(), '0') + ".0";
        else
            out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace velmora::database
