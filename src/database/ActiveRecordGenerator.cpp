/*
 * Renders a visual query as one SQL statement by appending its clauses in the order SQL asks for,
 * from SELECT to OFFSET. generateSQL drives the work and the local helpers each return a piece of
 * text. Joins by association are worked out here from table and key names that follow Rails rules,
 * while other joins bring their own SQL. No state is kept between calls.
 */
#include "database/ActiveRecordGenerator.h"
#include "database/Overloaded.h"
#include "database/QueryConditions.h"

#include "sites/rails/Inflection.h"

namespace velmora::database {

namespace {

// One entry of the SELECT list as bare SQL. Selection::activeRecordText handles the same kinds
// with Ruby quoting, so a change to one usually needs the same change in the other.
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

// Serves WHERE and HAVING alike: conditions::terms splits the list, and combined puts it together
// again from the SQL text of each condition.
QString conditionListSql(const std::vector<Condition>& list) {
    return conditions::combined(conditions::terms(list), [](const Condition& c) { return c.sqlText(); });
}

// For posts, posts.user_id and users.id this gives INNER JOIN posts ON posts.user_id = users.id.
QString innerJoin(const QString& table, const QString& left, const QString& right) {
    return QStringLiteral("INNER JOIN ") + table + QStringLiteral(" ON ") + left + QStringLiteral(" = ") + right;
}

// The join Rails makes for joins(:name), with its naming rules for the keys left unset.
QString associationSql(const QueryAST& query, const Join::Association& a) {
    using conditions::tableize;
    using conditions::underscore;
    const QString base = ActiveRecordGenerator::tableName(query);
    // The default foreign key is named after the model without its namespace. In Admin::User the
    // last colon is at index 6, so the name is cut from 7 on; without a colon lastIndexOf gives -1
    // and the whole name is kept.
    const QString baseKey = underscore(query.baseModel.mid(query.baseModel.lastIndexOf(u':') + 1)) + u"_id";
    return std::visit(
        Overloaded{
            [&](const AssociationType::BelongsTo& t) -> QString {
                const QString target = tableize(t.className);
                // Here the key sits on the base table, and its default comes from the
                // association's name, not from the class: an association author to User joins on
                // author_id.
                return innerJoin(target, target + u".id", base + u'.' + t.foreignKey.value_or(a.name + u"_id"));
            },
            [&](const AssociationType::HasMany& t) -> QString {
                const QString target = tableize(t.className);
                // The key sits on the target table instead, and its default is named after the
                // base model.
                return innerJoin(target, target + u'.' + t.foreignKey.value_or(baseKey), base + u".id");
            },
            [&](const AssociationType::HasOne& t) -> QString {
                const QString target = tableize(t.className);
                return innerJoin(target, target + u'.' + t.foreignKey.value_or(baseKey), base + u".id");
            },
            [&](const AssociationType::HasManyThrough& t) -> QString {
                const QString through = tableize(t.through);
                const QString target = tableize(t.className);
                // Takes two joins: the through table holds the key of the base, and points to the
                // target by a key named after the source.
                return innerJoin(through, through + u'.' + baseKey, base + u".id") + u' ' +
                       innerJoin(target, target + u".id", through + u'.' + underscore(t.source) + u"_id");
            },
            [&](const AssociationType::HasAndBelongsToMany& t) -> QString {
                const QString target = tableize(t.className);
                QStringList pair{base, target};
                // The default join table is named after both tables in sorted order, so tags and
                // posts give posts_tags from either side.
                pair.sort();
                const QString join = t.joinTable.value_or(pair.join(u'_'));
                const QString targetKey = underscore(t.className.mid(t.className.lastIndexOf(u':') + 1)) + u"_id";
                return innerJoin(join, join + u'.' + baseKey, base + u".id") + u' ' +
                       innerJoin(target, target + u".id", join + u'.' + targetKey);
            },
            [&](const AssociationType::Polymorphic&) -> QString {
                // Rails cannot join a polymorphic association either; a block comment keeps the
                // rest of the statement in force.
                return QStringLiteral("/* polymorphic association ") + a.name + QStringLiteral(" not joined */");
            },
        },
        a.type.kind);
}

QString joinSql(const QueryAST& query, const Join& join) {
    // An association needs the query for its base table and model; the other kinds can be rendered
    // from the join alone.
    if (const auto* a = std::get_if<Join::Association>(&join.kind))
        return associationSql(query, *a);
    return join.sqlClause();
}

} // namespace

// A base table set on the query wins over the name derived from the model.
QString ActiveRecordGenerator::tableName(const QueryAST& query) {
    return query.baseTable.isEmpty() ? conditions::tableize(query.baseModel) : query.baseTable;
}

QString ActiveRecordGenerator::generateSQL(const QueryAST& query) {
    QString sql = QStringLiteral("SELECT ");
    if (query.selections.empty()) {
        // With joins, the base table's columns, as a relation of the model selects them.
        sql += query.joins.empty() ? QStringLiteral("*") : tableName(query) + QStringLiteral(".*");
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
            clauses << joinSql(query, j);
        sql += u' ' + clauses.join(u' ');
    }
    if (!query.conditions.empty())
        sql += QStringLiteral(" WHERE ") + conditionListSql(query.conditions);
    if (!query.groupings.empty()) {
        // All groupings share one GROUP BY and one HAVING, as SQL allows each of them once per
        // SELECT.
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
        // An offset is written only along with a limit: 20 and 40 give LIMIT 20 OFFSET 40.
        if (query.limits->offset)
            sql += QStringLiteral(" OFFSET ") + QString::number(*query.limits->offset);
    }
    return sql;
}

} // namespace velmora::database
