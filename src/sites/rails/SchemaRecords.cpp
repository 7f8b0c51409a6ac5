/*
 * Turns the schema records into display texts and hash values. The display names fall back on a
 * record's other fields, or on a fixed wording, where the plain name is missing or less telling.
 * Each record's hash covers the fields its equality compares, the id among them, so a copy hashes
 * like its original, while records with different ids are unequal even when their contents agree.
 */
#include "sites/rails/SchemaRecords.h"

#include "platform/EnumNames.h"
#include "sites/rails/Inflection.h"
#include "sites/rails/RecordHash.h"
#include "sites/rails/SchemaScanning.h"

#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace velmora {

// This namespace's qHash overloads hide Qt's from an unqualified call, so the one for int is named
// with its scope.
size_t qHash(IndexType type, size_t seed) {
    return ::qHash(int(type), seed);
}

namespace {

// The texts stand in the order of IndexType's enumerators, and the one table serves both
// directions of the conversion.
constexpr EnumNames<IndexType, 6> indexTypeNames({u"btree", u"hash", u"gin", u"gist", u"spgist", u"brin"});

} // namespace

QString rawValue(IndexType type) {
    return indexTypeNames.raw(type);
}

std::optional<IndexType> indexTypeFromRaw(const QString& raw) {
    return indexTypeNames.parse(raw);
}

QString TableColumn::displayType() const {
    if (limit)
        return dataType + u'(' + QString::number(*limit) + u')';
    // Tested before the precision alone, or decimal(10,2) would come out as decimal(10). A scale
    // without a precision is not shown.
    if (precision && scale)
        return dataType + u'(' + QString::number(*precision) + u',' + QString::number(*scale) + u')';
    if (precision)
        return dataType + u'(' + QString::number(*precision) + u')';
    return dataType;
}

// Columns user_id and kind of an unnamed index give index_on_user_id_kind; the table's name is not
// part of it.
QString TableIndex::displayName() const {
    if (name.isEmpty())
        return u"index_on_"_s + columns.join(u'_');
    return name;
}

QString ForeignKey::displayName() const {
    // An empty name counts as none: a key from posts.user_id then shows as fk_posts_user_id.
    if (name && !name->isEmpty())
        return *name;
    return u"fk_"_s + fromTable + u'_' + fromColumn;
}

QString ForeignKey::relationshipDescription() const {
    return fromTable + u'.' + fromColumn + u" \u2192 " + toTable + u'.' + toColumn;
}

// The delete action comes first when both are set; with neither, the text is empty.
QString ForeignKey::actionsDescription() const {
    QStringList actions;
    if (onDelete)
        actions << u"ON DELETE "_s + *onDelete;
    if (onUpdate)
        actions << u"ON UPDATE "_s + *onUpdate;
    return actions.join(u", ");
}

bool DatabaseTable::hasTimestamps() const {
    return timestamps || column(u"created_at"_s) || column(u"updated_at"_s);
}

// The pointer leads into the columns vector, so it holds only until that vector changes or the
// table goes away.
const TableColumn* DatabaseTable::column(const QString& columnName) const {
    for (const TableColumn& c : columns)
        if (schemascan::same(c.name, columnName)) // the few characters compared in place
            return &c;
    return nullptr;
}

QString SchemaFile::displayName() const {
    static const QString suffix = u"_schema.rb"_s;
    if (name == u"schema.rb")
        return u"Main Schema"_s;
    // The suffix includes the underscore: cache_schema.rb loses ten characters, and "cache" is
    // capitalized.
    if (name.endsWith(suffix))
        return inflection::capitalized(name.chopped(suffix.size())) + u" Schema";
    return name;
}

QString TableRow::displayValue(const QString& column) const {
    const auto it = values.constFind(column);
    if (it == values.cend())
        return {};
    const QVariant& value = *it;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        // QVariant's own text for a bool would be "true" or "false".
        return value.toBool() ? u"1"_s : u"0"_s;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // The C locale keeps the point as decimal separator whatever the user's settings, and the
        // shortest form writes 0.1 without trailing digits.
        return QLocale::c().toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime: {
        // Unlike numbers, times follow the user's default locale, after conversion to local time.
        const QLocale locale;
        const QDateTime local = value.toDateTime().toLocalTime();
        return locale.toString(local.date(), QLocale::ShortFormat) + u' ' +
               locale.toString(local.time(), QLocale::ShortFormat);
    }
    default:
        break;
    }
    const QString text = value.toString();
    // An empty text stands when the type converts to a string; for a type that cannot, its name is
    // shown instead.
    return text.isEmpty() && !value.canConvert<QString>() ? QString::fromLatin1(value.typeName()) : text;
}

size_t qHash(const TableColumn& c, size_t seed) {
    return recordhash::combine(seed, c.id, c.name, c.dataType, c.nullable, c.defaultValue, c.constraints,
                               c.limit, c.precision, c.scale);
}

size_t qHash(const TableIndex& i, size_t seed) {
    return recordhash::combine(seed, i.id, i.name, i.columns, i.unique, i.type, i.condition, i.options);
}

size_t qHash(const ForeignKey& k, size_t seed) {
    return recordhash::combine(seed, k.id, k.name, k.fromTable, k.fromColumn, k.toTable, k.toColumn,
                               k.onDelete, k.onUpdate, k.options);
}

size_t qHash(const DatabaseTable& t, size_t seed) {
    return recordhash::combine(seed, t.id, t.name, t.columns, t.indexes, t.foreignKeys, t.primaryKey,
                               t.timestamps, t.options);
}

size_t qHash(const SchemaFile& f, size_t seed) {
    return recordhash::combine(seed, f.id, f.name, f.path, f.relativePath, f.tables, f.lastModified,
                               f.schemaVersion, f.errors);
}

// Equality compares the ids alone, so hashing the values too could give equal rows different
// hashes.
size_t qHash(const TableRow& row, size_t seed) {
    return qHash(row.id, seed);
}

} // namespace velmora
