// The ActiveRecord rendering of a visual query: the model followed by its chain of query calls.
#include "database/ActiveRecordGenerator.h"
#include "database/Overloaded.h"

namespace velmora::database {

namespace {

QString placeholderClause(const Condition& c, const QString& predicate) {
    return u'\'' + c.field + predicate + QStringLiteral("', ") + c.value.rubyLiteral();
}

QString joinCall(const Join& join) {
    static const char* const prefixes[] = {"INNER JOIN ", "LEFT JOIN ", "RIGHT JOIN ", "FULL OUTER JOIN "};
    return std::visit(
        Overloaded{
            [](const Join::Table& t) -> QString {
                return QStringLiteral(".joins(\"") + QLatin1String(prefixes[int(t.kind)]) + t.table +
                       QStringLiteral(" ON ") + t.on.sqlString() + QStringLiteral("\")");
            },
            [](const Join::Association& a) -> QString { return QStringLiteral(".joins(:") + a.name + u')'; },
            [](const Join::Custom& c) -> QString {
                return QStringLiteral(".joins(\"") + c.sql + QStringLiteral("\")");
            },
        },
        join.kind);
}

QString joinedTexts(const std::vector<Condition>& conditions, QString (Condition::*render)() const,
                    const QString& separator) {
    QStringList out;
    for (const Condition& c : conditions)
        out << (c.*render)();
    return out.join(separator);
}

// One group of conditions that share a logical operator, as a where() argument.
QString groupText(const std::vector<Condition>& group, std::optional<LogicalOperator> op) {
    if (group.size() == 1)
        return group.front().activeRecordClause();
    if (op == LogicalOperator::Or)
        return u'\'' + joinedTexts(group, &Condition::sqlText, QStringLiteral(" OR ")) + u'\'';
    if (op == LogicalOperator::Not)
        return QStringLiteral("'NOT (") + joinedTexts(group, &Condition::sqlText, QStringLiteral(" AND ")) +
               QStringLiteral(")'");
    return joinedTexts(group, &Condition::activeRecordClause, QStringLiteral(", "));
}

QString whereCall(const std::vector<Condition>& conditions) {
    QStringList groups;
    std::vector<Condition> current;
    std::optional<LogicalOperator> currentOp;
    for (const Condition& c : conditions) {
        if (c.logicalOperator && c.logicalOperator != currentOp) {
            if (!current.empty())
                groups << groupText(current, currentOp);
            current.clear();
            currentOp = c.logicalOperator;
        }
        current.push_back(c);
    }
    if (!current.empty())
        groups << groupText(current, currentOp);
    return QStringLiteral(".where(") + groups.join(QStringLiteral(", ")) + u')';
}

QString groupCalls(const std::vector<Grouping>& groupings) {
    QStringList pieces;
    std::vector<Condition> having;
    for (const Grouping& g : groupings) {
        QStringList columns;
        for (const QString& c : g.columns)
            columns << u'\'' + c + u'\'';
        pieces << columns.join(QStringLiteral(", "));
        having.insert(having.end(), g.havingConditions.begin(), g.havingConditions.end());
    }
    QString code = QStringLiteral(".group(") + pieces.join(QStringLiteral(", ")) + u')';
    if (!having.empty())
        code += QStringLiteral(".having(") +
                joinedTexts(having, &Condition::activeRecordClause, QStringLiteral(", ")) + u')';
    return code;
}

} // namespace

QString Condition::activeRecordClause() const {
    using K = ConditionOperator::Kind;
    switch (conditionOperator.kind) {
    case K::Equals:
    case K::In:
        return field + QStringLiteral(": ") + value.rubyLiteral();
    case K::IsNull:
        return field + QStringLiteral(": nil");
    case K::IsNotNull:
        return u'\'' + field + QStringLiteral(" IS NOT NULL'");
    case K::NotIn:
        return placeholderClause(*this, QStringLiteral(" NOT IN (?)"));
    case K::Between:
        return placeholderClause(*this, QStringLiteral(" BETWEEN ? AND ?"));
    case K::Custom:
        return placeholderClause(*this, u' ' + conditionOperator.customText + QStringLiteral(" ?"));
    default:
        return placeholderClause(*this, u' ' + conditionOperator.sqlSymbol() + QStringLiteral(" ?"));
    }
}

QString Selection::activeRecordText() const {
    return std::visit(Overloaded{
                          [](const AllColumns&) -> QString { return QStringLiteral("*"); },
                          [](const SpecificColumns& s) -> QString {
                              QStringList quotedColumns;
                              for (const QString& c : s.columns)
                                  quotedColumns << u'\'' + c + u'\'';
                              return quotedColumns.join(QStringLiteral(", "));
                          },
                          [](const CalculatedColumn& c) -> QString {
                              return u'\'' + c.expression + QStringLiteral(" AS ") + c.alias + u'\'';
                          },
                          [](const Aggregate& a) -> QString {
                              QString out = u'\'' + text(a.function).toUpper() + u'(' +
                                            a.column.value_or(QStringLiteral("*")) + u')';
                              if (a.alias)
                                  out += QStringLiteral(" AS ") + *a.alias;
                              return out + u'\'';
                          },
                          [](const RawSQL& r) -> QString { return u'\'' + r.sql + u'\''; },
                      },
                      kind);
}

QString Include::activeRecordText() const {
    if (nested.empty())
        return u':' + association;
    QStringList inner;
    for (const Include& i : nested)
        inner << i.activeRecordText();
    return association + QStringLiteral(": [") + inner.join(QStringLiteral(", ")) + u']';
}

QString ActiveRecordGenerator::generateActiveRecordCode(const QueryAST& query) {
    QString code = query.baseModel;
    if (!query.ctes.empty()) {
        QStringList entries;
        for (const CommonTableExpression& cte : query.ctes)
            entries << cte.name + QStringLiteral(": ") + generateActiveRecordCode(*cte.query);
        code += QStringLiteral(".with(\n  ") + entries.join(QStringLiteral(",\n  ")) + QStringLiteral("\n)");
    }
    if (!query.includes.empty()) {
        QStringList items;
        for (const Include& i : query.includes)
            items << i.activeRecordText();
        code += QStringLiteral(".includes(") + items.join(QStringLiteral(", ")) + u')';
    }
    for (const Join& j : query.joins)
        code += joinCall(j);
    if (!query.conditions.empty())
        code += whereCall(query.conditions);
    if (!query.selections.empty()) {
        QStringList items;
        for (const Selection& s : query.selections)
            items << s.activeRecordText();
        code += QStringLiteral(".select(") + items.join(QStringLiteral(", ")) + u')';
    }
    if (!query.groupings.empty())
        code += groupCalls(query.groupings);
    if (!query.orderings.empty()) {
        QStringList items;
        for (const Ordering& o : query.orderings)
            items << o.column + (o.direction == OrderDirection::Ascending ? QStringLiteral(": :asc")
                                                                          : QStringLiteral(": :desc"));
        code += QStringLiteral(".order(") + items.join(QStringLiteral(", ")) + u')';
    }
    if (query.limits) {
        code += QStringLiteral(".limit(") + QString::number(query.limits->count);
        code += query.limits->offset
                    ? QStringLiteral(").offset(") + QString::number(*query.limits->offset) + u')'
                    : QStringLiteral(")");
    }
    return code;
}

} // namespace velmora::database
