/*
 * Renders query conditions as SQL text and as Ruby arguments. A flat condition list first goes
 * through terms(), and combined() then joins the result using whatever per-condition renderer the
 * caller passes; combinedPlaceholders() passes one that also collects bind values. A single
 * condition renders itself: sqlText() writes its literals inline, while activeRecordClause() tries
 * the hash form and falls back to a placeholder string. Both paths treat null, list and BETWEEN
 * values alike, so a change to one needs the same change in the other.
 */
#include "database/QueryConditions.h"

#include "sites/rails/Inflection.h"

#include <QRegularExpression>

namespace velmora::database {

namespace conditions {

namespace {

using K = ConditionOperator::Kind;

// Serves as both test and accessor: null means the value is not a list. The pointer refers into
// the value and lasts only as long as it does.
const QStringList* arrayItems(const ConditionValue& value) {
    return std::get_if<QStringList>(&value.kind);
}

bool isNullValue(const ConditionValue& value) {
    return std::holds_alternative<ConditionValue::Null>(value.kind);
}

// The two bounds of BETWEEN: the first two items of a list, else the one value twice.
std::pair<ConditionValue, ConditionValue> bounds(const ConditionValue& value) {
    // Items after the second are ignored, so 1, 9, 20 gives 1 and 9. A list of fewer than two
    // items takes the fallback below, whole, for both bounds.
    if (const QStringList* items = arrayItems(value); items && items->size() >= 2)
        return {ConditionValue::string(items->at(0)), ConditionValue::string(items->at(1))};
    return {value, value};
}

// A list value stands as a list; any other value as a list of one.
QString sqlList(const ConditionValue& value) {
    return arrayItems(value) ? value.sqlLiteral() : u'(' + value.sqlLiteral() + u')';
}

// Accepts plain ASCII names only; an empty text or a leading digit fails. The expression is static
// so that it is built once.
bool isIdentifier(const QString& text) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(text).hasMatch();
}

} // namespace

// Groups a, OR b, AND c, NOT d into two terms: [a] and [b, c, negated d]. Factors point into the
// given list, which must stay alive and unchanged while the terms are in use. An empty list gives
// no terms.
std::vector<Term> terms(const std::vector<Condition>& list) {
    std::vector<Term> out;
    for (const Condition& c : list) {
        // The first condition opens a term whatever its operator, which also guarantees that
        // out.back() exists below.
        const bool startsTerm = out.empty() || c.logicalOperator == LogicalOperator::Or;
        if (startsTerm)
            out.emplace_back();
        out.back().push_back({&c, c.logicalOperator == LogicalOperator::Not});
    }
    return out;
}

Placeholder placeholderPredicate(const Condition& c) {
    const QString& f = c.field;
    const QString v = c.value.rubyLiteral();
    const bool list = arrayItems(c.value) != nullptr;
    switch (c.conditionOperator.kind) {
    case K::Equals:
        // In SQL a comparison with NULL is never true, so null needs IS NULL and has no bind.
        if (isNullValue(c.value))
            return {f + QStringLiteral(" IS NULL"), {}};
        // Rails expands an array bound to one placeholder into a comma-separated list, so a list
        // needs a single ? inside the parentheses.
        return {f + (list ? QStringLiteral(" IN (?)") : QStringLiteral(" = ?")), {v}};
    case K::NotEquals:
        if (isNullValue(c.value))
            return {f + QStringLiteral(" IS NOT NULL"), {}};
        return {f + (list ? QStringLiteral(" NOT IN (?)") : QStringLiteral(" != ?")), {v}};
    case K::In:
        return {f + QStringLiteral(" IN (?)"), {v}};
    case K::NotIn:
        return {f + QStringLiteral(" NOT IN (?)"), {v}};
    case K::IsNull:
    case K::IsNotNull:
        return {f + u' ' + c.conditionOperator.sqlSymbol(), {}};
    case K::Between: {
        const auto [low, high] = bounds(c.value);
        // Two placeholders take two binds, low bound first.
        return {f + QStringLiteral(" BETWEEN ? AND ?"), {low.rubyLiteral(), high.rubyLiteral()}};
    }
    default:
        return {f + u' ' + c.conditionOperator.sqlSymbol() + QStringLiteral(" ?"), {v}};
    }
}

// Calls the predicate exactly once per factor, from left to right; combinedPlaceholders() depends
// on both. Terms [a] and [b, c] give "a OR (b AND c)", while [b, c] alone stays "b AND c".
QString combined(const std::vector<Term>& list, const std::function<QString(const Condition&)>& predicate) {
    QStringList termTexts;
    for (const Term& term : list) {
        QStringList factors;
        for (const Factor& f : term)
            factors << (f.negated ? QStringLiteral("NOT (") + predicate(*f.condition) + u')'
                                  : predicate(*f.condition));
        const QString text = factors.join(QStringLiteral(" AND "));
        termTexts << (list.size() > 1 && term.size() > 1 ? u'(' + text + u')' : text);
    }
    return termTexts.join(QStringLiteral(" OR "));
}

QString combinedPlaceholders(const std::vector<Term>& list) {
    QStringList binds;
    // Binds are gathered as a side effect of rendering, so they line up with the question marks in
    // the text. The text must be complete before binds is read below.
    const QString text = combined(list, [&binds](const Condition& c) {
        Placeholder p = placeholderPredicate(c);
        binds << p.binds;
        return p.text;
    });
    return (QStringList{rubySingleQuoted(text)} + binds).join(QStringLiteral(", "));
}

QString hashArgument(const Condition& c) {
    const K kind = c.conditionOperator.kind;
    // An empty result tells the caller to use a placeholder string instead; the other operators
    // have no form here.
    if (kind != K::Equals && kind != K::In && kind != K::IsNull)
        return {};
    if (std::holds_alternative<ConditionValue::Parameter>(c.value.kind) ||
        std::holds_alternative<ConditionValue::Subquery>(c.value.kind))
        return {};
    const QString value = kind == K::IsNull ? QStringLiteral("nil") : c.value.rubyLiteral();
    // Splits at the first dot only. For a.b.c the column part is b.c, which fails the identifier
    // check and leads to the placeholder form.
    const qsizetype dot = c.field.indexOf(u'.');
    if (dot < 0)
        return isIdentifier(c.field) ? c.field + QStringLiteral(": ") + value : QString();
    const QString table = c.field.left(dot);
    const QString column = c.field.mid(dot + 1);
    if (!isIdentifier(table) || !isIdentifier(column))
        return {};
    return table + QStringLiteral(": { ") + column + QStringLiteral(": ") + value + QStringLiteral(" }");
}

QString rubySingleQuoted(const QString& text) {
    QString inner = text;
    // Backslashes go first; done later, this would double the ones added in front of quotes. The
    // text it's becomes 'it\'s'.
    inner.replace(u'\\', QStringLiteral("\\\\"));
    inner.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + inner + u'\'';
}

QString rubyDoubleQuoted(const QString& text) {
    QString inner = text;
    inner.replace(u'\\', QStringLiteral("\\\\"));
    inner.replace(u'"', QStringLiteral("\\\""));
    // Escaping # keeps Ruby from reading #{...} inside the literal as code to evaluate.
    inner.replace(u'#', QStringLiteral("\\#"));
    inner.replace(u'\n', QStringLiteral("\\n"));
    return u'"' + inner + u'"';
}

QString underscore(const QString& camel) {
    QString out;
    for (qsizetype i = 0; i < camel.size(); ++i) {
        const QChar ch = camel[i];
        if (ch.isUpper() && i > 0) {
            const QChar before = camel[i - 1];
            const bool nextLower = i + 1 < camel.size() && camel[i + 1].isLower();
            // A break goes after a lowercase letter or digit, or before the last capital of a run
            // when a lowercase letter follows. HTMLPage becomes html_page, UserID becomes user_id
            // and Item2Name becomes item2_name.
            if (before.isLower() || before.isDigit() || (before.isUpper() && nextLower))
                out += u'_';
        }
        out += ch.toLower();
    }
    return out;
}

QString tableize(const QString& className) {
    // For Admin::User the search finds the first colon, mid() leaves ":User" and remove() drops
    // the colon. Without "::" the index is -1, so mid(0) keeps the whole name.
    const QString last = className.mid(className.lastIndexOf(QStringLiteral("::")) + 1).remove(u':');
    return inflection::pluralize(underscore(last));
}

} // namespace conditions

QString Condition::sqlText() const {
    using conditions::bounds;
    using K = ConditionOperator::Kind;
    switch (conditionOperator.kind) {
    case K::Equals:
    case K::NotEquals: {
        const bool equals = conditionOperator.kind == K::Equals;
        if (conditions::isNullValue(value))
            return field + (equals ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
        if (conditions::arrayItems(value))
            return field + (equals ? QStringLiteral(" IN ") : QStringLiteral(" NOT IN ")) + value.sqlLiteral();
        // A plain value leaves the switch for the common operator form at the end.
        break;
    }
    case K::In:
    case K::NotIn:
        return field + u' ' + conditionOperator.sqlSymbol() + u' ' + conditions::sqlList(value);
    case K::IsNull:
    case K::IsNotNull:
        return field + u' ' + conditionOperator.sqlSymbol();
    case K::Between: {
        const auto [low, high] = bounds(value);
        return field + QStringLiteral(" BETWEEN ") + low.sqlLiteral() + QStringLiteral(" AND ") +
               high.sqlLiteral();
    }
    default:
        break;
    }
    return field + u' ' + conditionOperator.sqlSymbol() + u' ' + value.sqlLiteral();
}

QString Condition::activeRecordClause() const {
    const QString hash = conditions::hashArgument(*this);
    if (!hash.isEmpty())
        return hash;
    const conditions::Placeholder p = conditions::placeholderPredicate(*this);
    return (QStringList{conditions::rubySingleQuoted(p.text)} + p.binds).join(QStringLiteral(", "));
}

} // namespace velmora::database
