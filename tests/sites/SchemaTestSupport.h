#pragma once

#include "sites/rails/SchemaRecords.h"

#include <QString>

#include <optional>

// Builders for expected schema records. Identities are random, so the comparisons clear them on
// both sides and compare every other field exactly.
namespace velmora::test {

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

inline TableColumn columnOf(const ExpectedColumn& expected) {
    return TableColumn{QUuid(),           expected.name,         expected.type,
                       expected.nullable, expected.defaultValue, expected.constraints,
                       expected.limit,    expected.precision,    expected.scale};
}

inline TableIndex indexOf(const QString& name, const QStringList& columns, bool unique,
                          std::optional<IndexType> type, const StringMap& options) {
    return TableIndex{QUuid(), name, columns, unique, type, std::nullopt, options};
}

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

inline DatabaseTable tableOf(const QString& name) {
    DatabaseTable table;
    table.id = QUuid();
    table.name = name;
    return table;
}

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

} // namespace velmora::test
