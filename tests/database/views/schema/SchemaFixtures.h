/*
 * Builds schema records in memory, so a test needs neither a schema file nor a database. table()
 * gets its columns from column() and its keys from foreignKey(), and each key starts from a column
 * of the same name in that table.
 */
#pragma once

#include "sites/rails/SchemaRecords.h"

#include <initializer_list>

// Small schema tables for the diagram and detail tests.
namespace velmora::test {

inline TableColumn column(const QString& name, const QString& type = QStringLiteral("string"), bool nullable = true,
                          QStringList constraints = {}) {
    TableColumn c;
    c.name = name;
    c.dataType = type;
    c.nullable = nullable;
    c.constraints = std::move(constraints);
    return c;
}

inline ForeignKey foreignKey(const QString& from, const QString& to, const QString& fromColumn = QStringLiteral("id")) {
    ForeignKey key;
    key.fromTable = from;
    key.fromColumn = fromColumn;
    key.toTable = to;
    key.toColumn = QStringLiteral("id");
    return key;
}

// A table with an id column and foreign keys to the tables named.
inline DatabaseTable table(const QString& name, std::initializer_list<const char*> references = {}) {
    DatabaseTable t;
    t.name = name;
    t.columns.push_back(column(QStringLiteral("id"), QStringLiteral("integer"), false));
    for (const char* target : references) {
        const QString to = QString::fromLatin1(target);
        // Dropping the last letter makes the singular: "users" gives "user_id". Only names with a
        // plain "s" plural come out well, since "categories" would give "categorie_id".
        t.columns.push_back(column(to.chopped(1) + QStringLiteral("_id"), QStringLiteral("integer")));
        t.foreignKeys.push_back(foreignKey(name, to, to.chopped(1) + QStringLiteral("_id")));
    }
    return t;
}

} // namespace velmora::test
