/*
 * Describes a query as a tree of plain values that can be copied, compared and turned into text.
 * Choices such as a selection, a join or a condition's value are variants, and a query inside a
 * query is held through a pointer wrapper that copies deeply. Many parts carry a random id that
 * their equality includes, so a copy equals its source while a part built anew with the same
 * content does not. Selections and joins have no such member and compute their id from content.
 */
#pragma once

#include "database/QueryEnums.h"
#include "sites/rails/ModelRecords.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The visual query model: one query as the builder assembles it. Plain values only; copying a
// query copies every part, nested queries included.
namespace velmora::database {

// Declared early because ConditionValue refers to Indirect<QueryAST> before QueryAST can be
// defined.
struct QueryAST;

// Holds a nested value by pointer (a query inside a query) with value semantics.
template <typename T> class Indirect {
public:
    // Not explicit, so a plain query can be given wherever an Indirect is expected. There is no
    // default constructor: an Indirect starts out holding a value.
    Indirect(T value)
        : m_value(std::make_unique<T>(std::move(value))) {}
    // Reads through the other pointer, so the source must not have been moved from.
    Indirect(const Indirect& other)
        : m_value(std::make_unique<T>(*other.m_value)) {}
    Indirect& operator=(const Indirect& other) {
        // The copy is complete before the old value is released. That keeps the old value if
        // copying throws, and allows assigning from a query nested inside the one being replaced.
        if (this != &other)
            m_value = std::make_unique<T>(*other.m_value);
        return *this;
    }
    // A move takes the pointer and leaves the source null, after which the source may only be
    // assigned to or destroyed. Being noexcept lets std::vector move such elements when it grows
    // instead of copying whole query trees.
    Indirect(Indirect&&) noexcept = default;
    Indirect& operator=(Indirect&&) noexcept = default;

    // Access is const only, so a nested query is changed by assigning a new one, not by editing it
    // in place.
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return m_value.get(); }
    // Compares the queries themselves, not the pointers, so two separate copies are equal.
    friend bool operator==(const Indirect& a, const Indirect& b) { return *a.m_value == *b.m_value; }

private:
    std::unique_ptr<T> m_value;
};

struct Selection {
    struct AllColumns {
        friend bool operator==(const AllColumns&, const AllColumns&) = default;
    };
    struct SpecificColumns {
        QStringList columns;
        friend bool operator==(const SpecificColumns&, const SpecificColumns&) = default;
    };
    struct CalculatedColumn {
        QString expression;
        QString alias;
        friend bool operator==(const CalculatedColumn&, const CalculatedColumn&) = default;
    };
    struct Aggregate {
        AggregateFunction function = AggregateFunction::Count;
        std::optional<QString> column;
        std::optional<QString> alias;
        friend bool operator==(const Aggregate&, const Aggregate&) = default;
    };
    struct RawSQL {
        QString sql;
        friend bool operator==(const RawSQL&, const RawSQL&) = default;
    };
    // A default-made Selection is AllColumns, the first alternative.
    std::variant<AllColumns, SpecificColumns, CalculatedColumn, Aggregate, RawSQL> kind;

    QString id() const; // computed from the content: equal selections share it
    QString activeRecordText() const;
    friend bool operator==(const Selection&, const Selection&) = default;
};

struct JoinCondition {
    // Both sides are inserted into the SQL as written, so any table prefix, as in users.id, must
    // already be in the text.
    struct Columns {
        QString left;
        QString right;
        friend bool operator==(const Columns&, const Columns&) = default;
    };
    struct Expression {
        QString sql;
        friend bool operator==(const Expression&, const Expression&) = default;
    };
    struct Multiple {
        // The element type is still being defined at this point, which std::vector permits; this
        // is what lets conditions nest to any depth.
        std::vector<JoinCondition> conditions;
        friend bool operator==(const Multiple& a, const Multiple& b) { return a.conditions == b.conditions; }
    };
    std::variant<Columns, Expression, Multiple> kind;

    // "a = b"; an expression as written; several joined with " AND ", without parentheses.
    QString sqlString() const;
    friend bool operator==(const JoinCondition&, const JoinCondition&) = default;
};

struct Join {
    struct Table {
        enum class Kind { Inner, Left, Right, Full };
        Kind kind = Kind::Inner;
        QString table;
        JoinCondition on;
        friend bool operator==(const Table&, const Table&) = default;
    };
    struct Association {
        QString name;
        AssociationType type;
        friend bool operator==(const Association&, const Association&) = default;
    };
    struct Custom {
        QString sql;
        friend bool operator==(const Custom&, const Custom&) = default;
    };
    // A default-made Join is an inner Table join with empty names, so the table and condition have
    // to be filled in before the clause is usable.
    std::variant<Table, Association, Custom> kind;

    // Shortcuts for two of the four kinds; right and full joins are made by filling in a Table
    // directly.
    static Join inner(QString table, JoinCondition on) {
        return {Table{Table::Kind::Inner, std::move(table), std::move(on)}};
    }
    static Join left(QString table, JoinCondition on) {
        return {Table{Table::Kind::Left, std::move(table), std::move(on)}};
    }

    QString id() const;
    QString sqlClause() const;
    friend bool operator==(const Join&, const Join&) = default;
};

struct ConditionOperator {
    // The numbers of these values index the name and symbol arrays in QueryAST.cpp. A new kind
    // belongs before Custom, with an entry at the same position in both arrays.
    enum class Kind {
        Equals,
        NotEquals,
        GreaterThan,
        GreaterThanOrEqual,
        LessThan,
        LessThanOrEqual,
        Like,
        Ilike,
        In,
        NotIn,
        IsNull,
        IsNotNull,
        Between,
        Custom
    };
    Kind kind = Kind::Equals;
    // Part of the equality for every kind, so it should stay empty unless the kind is Custom.
    QString customText; // the operator of Kind::Custom

    // Not explicit, so a Kind can be assigned straight to a condition's operator.
    ConditionOperator(Kind k = Kind::Equals)
        : kind(k) {}
    // Sets kind and text together; both are needed, since Custom takes its name and symbol from
    // the text.
    static ConditionOperator custom(QString text) {
        ConditionOperator op(Kind::Custom);
        op.customText = std::move(text);
        return op;
    }
    QString displayName() const;
    QString sqlSymbol() const;
    friend bool operator==(const ConditionOperator&, const ConditionOperator&) = default;
};

struct ConditionValue {
    struct Null {
        friend bool operator==(const Null&, const Null&) = default;
    };
    struct Parameter {
        QString name;
        friend bool operator==(const Parameter&, const Parameter&) = default;
    };
    using Subquery = Indirect<QueryAST>;
    // string, integer, float, boolean, date, array, parameter, subquery, null
    std::variant<QString, int64_t, double, bool, QDateTime, QStringList, Parameter, Subquery, Null> kind;

    // The parameter type of each factory settles which alternative is stored. real(3) holds a
    // double and gives the SQL literal 3.0, while integer(3) gives 3.
    static ConditionValue string(QString s) { return {std::move(s)}; }
    static ConditionValue integer(int64_t i) { return {i}; }
    static ConditionValue real(double d) { return {d}; }
    static ConditionValue boolean(bool b) { return {b}; }
    static ConditionValue date(QDateTime d) { return {std::move(d)}; }
    static ConditionValue array(QStringList items) { return {std::move(items)}; }
    static ConditionValue parameter(QString name) { return {Parameter{std::move(name)}}; }
    static ConditionValue subquery(QueryAST query);
    static ConditionValue null() { return {Null{}}; }

    QString displayString() const;
    QString sqlLiteral() const;
    QString rubyLiteral() const;
    friend bool operator==(const ConditionValue&, const ConditionValue&) = default;
};

struct Condition {
    QUuid id = QUuid::createUuid();
    QString field;
    ConditionOperator conditionOperator;
    // Set explicitly because a default-made ConditionValue would hold its first alternative, an
    // empty string, and not null.
    ConditionValue value = ConditionValue::null();
    std::optional<LogicalOperator> logicalOperator;

    QString sqlText() const;
    QString activeRecordClause() const;
    friend bool operator==(const Condition&, const Condition&) = default;
};

struct Grouping {
    QUuid id = QUuid::createUuid();
    QStringList columns;
    std::vector<Condition> havingConditions;
    friend bool operator==(const Grouping&, const Grouping&) = default;
};

struct Ordering {
    QUuid id = QUuid::createUuid();
    QString column;
    OrderDirection direction = OrderDirection::Ascending;
    std::optional<NullsPosition> nullsPosition;
    friend bool operator==(const Ordering&, const Ordering&) = default;
};

struct Aggregation {
    QUuid id = QUuid::createUuid();
    AggregateFunction function = AggregateFunction::Count;
    std::optional<QString> column;
    std::optional<QString> alias;
    bool distinct = false;
    friend bool operator==(const Aggregation&, const Aggregation&) = default;
};

// Cannot be default-made, because its query has no default; the query must be supplied when the
// object is created.
struct CommonTableExpression {
    QUuid id = QUuid::createUuid();
    QString name;
    Indirect<QueryAST> query;
    bool recursive = false;
    friend bool operator==(const CommonTableExpression&, const CommonTableExpression&) = default;
};

// A nested query as a part of its own. Inside ConditionValue the same name means the bare
// Indirect<QueryAST>, without id, alias or type.
struct Subquery {
    QUuid id = QUuid::createUuid();
    Indirect<QueryAST> query;
    std::optional<QString> alias;
    SubqueryType type = SubqueryType::Select;
    friend bool operator==(const Subquery&, const Subquery&) = default;
};

struct WindowFrame {
    FrameType type = FrameType::Rows;
    FrameBound start = FrameBound::UnboundedPreceding;
    std::optional<FrameBound> end;
    friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

struct WindowFunction {
    QUuid id = QUuid::createUuid();
    WindowFunctionType function = WindowFunctionType::RowNumber;
    std::optional<QString> column;
    QStringList partitionBy;
    std::vector<Ordering> orderBy;
    std::optional<WindowFrame> frame;
    QString alias;
    friend bool operator==(const WindowFunction&, const WindowFunction&) = default;
};

// The count 0 is a real limit; having no limit is expressed by leaving QueryAST::limits unset.
struct Limit {
    int64_t count = 0;
    std::optional<int64_t> offset;
    friend bool operator==(const Limit&, const Limit&) = default;
};

struct Include {
    QUuid id = QUuid::createUuid();
    QString association;
    // Includes form a tree: comments under posts is an Include for posts whose nested list holds
    // one for comments. The equality below descends through the levels and depends on the order
    // within each list.
    std::vector<Include> nested;

    QString activeRecordText() const; // :posts, or posts: [:comments, :tags]
    friend bool operator==(const Include& a, const Include& b) {
        return a.id == b.id && a.association == b.association && a.nested == b.nested;
    }
};

// The default equality covers the id and every list in order, and reaches nested queries through
// Indirect. Two queries built separately therefore differ even with the same parts, while a copy
// stays equal until one of the two is changed.
struct QueryAST {
    QUuid id = QUuid::createUuid();
    QString baseModel;
    QString baseTable; // the base model's table; empty: the one Rails derives from its name
    std::vector<Selection> selections; // empty: all columns
    std::vector<Join> joins;
    std::vector<Condition> conditions;
    std::vector<Grouping> groupings;
    std::vector<Ordering> orderings;
    std::vector<Aggregation> aggregations;
    std::vector<CommonTableExpression> ctes;
    std::vector<Subquery> subqueries;
    std::vector<WindowFunction> windowFunctions;
    std::optional<Limit> limits;
    std::vector<Include> includes;

    // No part chosen; the id and the base model play no part.
    bool isEmpty() const;
    bool hasAggregation() const;
    friend bool operator==(const QueryAST&, const QueryAST&) = default;
};

// Equal queries must give equal hashes, or QHash and QSet would fail to find them.
size_t qHash(const QueryAST& query, size_t seed = 0);

} // namespace velmora::database
