/*
 * Supplies parser tests with two ways to check a result. The builders make expected records with
 * null ids, and withoutIds gives a parsed table null ids as well, so the two can be matched field
 * by field. For a whole parse, describe writes the result as text, using the overloads in
 * described to format each kind of value. Ids are left out of that text because they differ from
 * run to run.
 */
#pragma once

#include "sites/rails/SchemaParser.h"
#include "sites/rails/SchemaRecords.h"

#include <QString>

#include <optional>

// Builders for expected schema records. Identities are random, so the comparisons clear them on
// both sides and compare every other field exactly.
namespace velmora::test {

// The defaults describe a plain nullable column without a default value or limits, so a test
// states just what differs.
struct ExpectedColumn {
    QString name;
    QString type;
    bool nullable = true;
    std::optional<QString> defaultValue = {};
    QStringList constraints = {};
    std::optional<int64_t> limit = {};
    std::optional<int64_t> precision = {};
    std::optional<int64_t> scale = {};
};

// The record is filled by position, so this order must follow the field order of TableColumn.
// Limit, precision and scale share one type, so swapping them would still compile and give wrong
// expectations.
inline TableColumn columnOf(const ExpectedColumn& expected) {
    return TableColumn{QUuid(),           expected.name,         expected.type,
                       expected.nullable, expected.defaultValue, expected.constraints,
                       expected.limit,    expected.precision,    expected.scale};
}

// The condition is left unset; a test that expects one has to assign it to the returned index.
inline TableIndex indexOf(const QString& name, const QStringList& columns, bool unique,
                          std::optional<IndexType> type, const StringMap& options) {
    return TableIndex{QUuid(), name, columns, unique, type, std::nullopt, options};
}

// The key's name is taken from the "name" option, which also stays in the options. Without that
// option the name is absent, not empty. The target column is fixed as id and no update action is
// set, so other cases need changes to the returned key.
inline ForeignKey foreignKeyOf(const QString& from, const QString& fromColumn, const QString& to,
                               std::optional<QString> onDelete, const StringMap& options) {
    return ForeignKey{QUuid(),
                      options.contains(QStringLiteral("name"))
                          ? std::optional(options.value(QStringLiteral("name")))
                          : std::nullopt,
                      from,
                      fromColumn,
                      to,
                      QStringLiteral("id"),
                      onDelete,
                      std::nullopt,
                      options};
}

// The id is overwritten with a null one to match what withoutIds leaves on the parsed side.
inline DatabaseTable tableOf(const QString& name) {
    DatabaseTable table;
    table.id = QUuid();
    table.name = name;
    return table;
}

// Works on its own copy, so the caller's table keeps its ids. Columns, indexes and foreign keys
// carry ids too, and one left in place would make equal tables look different.
inline DatabaseTable withoutIds(DatabaseTable table) {
    table.id = QUuid();
    for (TableColumn& c : table.columns)
        c.id = QUuid();
    for (TableIndex& i : table.indexes)
        i.id = QUuid();
    for (ForeignKey& k : table.foreignKeys)
        k.id = QUuid();
    return table;
}

namespace described {

using namespace Qt::Literals::StringLiterals;

// The quotes make an empty string visible as "" and show stray spaces at either end. Quotes inside
// the value are not escaped.
inline QString text(const QString& value) {
    return u'"' + value + u'"';
}

// Keeps a missing value apart from an empty one: the first prints none, the second "".
inline QString text(const std::optional<QString>& value) {
    return value ? text(*value) : u"none"_s;
}

inline QString text(const std::optional<int64_t>& value) {
    return value ? QString::number(*value) : u"none"_s;
}

inline QString text(std::optional<IndexType> type) {
    return type ? rawValue(*type) : u"none"_s;
}

// Each entry goes through the plain string overload, so a and b give ["a", "b"], and an empty list
// gives [].
inline QString text(const QStringList& values) {
    QStringList quoted;
    for (const QString& value : values)
        quoted << text(value);
    return u'[' + quoted.join(u", ") + u']';
}

// Keys are unquoted and values quoted, as in {name: "x"}. Pairs follow the map's iteration order,
// so the text is only as stable as that order.
inline QString text(const StringMap& options) {
    QStringList pairs;
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        pairs << it.key() + u": " + text(it.value());
    return u'{' + pairs.join(u", ") + u'}';
}

} // namespace described

// Every field of every record of a parse but the identities, a record a line, to compare a whole
// reading with the one a text has always given.
inline QString describe(const SchemaParseResult& result) {
    using namespace Qt::Literals::StringLiterals;
    using described::text;
    QString out = u"version "_s + text(result.schemaVersion) + u" errors " + text(result.errors) + u'\n';
    // Tables and the records inside them are written in the order the result holds them, so a
    // change of order changes the text too.
    for (const DatabaseTable& t : result.tables) {
        // QString::number turns the bool into 1 or 0.
        out += u"table "_s + text(t.name) + u" primaryKey=" + text(t.primaryKey) +
               u" timestamps=" + QString::number(t.timestamps) + u" options=" + text(t.options) + u'\n';
        // The two-space indent marks lines that belong to the table above. Columns come first,
        // then indexes, then foreign keys; changing this layout breaks any stored expected text.
        for (const TableColumn& c : t.columns)
            out += u"  column "_s + text(c.name) + u' ' + text(c.dataType) + u" nullable=" +
                   QString::number(c.nullable) + u" default=" + text(c.defaultValue) + u" constraints=" +
                   text(c.constraints) + u" limit=" + text(c.limit) + u" precision=" + text(c.precision) +
                   u" scale=" + text(c.scale) + u'\n';
        for (const TableIndex& i : t.indexes)
            out += u"  index "_s + text(i.name) + u" columns=" + text(i.columns) + u" unique=" +
                   QString::number(i.unique) + u" type=" + text(i.type) + u" condition=" + text(i.condition) +
                   u" options=" + text(i.options) + u'\n';
        for (const ForeignKey& k : t.foreignKeys)
            out += u"  foreignKey name="_s + text(k.name) + u' ' + text(k.fromTable) + u'.' + text(k.fromColumn) +
                   u" -> " + text(k.toTable) + u'.' + text(k.toColumn) + u" onDelete=" + text(k.onDelete) +
                   u" onUpdate=" + text(k.onUpdate) + u" options=" + text(k.options) + u'\n';
    }
    return out;
}

} // namespace velmora::test
