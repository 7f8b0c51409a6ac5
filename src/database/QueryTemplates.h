#pragma once

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace velmora::database {

enum class QueryCategory { Select, Insert, Update, Delete, Aggregate, Schema, Utility };
QString rawValue(QueryCategory category); // "SELECT", "INSERT", …
std::optional<QueryCategory> queryCategoryFromRaw(const QString& raw);
inline constexpr std::array<QueryCategory, 7> allQueryCategories{
    QueryCategory::Select,    QueryCategory::Insert, QueryCategory::Update, QueryCategory::Delete,
    QueryCategory::Aggregate, QueryCategory::Schema, QueryCategory::Utility};

// One placeholder {name} of a template's query.
struct QueryParameter {
    enum class ParameterType { Text, Number, TableName, ColumnName, Date };
    QString name;
    ParameterType type = ParameterType::Text;
    bool required = true;
    std::optional<QString> defaultValue;
    friend bool operator==(const QueryParameter&, const QueryParameter&) = default;
};

struct QueryTemplate {
    QString name;
    QString description;
    QString query; // with {placeholders}, which nothing here substitutes
    QueryCategory category = QueryCategory::Select;
    std::vector<QueryParameter> parameters;

    // The five ready-made statements the SQL editor offers.
    static const std::vector<QueryTemplate>& commonTemplates();
};

} // namespace velmora::database
