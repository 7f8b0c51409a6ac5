// The ActiveRecord rendering of a visual query: the model followed by its chain of query calls.
#include "database/ActiveRecordGenerator.h"
#include "database/Overloaded.h"
#include "database/QueryConditions.h"

#include <QRegularExpression>

namespace velmora::database {

namespace {

// A table join is written out as SQL in a Ruby string, an association goes in as a symbol, and
// custom SQL is passed on as one string.
QString joinCall(const Join& join) {
    // Picked by the number of the join kind, so these strings must stand in the order in which the
    // enum declares its kinds.
    static const char* const prefixes[] = {"INNER JOIN ", "LEFT JOIN ", "RIGHT JOIN ", "FULL OUTER JOIN "};
    return std::visit(
        Overloaded{
            [](const Join::Table& t) -> QString {
                return QStringLiteral(".joins(") +
                       conditions::rubyDoubleQuoted(QLatin1String(prefixes[int(t.kind)]) + t.table +
                                                    QStringLiteral(" ON ") + t.on.sqlString()) +
                       u')';
            },
            [](const Join::Association& a) -> QString { return QStringLiteral(".joins(:") + a.name + u')'; },
            [](const Join::Custom& c) -> QString {
                return QStringLiteral(".joins(") + conditions::rubyDoubleQuoted(c.sql) + u')';
            },
        },
        join.kind);
}

// One factor of a term: a hash where one serves, else a placeholder string; NOT through where.not.
QString whereFactor(const conditions::Factor& factor) {
    // Each factor becomes a call of its own. Rails joins chained where calls by AND, so a term
    // needs no AND written out.
    return (factor.negated ? QStringLiteral(".where.not(") : QStringLiteral(".where(")) +
           factor.condition->activeRecordClause() + u')';
}

// Plain names first: Ruby takes the hash of nested ones only at the end of a list.
QStringList includeList(const std::vector<Include>& includes) {
    QStringList plain, nested;
    for (const Include& i : includes)
        (i.nested.empty() ? plain : nested) << i.activeRecordText();
    return plain + nested;
}

// The relation up to its WHERE: the model with its CTEs, includes and joins. Each branch of an OR
// starts from it again, as Rails joins only relations of the same structure.
QString relationHead(const QueryAST& query) {
    QString code = query.baseModel;
    if (!query.ctes.empty()) {
        QStringList entries;
        // A CTE holds a whole query, so it is rendered by the public entry point, which comes back
        // here for any CTEs of its own.
        for (const CommonTableExpression& cte : query.ctes)
            entries << cte.name + QStringLiteral(": ") + ActiveRecordGenerator::generateActiveRecordCode(*cte.query);
        code += QStringLiteral(".with(\n  ") + entries.join(QStringLiteral(",\n  ")) + QStringLiteral("\n)");
    }
    if (!query.includes.empty()) {
        const QStringList items = includeList(query.includes);
        code += QStringLiteral(".includes(") + items.join(QStringLiteral(", ")) + u')';
    }
    // The order of the query is kept, since a later ON clause may name a table that an earlier
    // join brought in.
    for (const Join& j : query.joins)
        code += joinCall(j);
    return code;
}

// A AND B OR C as Model.where(A).where(B).or(Model.where(C)).
QString filteredRelation(const QueryAST& query) {
    const QString head = relationHead(query);
    const std::vector<conditions::Term> terms = conditions::terms(query.conditions);
    // Without conditions there is no branch; returning here lets takeFirst below count on at least
    // one.
    if (terms.empty())
        return head;
    QStringList branches;
    for (const conditions::Term& term : terms) {
        QString branch = head;
        for (const conditions::Factor& factor : term)
            branch += whereFactor(factor);
        branches << branch;
    }
    QString code = branches.takeFirst();
    for (const QString& branch : branches)
        code += QStringLiteral(".or(") + branch + u')';
    return code;
}

// Builds one group call for all groupings, and one having call if any of them carries conditions.
QString groupCalls(const std::vector<Grouping>& groupings) {
    QStringList pieces;
    std::vector<Condition> having;
    for (const Grouping& g : groupings) {
        QStringList columns;
        for (const QString& c : g.columns)
            columns << conditions::rubySingleQuoted(c);
        pieces << columns.join(QStringLiteral(", "));
        // The conditions of all groupings go into one list before conditions::terms splits it,
        // because a query has a single HAVING clause.
        having.insert(having.end(), g.havingConditions.begin(), g.havingConditions.end());
    }
    QString code = QStringLiteral(".group(") + pieces.join(QStringLiteral(", ")) + u')';
    if (!having.empty())
        code += QStringLiteral(".having(") + conditions::combinedPlaceholders(conditions::terms(having)) + u')';
    return code;
}

// created_at: :desc for a column of the base table; else the SQL text of the ordering.
QString orderItem(const Ordering& o) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // The symbol form has no place for a nulls position, and a dotted name is no bare hash key:
    // posts.title fails the pattern at its dot. Such orderings go through Arel.sql, which marks
    // the string as SQL for Rails to take as it is.
    if (!o.nullsPosition && identifier.match(o.column).hasMatch())
        return o.column +
               (o.direction == OrderDirection::Ascending ? QStringLiteral(": :asc") : QStringLiteral(": :desc"));
    QString sql = o.column + u' ' + text(o.direction);
    if (o.nullsPosition)
        sql += u' ' + text(*o.nullsPosition);
    return QStringLiteral("Arel.sql(") + conditions::rubySingleQuoted(sql) + u')';
}

} // namespace

QString Selection::activeRecordText() const {
    return std::visit(Overloaded{
                          [](const AllColumns&) -> QString { return QStringLiteral("'*'"); },
                          [](const SpecificColumns& s) -> QString {
                              QStringList quotedColumns;
                              for (const QString& c : s.columns)
                                  quotedColumns << conditions::rubySingleQuoted(c);
                              return quotedColumns.join(QStringLiteral(", "));
                          },
                          [](const CalculatedColumn& c) -> QString {
                              return conditions::rubySingleQuoted(c.expression + QStringLiteral(" AS ") + c.alias);
                          },
                          [](const Aggregate& a) -> QString {
                              // Without a column the function is applied to *, as in COUNT(*). The
                              // alias is added before quoting so that it ends up inside the Ruby
                              // string.
                              QString out = text(a.function).toUpper() + u'(' +
                                            a.column.value_or(QStringLiteral("*")) + u')';
                              if (a.alias)
                                  out += QStringLiteral(" AS ") + *a.alias;
                              return conditions::rubySingleQuoted(out);
                          },
                          [](const RawSQL& r) -> QString { return conditions::rubySingleQuoted(r.sql); },
                      },
                      kind);
}

// A leaf is a symbol; with nested includes it becomes a hash entry whose list comes from
// includeList, which calls back here for each level. For posts holding comments holding author the
// text is posts: [comments: [:author]].
QString Include::activeRecordText() const {
    if (nested.empty())
        return u':' + association;
    QStringList inner = includeList(nested);
    return association + QStringLiteral(": [") + inner.join(QStringLiteral(", ")) + u']';
}

// Adds to the filtered relation, in a fixed order, the calls for select, group and having, order,
// limit and offset. A part that is empty adds nothing, so a query with just a model comes out as
// the model's name.
QString ActiveRecordGenerator::generateActiveRecordCode(const QueryAST& query) {
    QString code = filteredRelation(query);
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
            items << orderItem(o);
        code += QStringLiteral(".order(") + items.join(QStringLiteral(", ")) + u')';
    }
    // The offset is held inside the limits, so it cannot appear without a limit. A count of 20
    // with an offset of 40 gives .limit(20).offset(40); whichever branch runs also closes the
    // bracket of limit.
    if (query.limits) {
        code += QStringLiteral(".limit(") + QString::number(query.limits->count);
        code += query.limits->offset
                    ? QStringLiteral(").offset(") + QString::number(*query.limits->offset) + u')'
                    : QStringLiteral(")");
    }
    return code;
}

} // namespace velmora::database
