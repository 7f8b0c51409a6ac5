/*
 * Ties each enumeration to a constant table of value and text pairs. The macro writes one
 * EnumTexts specialization per enumeration, and text(), fromText() and allCases() are templates
 * that walk that table, so none of them names a particular enumeration. A new case must be added
 * to the enum and to its table, with the table's count raised.
 */
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <utility>

// The plain enumerations of the visual query model with their texts. Each can be built back from
// its text (exact match) and lists its cases in declaration order.
namespace velmora::database {

// In the condition list Or opens a new term, while And and Not stay in the current one.
enum class LogicalOperator { And, Or, Not };
enum class OrderDirection { Ascending, Descending };
enum class NullsPosition { First, Last };
// Function names have lowercase texts while the SQL keywords of the other enumerations are
// uppercase. Lookup is case-sensitive, so "COUNT" finds nothing here.
enum class AggregateFunction { Count, Sum, Avg, Min, Max, Stddev, Variance, ArrayAgg, StringAgg };
enum class SubqueryType { Select, Exists, NotExists, In, NotIn };
enum class WindowFunctionType {
    RowNumber,
    Rank,
    DenseRank,
    PercentRank,
    CumeDist,
    Ntile,
    Lag,
    Lead,
    FirstValue,
    LastValue,
    NthValue
};
enum class FrameType { Rows, Range, Groups };
// Preceding and Following have bare keywords as texts; the enumeration itself carries no row
// count.
enum class FrameBound { UnboundedPreceding, CurrentRow, UnboundedFollowing, Preceding, Following };

// Declared without a body, so using text(), fromText() or allCases() on an enumeration with no
// table fails to compile.
template <typename E> struct EnumTexts;

// The entries are variadic because the preprocessor splits at commas inside braces; __VA_ARGS__
// puts them back together. N must equal the number of entries: too small does not compile, and too
// large leaves trailing entries with a null text.
#define VELMORA_ENUM_TEXTS(E, N, ...)                                                                        \
    template <> struct EnumTexts<E> {                                                                        \
        static constexpr std::array<std::pair<E, const char*>, N> table{{__VA_ARGS__}};                      \
    };

// Entries follow declaration order because allCases() returns them in table order.
VELMORA_ENUM_TEXTS(LogicalOperator, 3, {LogicalOperator::And, "AND"}, {LogicalOperator::Or, "OR"},
                   {LogicalOperator::Not, "NOT"})
VELMORA_ENUM_TEXTS(OrderDirection, 2, {OrderDirection::Ascending, "ASC"},
                   {OrderDirection::Descending, "DESC"})
VELMORA_ENUM_TEXTS(NullsPosition, 2, {NullsPosition::First, "NULLS FIRST"},
                   {NullsPosition::Last, "NULLS LAST"})
VELMORA_ENUM_TEXTS(AggregateFunction, 9, {AggregateFunction::Count, "count"}, {AggregateFunction::Sum, "sum"},
                   {AggregateFunction::Avg, "avg"}, {AggregateFunction::Min, "min"},
                   {AggregateFunction::Max, "max"}, {AggregateFunction::Stddev, "stddev"},
                   {AggregateFunction::Variance, "variance"}, {AggregateFunction::ArrayAgg, "array_agg"},
                   {AggregateFunction::StringAgg, "string_agg"})
VELMORA_ENUM_TEXTS(SubqueryType, 5, {SubqueryType::Select, "SELECT"}, {SubqueryType::Exists, "EXISTS"},
                   {SubqueryType::NotExists, "NOT EXISTS"}, {SubqueryType::In, "IN"},
                   {SubqueryType::NotIn, "NOT IN"})
VELMORA_ENUM_TEXTS(WindowFunctionType, 11, {WindowFunctionType::RowNumber, "row_number"},
                   {WindowFunctionType::Rank, "rank"}, {WindowFunctionType::DenseRank, "dense_rank"},
                   {WindowFunctionType::PercentRank, "percent_rank"},
                   {WindowFunctionType::CumeDist, "cume_dist"}, {WindowFunctionType::Ntile, "ntile"},
                   {WindowFunctionType::Lag, "lag"}, {WindowFunctionType::Lead, "lead"},
                   {WindowFunctionType::FirstValue, "first_value"},
                   {WindowFunctionType::LastValue, "last_value"}, {WindowFunctionType::NthValue, "nth_value"})
VELMORA_ENUM_TEXTS(FrameType, 3, {FrameType::Rows, "ROWS"}, {FrameType::Range, "RANGE"},
                   {FrameType::Groups, "GROUPS"})
VELMORA_ENUM_TEXTS(FrameBound, 5, {FrameBound::UnboundedPreceding, "UNBOUNDED PRECEDING"},
                   {FrameBound::CurrentRow, "CURRENT ROW"},
                   {FrameBound::UnboundedFollowing, "UNBOUNDED FOLLOWING"},
                   {FrameBound::Preceding, "PRECEDING"}, {FrameBound::Following, "FOLLOWING"})

#undef VELMORA_ENUM_TEXTS

template <typename E> QString text(E value) {
    // A value with no entry in the table gives an empty string.
    for (const auto& [e, t] : EnumTexts<E>::table)
        if (e == value)
            return QString::fromLatin1(t);
    return {};
}

// The comparison neither trims nor folds case: "ASC" gives Ascending, "asc" gives nothing.
template <typename E> std::optional<E> fromText(const QString& text) {
    for (const auto& [e, t] : EnumTexts<E>::table)
        if (text == QLatin1String(t))
            return e;
    return std::nullopt;
}

// Takes its length from the table and can run at compile time. For OrderDirection it yields
// Ascending, then Descending.
template <typename E> constexpr auto allCases() {
    std::array<E, EnumTexts<E>::table.size()> cases{};
    for (size_t i = 0; i < cases.size(); ++i)
        cases[i] = EnumTexts<E>::table[i].first;
    return cases;
}

} // namespace velmora::database
