/*
 * Turns the data grid's values into display text, and the names of filter operators and sort
 * directions back into their enums. A cell's branch is picked by its column's declared type, then
 * the value's actual type is checked, because SQLite may store a different type than the column
 * declares. Where the two disagree, the value falls back to a plain rendering instead of a forced
 * conversion. Date text is parsed first and then shown in local time in the default locale's short
 * format.
 */
#include "database/DataRecords.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace velmora::database {

QString rawValue(FilterOperator op) {
    switch (op) {
    case FilterOperator::Equals:
        return QStringLiteral("=");
    case FilterOperator::NotEquals:
        return QStringLiteral("!=");
    case FilterOperator::Contains:
        return QStringLiteral("LIKE");
    case FilterOperator::StartsWith:
        return QStringLiteral("STARTS WITH");
    case FilterOperator::EndsWith:
        return QStringLiteral("ENDS WITH");
    case FilterOperator::IsNull:
        return QStringLiteral("IS NULL");
    case FilterOperator::IsNotNull:
        return QStringLiteral("IS NOT NULL");
    }
    // Reached only by a value outside the enum; with no default case, compilers can warn when a
    // new operator is not handled.
    return {};
}

std::optional<FilterOperator> filterOperatorFromRaw(const QString& raw) {
    // Searching through rawValue keeps both directions in step. The match is exact, so "like"
    // finds nothing, and an operator missing from the array would not be found either.
    for (FilterOperator op : allFilterOperators)
        if (rawValue(op) == raw)
            return op;
    return std::nullopt;
}

QString rawValue(SortDirection direction) {
    return direction == SortDirection::Ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
}

std::optional<SortDirection> sortDirectionFromRaw(const QString& raw) {
    for (SortDirection d : allSortDirections)
        if (rawValue(d) == raw)
            return d;
    return std::nullopt;
}

QString DataServiceError::message() const {
    switch (kind) {
    case Kind::ValidationFailed:
        return QStringLiteral("Validation failed: ") + detail;
    case Kind::InsertFailed:
        return QStringLiteral("Insert failed: ") + detail;
    case Kind::UpdateFailed:
        return QStringLiteral("Update failed: ") + detail;
    case Kind::DeleteFailed:
        return QStringLiteral("Delete failed: ") + detail;
    case Kind::Database:
        // The adapter's message goes out without a prefix; database() leaves detail empty.
        return cause.message();
    }
    return detail;
}

QString TableData::pageDescription() const {
    // Pages count from 1, so page 2 of 50 starts at 1 * 50 + 1 = 51. Widening before the
    // multiplication keeps a high page number from overflowing int.
    const int64_t first = int64_t(currentPage - 1) * pageSize + 1;
    if (!totalRowCount)
        return QStringLiteral("Showing %1-%2 rows (counting…)")
            .arg(first)
            .arg(first + int64_t(rows.size()) - 1);
    // The last page may be partly filled: page 3 of 120 rows ends at min(120, 150) = 120.
    const int64_t last = std::min(*totalRowCount, int64_t(currentPage) * pageSize);
    return QStringLiteral("Showing %1-%2 of %3 rows").arg(first).arg(last).arg(*totalRowCount);
}

namespace {

QLocale groupingLocale() {
    QLocale locale;
    // Clears the omit flag so thousands stay grouped even if the default locale has it set.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale;
}

QString shortestDouble(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString plainText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
        return shortestDouble(value.toDouble());
    case QMetaType::QByteArray:
        // Bytes are shown by their count, since toString would try to decode them as text.
        return QString::number(value.toByteArray().size()) + QStringLiteral(" bytes");
    default:
        return value.toString();
    }
}

// The stored form 2024-01-15T10:30:00.000+0000 (offset or Z), read in its own offset.
std::optional<QDateTime> parseFixedFormat(const QString& text) {
    // Checks only the shape; a month 13 passes here and is rejected by isValid below.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3})(Z|[+-]\d{4})$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QDateTime local = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (!local.isValid())
        return std::nullopt;
    int offset = 0;
    if (const QString zone = match.captured(2); zone != QLatin1String("Z")) {
        // Seconds east of UTC: +0530 gives 5 * 3600 + 30 * 60 = 19800, and -0800 gives -28800.
        offset =
            (zone.mid(1, 2).toInt() * 3600 + zone.mid(3, 2).toInt() * 60) * (zone.startsWith(u'-') ? -1 : 1);
    }
    // Keeps the clock time and attaches the offset, so 10:30 at +0200 means 08:30 UTC.
    local.setTimeZone(QTimeZone(offset));
    return local;
}

std::optional<QDateTime> parseDate(const QString& text) {
    // The fixed form goes first because its reading does not depend on the user's locale.
    if (auto fixed = parseFixedFormat(text))
        return fixed;
    const QLocale locale;
    if (QDateTime dt = locale.toDateTime(text, QLocale::ShortFormat); dt.isValid())
        return dt;
    if (QDate d = locale.toDate(text, QLocale::ShortFormat); d.isValid())
        return d.startOfDay();
    return std::nullopt;
}

} // namespace

QString DatabaseRecord::formattedValue(const QString& column, const ColumnInfo& info) const {
    const auto it = values.constFind(column);
    if (it == values.cend() || !it->isValid())
        return QStringLiteral("NULL");
    const QVariant& value = *it;
    const QString type = info.dataType.toLower();
    const bool isText = value.typeId() == QMetaType::QString;
    if (type == QLatin1String("datetime") || type == QLatin1String("timestamp") ||
        type == QLatin1String("date")) {
        // Only text is parsed; a date stored as a number is shown as that number.
        const auto parsed = isText ? parseDate(value.toString()) : std::nullopt;
        if (!parsed)
            return plainText(value);
        const QLocale locale;
        // Converting to local time comes before taking the date, so the day shown can differ from
        // the stored one: 23:30 at +0000 falls on the next day at UTC+1.
        return type == QLatin1String("date")
                   ? locale.toString(parsed->toLocalTime().date(), QLocale::ShortFormat)
                   : locale.toString(parsed->toLocalTime(), QLocale::ShortFormat);
    }
    if (type == QLatin1String("integer"))
        return value.typeId() == QMetaType::LongLong ? groupedNumber(value.toLongLong()) : plainText(value);
    if (type == QLatin1String("float")) {
        if (value.typeId() != QMetaType::Double)
            return plainText(value);
        // The shortest text that reads back as the same value: no digit lost to rounding, none
        // invented past the value's precision.
        return groupingLocale().toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    if (type == QLatin1String("blob"))
        return value.typeId() == QMetaType::QByteArray
                   ? QStringLiteral("<BLOB: %1 bytes>").arg(value.toByteArray().size())
                   : plainText(value);
    const QString text = plainText(value);
    // Text of 100 characters stays whole; 101 become 97 plus three dots, again 100.
    return text.size() <= 100 ? text : text.left(97) + QStringLiteral("...");
}

} // namespace velmora::database
