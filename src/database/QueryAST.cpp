/*
 * Turns the parts of a visual query into text: identifiers for selections and joins, SQL
 * fragments, Ruby literals and readable labels. Each conversion visits the part's variant with one
 * lambda per alternative, so an alternative added without a lambda fails to compile. Nested join
 * conditions are rendered by recursion. Quoting of string values for SQL and Ruby goes through two
 * small helpers, which the list literals reuse for each item. Nothing here changes a query; the
 * results depend on the values, and for dates shown to the user also on locale and time zone.
 */
#include "database/QueryAST.h"
#include "database/Overloaded.h"
#include "database/QueryConditions.h"

#include <QLocale>

#include <cmath>

namespace velmora::database {

namespace {

// Adds the quotes without escaping anything inside, so a caller that builds a literal must escape
// the text first.
QString quoted(const QString& text, QChar quote) {
    return quote + text + quote;
}
} // namespace

QString Selection::id() const {
    return std::visit(
        Overloaded{
            [](const AllColumns&) -> QString { return QStringLiteral("all_columns"); },
            [](const SpecificColumns& s) -> QString {
                // The columns id and name give "specific_id_name"; their order is part of the id.
                return QStringLiteral("specific_") + s.columns.join(u'_');
            },
            [](const CalculatedColumn& c) -> QString { return QStringLiteral("calculated_") + c.alias; },
            [](const Aggregate& a) -> QString {
                // An absent column or alias leaves its place empty but keeps the underscore, so an
                // aggregate with neither ends in two underscores.
                return QStringLiteral("aggregate_") + text(a.function) + u'_' + a.column.value_or(QString()) +
                       u'_' + a.alias.value_or(QString());
            },
            [](const RawSQL& r) -> QString {
                // The hash is unsigned and is printed as a signed number, so a minus sign may
                // follow the prefix.
                return QStringLiteral("raw_") + QString::number(qlonglong(qHash(r.sql)));
            },
        },
        kind);
}

QString JoinCondition::sqlString() const {
    return std::visit(
        Overloaded{
            [](const Columns& c) -> QString { return c.left + QStringLiteral(" = ") + c.right; },
            [](const Expression& e) -> QString { return e.sql; },
            [](const Multiple& m) -> QString {
                // Two conditions, users.id = posts.user_id and the expression posts.state = 1,
                // give "users.id = posts.user_id AND posts.state = 1". An empty list gives an
                // empty string and a single condition has no AND. Since no parentheses are added,
                // an expression containing OR has to bring its own.
                QStringList parts;
                for (const JoinCondition& c : m.conditions)
                    parts << c.sqlString();
                return parts.join(QStringLiteral(" AND "));
            },
        },
        kind);
}

namespace {
// The trailing space is part of the prefix, because the table name is appended directly. There is
// no default label, so a compiler can warn when a new kind is not handled; the empty return is
// reached only by a value outside the enum.
QString tableJoinPrefix(Join::Table::Kind kind) {
    switch (kind) {
    case Join::Table::Kind::Inner:
        return QStringLiteral("INNER JOIN ");
    case Join::Table::Kind::Left:
        return QStringLiteral("LEFT JOIN ");
    case Join::Table::Kind::Right:
        return QStringLiteral("RIGHT JOIN ");
    case Join::Table::Kind::Full:
        return QStringLiteral("FULL OUTER JOIN ");
    }
    return {};
}

QString tableJoinIdPrefix(Join::Table::Kind kind) {
    switch (kind) {
    case Join::Table::Kind::Inner:
        return QStringLiteral("inner_");
    case Join::Table::Kind::Left:
        return QStringLiteral("left_");
    case Join::Table::Kind::Right:
        return QStringLiteral("right_");
    case Join::Table::Kind::Full:
        return QStringLiteral("full_");
    }
    return {};
}
} // namespace

// A table join's id is made of its kind and table, such as "left_posts"; the ON condition plays no
// part in it.
QString Join::id() const {
    return std::visit(
        Overloaded{
            [](const Table& t) -> QString { return tableJoinIdPrefix(t.kind) + t.table; },
            [](const Association& a) -> QString { return QStringLiteral("association_") + a.name; },
            [](const Custom& c) -> QString {
                return QStringLiteral("custom_") + QString::number(qlonglong(qHash(c.sql)));
            },
        },
        kind);
}

QString Join::sqlClause() const {
    return std::visit(
        Overloaded{
            [](const Table& t) -> QString {
                // A left join of posts reads "LEFT JOIN posts ON " followed by the condition. The
                // table name goes in as it stands, without quoting.
                return tableJoinPrefix(t.kind) + t.table + QStringLiteral(" ON ") + t.on.sqlString();
            },
            [](const Association& a) -> QString { return QStringLiteral("/* association join: ") + a.name + QStringLiteral(" */"); },
            [](const Custom& c) -> QString { return c.sql; },
        },
        kind);
}

QString ConditionOperator::displayName() const {
    // Indexed by the enum's number, so the entries must keep the order of Kind: In is 8 and picks
    // "in". Custom comes last and has no entry, which is why it is tested before the array is
    // read.
    static const char* const names[] = {"equals",       "not equals",
                                        "greater than", "greater than or equal",
                                        "less than",    "less than or equal",
                                        "like",         "like (case insensitive)",
                                        "in",           "not in",
                                        "is null",      "is not null",
                                        "between"};
    return kind == Kind::Custom ? customText : QString::fromLatin1(names[int(kind)]);
}

QString ConditionOperator::sqlSymbol() const {
    // Bound to the order of Kind in the same way as the display names; a kind inserted in the enum
    // needs an entry at the same position in both arrays.
    static const char* const symbols[] = {"=",     "!=", ">",      ">=",      "<",           "<=",     "LIKE",
                                          "ILIKE", "IN", "NOT IN", "IS NULL", "IS NOT NULL", "BETWEEN"};
    return kind == Kind::Custom ? customText : QString::fromLatin1(symbols[int(kind)]);
}

// Defined here because building the Indirect needs the complete QueryAST, which the header defines
// only after ConditionValue.
ConditionValue ConditionValue::subquery(QueryAST query) {
    return {Subquery(std::move(query))};
}

namespace {

// Shortest text that reads back as the same double; whole numbers keep ".0".
QString doubleText(double value) {
    // QString::number ignores the locale, so the decimal separator is a point, as SQL and Ruby
    // require.
    QString s = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 3 comes out as "3" and gets ".0", which keeps it a floating-point literal, so a division by
    // it is not an integer division. "0.5" and "1e+20" already read as floating point, and the
    // tests for n and i leave "nan" and "inf" alone.
    const bool plainDigits = !s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i');
    return plainDigits ? s + QStringLiteral(".0") : s;
}

QString sqlString(const QString& s) {
    QString inner = s;
    // Doubling must come before the outer quotes are added, or those would be doubled as well.
    // O'Brien becomes 'O''Brien'.
    inner.replace(u'\'', QStringLiteral("''"));
    return quoted(inner, u'\'');
}

// Has the same signature as sqlString, so either can be passed to joinedMapped.
QString rubyString(const QString& s) {
    return conditions::rubySingleQuoted(s);
}

// An empty list gives an empty string, so the callers' brackets end up as "()" in SQL and "[]" in
// Ruby.
QString joinedMapped(const QStringList& items, QString (*map)(const QString&)) {
    QStringList out;
    for (const QString& item : items)
        out << map(item);
    return out.join(QStringLiteral(", "));
}

} // namespace

// Meant for reading, not for running: strings and list items are not escaped, and list items have
// no quotes.
QString ConditionValue::displayString() const {
    return std::visit(
        Overloaded{
            [](const QString& s) -> QString { return quoted(s, u'"'); },
            [](int64_t i) -> QString { return QString::number(i); },
            [](double d) -> QString { return doubleText(d); },
            [](bool b) -> QString { return b ? QStringLiteral("true") : QStringLiteral("false"); },
            [](const QDateTime& d) -> QString {
                const QLocale locale;
                // Shown in the user's time zone, while both literal forms below use UTC, so the
                // hour on screen can differ from the one in the generated code.
                const QDateTime local = d.toLocalTime();
                return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
                       locale.toString(local.time(), QLocale::ShortFormat);
            },
            [](const QStringList& a) -> QString { return u'[' + a.join(QStringLiteral(", ")) + u']'; },
            [](const Parameter& p) -> QString { return u'{' + p.name + u'}'; },
            [](const Subquery&) -> QString { return QStringLiteral("(subquery)"); },
            [](const Null&) -> QString { return QStringLiteral("null"); },
        },
        kind);
}

QString ConditionValue::sqlLiteral() const {
    return std::visit(
        Overloaded{
            [](const QString& s) -> QString { return sqlString(s); },
            [](int64_t i) -> QString { return QString::number(i); },
            [](double d) -> QString {
                // Both special cases must be handled before doubleText, which would return the
                // bare words "nan" and "inf". SQL has no literal for NaN, so it becomes NULL;
                // 9e999 lies far beyond the largest double, about 1.8e308.
                if (std::isnan(d))
                    return QStringLiteral("NULL");
                if (std::isinf(d)) // SQLite reads a number out of range as infinity
                    return d < 0 ? QStringLiteral("-9e999") : QStringLiteral("9e999");
                return doubleText(d);
            },
            [](bool b) -> QString { return b ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); },
            [](const QDateTime& d) -> QString {
                // Rails keeps times in UTC, as text of this form.
                return quoted(d.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), u'\'');
            },
            [](const QStringList& a) -> QString { return u'(' + joinedMapped(a, sqlString) + u')'; },
            [](const Parameter& p) -> QString { return u'?' + p.name; },
            [](const Subquery& q) -> QString { return u'(' + q->baseModel + u')'; },
            [](const Null&) -> QString { return QStringLiteral("NULL"); },
        },
        kind);
}

QString ConditionValue::rubyLiteral() const {
    return std::visit(
        Overloaded{
            [](const QString& s) -> QString { return rubyString(s); },
            [](int64_t i) -> QString { return QString::number(i); },
            [](double d) -> QString {
                // Ruby has no numeric literal for these values either, but it does have constants
                // for them.
                if (std::isnan(d))
                    return QStringLiteral("Float::NAN");
                if (std::isinf(d))
                    return d < 0 ? QStringLiteral("-Float::INFINITY") : QStringLiteral("Float::INFINITY");
                return doubleText(d);
            },
            [](bool b) -> QString { return b ? QStringLiteral("true") : QStringLiteral("false"); },
            [](const QDateTime& d) -> QString {
                // Day and time are both taken from the converted value, because the conversion can
                // change the day: 01:30 at UTC+2 is 23:30 of the day before. Fractions of a second
                // are dropped, so 14:05:09.750 ends in 14, 5, 9.
                const QDateTime utc = d.toUTC();
                const QDate day = utc.date();
                const QTime time = utc.time();
                return QStringLiteral("Time.utc(%1, %2, %3, %4, %5, %6)")
                    .arg(day.year())
                    .arg(day.month())
                    .arg(day.day())
                    .arg(time.hour())
                    .arg(time.minute())
                    .arg(time.second());
            },
            [](const QStringList& a) -> QString { return u'[' + joinedMapped(a, rubyString) + u']'; },
            [](const Parameter& p) -> QString { return p.name; },
            [](const Subquery&) -> QString { return QStringLiteral("subquery"); },
            [](const Null&) -> QString { return QStringLiteral("nil"); },
        },
        kind);
}

// Each kind of part has to be listed, so a new member of QueryAST needs a term here. A limit
// counts as soon as it is set, even with a count of 0.
bool QueryAST::isEmpty() const {
    return selections.empty() && joins.empty() && conditions.empty() && groupings.empty() &&
           orderings.empty() && aggregations.empty() && ctes.empty() && subqueries.empty() &&
           windowFunctions.empty() && includes.empty() && !limits;
}

// Looks at three places, since an aggregate can be chosen as a selection as well as in its own
// list, and a grouping counts by itself. Raw SQL and calculated expressions are not searched for
// function names, and nested queries are not entered.
bool QueryAST::hasAggregation() const {
    return !aggregations.empty() || !groupings.empty() ||
           std::any_of(selections.begin(), selections.end(), [](const Selection& s) {
               return std::holds_alternative<Selection::Aggregate>(s.kind);
           });
}

} // namespace velmora::database
