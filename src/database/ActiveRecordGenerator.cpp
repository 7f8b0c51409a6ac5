#include "database/ActiveRecordGenerator.h"
#include "database/Overloaded.h"

#include "sites/rails/Inflection.h"

namespace velmora::database {

namespace {

QString selectionSql(const Selection& selection) {
    return std::visit(Overloaded{
                          [](const Selection::AllColumns&) -> QString { return QStringLiteral("*"); },
                          [](const Selection::SpecificColumns& s) -> QString {
                              return s.columns.join(QStringLiteral(", "));
                          },
                          [](const Selection::CalculatedColumn& c) -> QString {
                              return c.expression + QStringLiteral(" AS ") + c.alias;
                          },
                          [](const Selection::Aggregate& a) -> QString {
                              QString out = text(a.function).toUpper() + u'(' +
                                            a.column.value_or(QStringLiteral("*")) + u')';
                              if (a.alias)
                                  out += QStringLiteral(" AS ") + *a.alias;
                              return out;
                          },
                          [](const Selection::RawSQL& r) -> QString { return r.sql; },
                      },
                      selection.kind);
}

QString conditionListSql(const std::vector<Condition>& conditions) {
    QStringList pieces;
    for (const Condition& c : conditions)
        pieces << (c.logicalOperator ? text(*c.logicalOperator) + u' ' : QString()) + c.sqlText();
    return pieces.join(u' ');
}

} // namespace

QString ActiveRecordGenerator::tableName(const QueryAST& query) {
    return inflection::pluralize(query.baseModel.toLower());
}

QString ActiveRecordGenerator::generateSQL(const QueryAST& query) {
    QString sql = QStringLiteral("SELECT ");
    if (query.selections.empty()) {
        sql += u'*';
    } else {
        QStringList items;
        for (const Selection& s : query.selections)
            items << selectionSql(s);
        sql += items.join(QStringLiteral(", "));
    }
    sql += QStringLiteral(" FROM ") + tableName(query);
    if (!query.joins.empty()) {
        QStringList clauses;
        for (const Join& j : query.joins)
            clauses << j.sqlClause();
        sql += u' ' + clauses.join(u' ');
    }
    if (!query.conditions.empty())
        sql += QStringLiteral(" WHERE ") + conditionListSql(query.conditions);
    if (!query.groupings.empty()) {
        QStringList columns;
        std::vector<Condition> having;
        for (const Grouping& g : query.groupings) {
            columns << g.columns.join(QStringLiteral(", "));
            having.insert(having.end(), g.havingConditions.begin(), g.havingConditions.end());
        }
        sql += QStringLiteral(" GROUP BY ") + columns.join(QStringLiteral(", "));
        if (!having.empty())
            sql += QStringLiteral(" HAVING ") + conditionListSql(having);
    }
    if (!query.orderings.empty()) {
        QStringList items;
        for (const Ordering& o : query.orderings)
            items << o.column + u' ' + text(o.direction) +
                         (o.nullsPosition ? u' ' + text(*o.nullsPosition) : QString());
        sql += QStringLiteral(" ORDER BY ") + items.join(QStringLiteral(", "));
    }
    if (query.limits) {
        sql += QStringLiteral(" LIMIT ") + QString::number(query.limits->count);
        if (query.limits->offset)
            sql += QStringLiteral(" OFFSET ") + QString::number(*query.limits->offset);
    }
    return sql;
}

} // namespace velmora::database
