/*
 * Turns stored values into text and typed text back into values, and works out from both which
 * columns an edit has touched. hasChanges and changedValues share one test, changed, which rules
 * out columns that can't be edited, then compares NULL states, then texts. changedValues hands the
 * columns that pass to convertValue and gives up at the first that fails.
 */
#include "database/views/records/RecordValues.h"

#include <QLocale>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace velmora::database::records {

namespace {

QString doubleText(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buffer[64];
    // Without a format or precision to_chars picks the shortest digits that read back as the same
    // double. That is far fewer than 64 characters, so the error code needs no check.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    // 3.0 comes out of to_chars as "3" and becomes "3.0", while "1e+20" already reads as a float
    // and stays as it is.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

bool isInteger(const QString& text, qint64* out) {
    int i = 0;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-'))
        i = 1;
    // Refuses an empty text and a lone sign.
    if (i >= text.size())
        return false;
    for (int k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9')
            return false;
    QByteArray digits = text.toLatin1();
    // from_chars takes a minus sign but no plus, so "+7" goes on as "7".
    if (digits.startsWith('+'))
        digits.remove(0, 1);
    const auto [ptr, ec] = std::from_chars(digits.constData(), digits.constData() + digits.size(), *out);
    // The digit loop lets numbers of any length through; 9223372036854775808, one above the 64-bit
    // maximum, is refused here through ec.
    return ec == std::errc() && ptr == digits.constData() + digits.size();
}

bool isFloat(const QString& text, double* out) {
    // strtod would skip leading white space by itself, so " 1.5" has to be refused beforehand. A
    // trailing space is caught by the end check below.
    if (text.isEmpty() || QStringLiteral("\t\n\v\f\r ").contains(text[0]))
        return false;
    const QByteArray utf8 = text.toUtf8();
    // Pins the decimal separator to a point whatever locale the process runs in. It is created on
    // first use and kept.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    // strtod sets errno on a range error but doesn't clear it on success, so an old ERANGE would
    // refuse a good number. "1e999" sets it and is refused.
    errno = 0;
    *out = strtod_l(utf8.constData(), &end, cLocale);
    return errno != ERANGE && end == utf8.constData() + utf8.size();
}

} // namespace

QString valueText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return doubleText(value.toDouble());
    case QMetaType::QByteArray:
        return QString::number(value.toByteArray().size()) + QStringLiteral(" bytes");
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return value.toString();
    }
}

QString ConversionError::message() const {
    switch (kind) {
    case Kind::InvalidInteger:
        return QStringLiteral("Invalid integer value: '") + text + u'\'';
    case Kind::InvalidFloat:
        return QStringLiteral("Invalid float value: '") + text + u'\'';
    case Kind::InvalidBoolean:
        return QStringLiteral("Invalid boolean value: '") + text +
               QStringLiteral("'. Use true/false, 1/0, or yes/no.");
    }
    return {};
}

Result<QVariant, ConversionError> convertValue(const QString& text, const ColumnInfo& column, bool isNull) {
    using R = Result<QVariant, ConversionError>;
    const QString type = column.dataType.toLower();
    // An empty text in a nullable integer column becomes NULL here; in a column that isn't
    // nullable it goes on to isInteger and fails as an invalid integer.
    if (isNull || (text.isEmpty() && column.nullable && type != QLatin1String("text")))
        return QVariant();
    if (type == QLatin1String("integer")) {
        qint64 value = 0;
        if (!isInteger(text, &value))
            return R::failure({ConversionError::Kind::InvalidInteger, text});
        return QVariant(value);
    }
    if (type == QLatin1String("float") || type == QLatin1String("real") || type == QLatin1String("double")) {
        double value = 0;
        if (!isFloat(text, &value))
            return R::failure({ConversionError::Kind::InvalidFloat, text});
        return QVariant(value);
    }
    if (type == QLatin1String("boolean")) {
        const QString lower = text.toLower();
        if (lower == QLatin1String("true") || lower == QLatin1String("1") || lower == QLatin1String("yes"))
            return QVariant(true);
        if (lower == QLatin1String("false") || lower == QLatin1String("0") || lower == QLatin1String("no"))
            return QVariant(false);
        return R::failure({ConversionError::Kind::InvalidBoolean, text});
    }
    // A type not named above passes its text through unchecked.
    return QVariant(text);
}

bool isEditable(const ColumnInfo& column, const DatabaseRecord& record) {
    if (column.isPrimaryKey || column.dataType.compare(QLatin1String("blob"), Qt::CaseInsensitive) == 0)
        return false;
    // The stored value counts as well as the declared type: bytes held in a column of another type
    // also block editing.
    return record.values.value(column.name).typeId() != QMetaType::QByteArray;
}

QString editedText(const QHash<QString, QString>& edited, const ColumnInfo& column,
                   const DatabaseRecord& record) {
    const auto it = edited.constFind(column.name);
    return it != edited.cend() ? *it : valueText(record.values.value(column.name));
}

bool editedIsNull(const RecordEdits& edits, const ColumnInfo& column, const DatabaseRecord& record) {
    // The switch outranks a typed text, so a column switched to NULL stays NULL even when texts
    // holds an entry for it.
    if (const auto it = edits.nulls.constFind(column.name); it != edits.nulls.cend())
        return *it;
    return !edits.texts.contains(column.name) && !record.values.value(column.name).isValid();
}

namespace {
bool changed(const RecordEdits& edits, const ColumnInfo& column, const DatabaseRecord& record) {
    if (!isEditable(column, record))
        return false;
    const bool wasNull = !record.values.value(column.name).isValid();
    const bool isNull = editedIsNull(edits, column, record);
    // NULL and the empty string both show as "", so comparing texts alone would miss a change from
    // one to the other. When both sides are NULL, a typed text doesn't count.
    if (wasNull || isNull)
        return wasNull != isNull;
    const QString before = valueText(record.values.value(column.name));
    const QString now = editedText(edits.texts, column, record);
    // Both sides are composed first, so an "é" typed as one character equals a stored "e" with a
    // combining accent. Otherwise texts are compared, not values: "3" typed over "3.0" is a
    // change.
    return before.normalized(QString::NormalizationForm_C) != now.normalized(QString::NormalizationForm_C);
}
} // namespace

bool hasChanges(const DatabaseRecord& record, const std::vector<ColumnInfo>& columns, const RecordEdits& edits) {
    return std::any_of(columns.begin(), columns.end(),
                       [&](const ColumnInfo& c) { return changed(edits, c, record); });
}

Result<QVariantMap, ConversionError> changedValues(const DatabaseRecord& record,
                                                   const std::vector<ColumnInfo>& columns,
                                                   const RecordEdits& edits) {
    QVariantMap values;
    for (const ColumnInfo& column : columns) {
        if (!changed(edits, column, record))
            continue;
        auto converted = convertValue(editedText(edits.texts, column, record), column,
                                      editedIsNull(edits, column, record));
        // The values gathered so far are dropped, so the caller gets either the whole set or an
        // error.
        if (!converted)
            return Result<QVariantMap, ConversionError>::failure(converted.error());
        values.insert(column.name, converted.value());
    }
    return values;
}

} // namespace velmora::database::records
