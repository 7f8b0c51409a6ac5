/*
 * Gives the schema and result records their display texts, hashes and lookups. The hashes use only
 * fields that the matching equality compares, so equal records land in the same bucket even though
 * their generated ids differ. Lookups answer a missing column or row with -1 or an invalid value,
 * and number texts follow the default locale.
 */
#include "database/DatabaseRecords.h"

#include <QLocale>

namespace velmora::database {

QString normalizedColumnType(const QString& declaredType) {
    const QString t = declaredType.toLower();
    const auto has = [&t](std::initializer_list<const char*> parts) {
        for (const char* p : parts)
            if (t.contains(QLatin1String(p)))
                return true;
        return false;
    };
    // The first match wins, so the order matters. "BIGINT" becomes integer and "VARCHAR(255)"
    // becomes text through "char"; "TIMESTAMP" falls through to datetime, and a type with no
    // match, such as "DECIMAL", ends as text.
    if (has({"int"}))
        return QStringLiteral("integer");
    if (has({"real", "floa", "doub"}))
        return QStringLiteral("float");
    if (has({"text", "char", "clob"}))
        return QStringLiteral("text");
    if (has({"blob"}))
        return QStringLiteral("blob");
    if (has({"date", "time"}))
        return QStringLiteral("datetime");
    return QStringLiteral("text");
}

size_t qHash(const ColumnInfo& column, size_t seed) {
    return qHashMulti(seed, column.name, column.dataType);
}

// An unnamed index on user_id and state shows as "index_on_user_id_state".
QString IndexInfo::displayName() const {
    return name.isEmpty() ? QStringLiteral("index_on_") + columns.join(QLatin1Char('_')) : name;
}

QString IndexInfo::typeDescription() const {
    QStringList words;
    if (unique)
        words << QStringLiteral("UNIQUE");
    if (partial)
        words << QStringLiteral("PARTIAL");
    // INDEX stands in only when neither word applies; an index with both flags reads "UNIQUE
    // PARTIAL".
    if (words.isEmpty())
        words << QStringLiteral("INDEX");
    return words.join(QLatin1Char(' '));
}

size_t qHash(const IndexInfo& index, size_t seed) {
    // The column order counts here as it does in the equality, so (a, b) and (b, a) are different
    // indexes.
    seed = qHashMulti(seed, index.name, index.columns.size());
    for (const QString& c : index.columns)
        seed = qHashMulti(seed, c);
    return seed;
}

QString ForeignKeyInfo::actionDescription() const {
    QStringList parts;
    if (onDelete)
        parts << QStringLiteral("ON DELETE ") + *onDelete;
    if (onUpdate)
        parts << QStringLiteral("ON UPDATE ") + *onUpdate;
    return parts.join(QStringLiteral(", "));
}

size_t qHash(const ForeignKeyInfo& key, size_t seed) {
    return qHashMulti(seed, key.fromColumn, key.toTable, key.toColumn);
}

QString DatabaseTableInfo::formattedRowCount() const {
    if (!rowCount)
        return QStringLiteral("Unknown");
    return groupedNumber(*rowCount);
}

bool DatabaseTableInfo::isSystemTable() const {
    static const QStringList exact{
        QStringLiteral("schema_migrations"), QStringLiteral("active_storage_blobs"),
        QStringLiteral("active_storage_attachments"), QStringLiteral("active_storage_variant_records")};
    return name.startsWith(QLatin1String("sqlite_")) || name.startsWith(QLatin1String("ar_internal_")) ||
           exact.contains(name);
}

size_t qHash(const DatabaseTableInfo& table, size_t seed) {
    return qHash(table.name, seed);
}

int QueryResult::columnIndex(const QString& name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name)
            return int(i);
    return -1;
}

QVariant QueryResult::value(size_t row, const QString& name) const {
    const int column = columnIndex(name);
    // The column is checked against this row's own length too, so a short row gives an invalid
    // value instead of an out-of-range read.
    if (column < 0 || row >= rows.size() || column >= rows[row].size())
        return {};
    return rows[row].at(column);
}

QString groupedNumber(int64_t value) {
    QLocale locale;
    // Clearing this option brings the separators back where the default locale leaves them out.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const QString text = locale.toString(qlonglong(value));
    return text.isEmpty() ? QString::number(value) : text;
}

QString formattedByteCount(int64_t bytes) {
    // Kilobytes without decimals, larger units with one or two, as file sizes are usually shown.
    const QLocale locale;
    // Adding 500 before the integer division rounds to the nearest thousand: 4096 gives 4596 /
    // 1000 = 4 KB, 1500 gives 2 KB, and 499 gives 0 KB.
    if (bytes < 1'000'000)
        return locale.toString(qlonglong((bytes + 500) / 1000)) + QStringLiteral(" KB");
    if (bytes < 1'000'000'000)
        return locale.toString(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
    return locale.toString(double(bytes) / 1e9, 'f', 2) + QStringLiteral(" GB");
}

} // namespace velmora::database
