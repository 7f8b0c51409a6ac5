#pragma once

#include "models/InstallationTask.h"
#include "models/Organization.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "platform/Sqlite.h"

#include <QString>

#include <span>

namespace velmora {

// One stored column of a record: its name and declaration in the table, how it is read from a
// result row and bound as a parameter, and which member of the record holds it (for writing only
// the changed columns). The table, the reader and the writer are all generated from these.
template <typename T> struct Column {
    const char* name;
    const char* declaration;
    void (*read)(T& record, const SqliteStatement& row, int column);
    void (*bind)(const T& record, SqliteStatement& statement, int parameter);
    const void* (*field)(const T& record);
    bool written = true; // false: kept only to read what an older store left in it
};

// A record's table: its name, its columns (the id first) and what else the table needs.
template <typename T> struct Table {
    const char* name;
    std::span<const Column<T>> columns;
    const char* constraints = ""; // extra lines of CREATE TABLE
    const char* indexes = "";     // statements that follow it

    QString selectSql() const;
    QString upsertSql() const;
    // UPDATE of the columns whose bits are set in `mask` (bit i: columns[i]), by id.
    QString updateSql(quint64 mask) const;
    QString createSql() const;
};

struct StoreSchema {
    static const Table<Organization>& organizations();
    static const Table<RuntimeEnvironment>& environments();
    static const Table<InstallationTask>& tasks();
    static const Table<ProjectSite>& sites();
    // The link table of sites and environments and everything else the schema holds.
    static QString createSql();
};

template <typename T> QString Table<T>::selectSql() const {
    QString sql = QStringLiteral("SELECT ");
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? QStringLiteral(", ") : QString()) + QLatin1StringView(columns[i].name);
    return sql + QStringLiteral(" FROM ") + QLatin1StringView(name);
}

template <typename T> QString Table<T>::upsertSql() const {
    // INSERT ... ON CONFLICT(id) DO UPDATE, which unlike REPLACE never deletes the row and so never
    // sets off the delete rules of the rows that refer to it.
    QString names;
    QString values;
    QString updates;
    for (const Column<T>& c : columns) {
        if (!c.written)
            continue;
        const QLatin1StringView n(c.name);
        names += (names.isEmpty() ? QString() : QStringLiteral(",")) + n;
        values += values.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
        if (n != QLatin1StringView("id"))
            updates +=
                (updates.isEmpty() ? QString() : QStringLiteral(",")) + n + QStringLiteral("=excluded.") + n;
    }
    return QStringLiteral("INSERT INTO ") + QLatin1StringView(name) + QStringLiteral("(") + names +
           QStringLiteral(") VALUES(") + values + QStringLiteral(") ON CONFLICT(id) DO UPDATE SET ") +
           updates;
}

template <typename T> QString Table<T>::updateSql(quint64 mask) const {
    QString sets;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (mask & (quint64(1) << i))
            sets += (sets.isEmpty() ? QString() : QStringLiteral(",")) + QLatin1StringView(columns[i].name) +
                    QStringLiteral("=?");
    return QStringLiteral("UPDATE ") + QLatin1StringView(name) + QStringLiteral(" SET ") + sets +
           QStringLiteral(" WHERE id=?");
}

template <typename T> QString Table<T>::createSql() const {
    QString sql = QStringLiteral("CREATE TABLE ") + QLatin1StringView(name) + QStringLiteral("(\n");
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? QStringLiteral(",\n  ") : QStringLiteral("  ")) + QLatin1StringView(columns[i].name) +
               QLatin1Char(' ') + QLatin1StringView(columns[i].declaration);
    return sql + QLatin1StringView(constraints) + QStringLiteral(");\n") + QLatin1StringView(indexes);
}

} // namespace velmora
