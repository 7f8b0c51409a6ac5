/*
 * Maps query categories to their text names and back, and holds the ready-made statements. Both
 * directions rest on one name table, as the reverse lookup tries each category through the forward
 * one. The templates are plain text with braced placeholders, and each placeholder has a matching
 * QueryParameter that tells what to fill in.
 */
#include "database/QueryTemplates.h"

namespace velmora::database {

QString rawValue(QueryCategory category) {
    // Indexed by the enum's value, so the order here must be that of QueryCategory: Aggregate is 4
    // and gives AGGREGATE. A category added to the enum needs its name at the same position, or
    // the lookup returns a wrong name or reads past the array.
    static const char* const names[] = {"SELECT",    "INSERT", "UPDATE", "DELETE",
                                        "AGGREGATE", "SCHEMA", "UTILITY"};
    return QString::fromLatin1(names[int(category)]);
}

std::optional<QueryCategory> queryCategoryFromRaw(const QString& raw) {
    // The comparison is case-sensitive: SELECT is found, select gives none.
    for (QueryCategory c : allQueryCategories)
        if (rawValue(c) == raw)
            return c;
    return std::nullopt;
}

const std::vector<QueryTemplate>& QueryTemplate::commonTemplates() {
    using T = QueryParameter::ParameterType;
    const QueryParameter table{QStringLiteral("table_name"), T::TableName, true, std::nullopt};
    // Constant data, built once.
    static const std::vector<QueryTemplate> templates{
        {QStringLiteral("Select All Records"),
         QStringLiteral("Select all records from a table"),
         QStringLiteral("SELECT * FROM {table_name} LIMIT 100;"),
         QueryCategory::Select,
         {table}},
        {QStringLiteral("Count Records"),
         QStringLiteral("Count total records in a table"),
         QStringLiteral("SELECT COUNT(*) as total FROM {table_name};"),
         QueryCategory::Aggregate,
         {table}},
        {QStringLiteral("Recent Records"),
         QStringLiteral("Select recent records ordered by creation date"),
         QStringLiteral("SELECT * FROM {table_name} ORDER BY created_at DESC LIMIT {limit};"),
         QueryCategory::Select,
         {table, {QStringLiteral("limit"), T::Number, false, QStringLiteral("10")}}},
        {QStringLiteral("Find by ID"),
         QStringLiteral("Find a specific record by ID"),
         QStringLiteral("SELECT * FROM {table_name} WHERE id = {id};"),
         QueryCategory::Select,
         {table, {QStringLiteral("id"), T::Number, true, std::nullopt}}},
        {QStringLiteral("Table Schema"),
         QStringLiteral("Show table structure and columns"),
         QStringLiteral("PRAGMA table_info({table_name});"),
         QueryCategory::Schema,
         {table}},
    };
    return templates;
}

} // namespace velmora::database
