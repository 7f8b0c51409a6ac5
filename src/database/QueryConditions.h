#pragma once

#include "database/QueryAST.h"

#include <QStringList>

#include <vector>

// What a list of conditions means, shared by the SQL and the Ruby renderings so that both select
// the same rows. Each condition after the first is joined to the ones before it by its logical
// operator: AND, OR, or NOT (meaning AND NOT); on the first condition only NOT counts. AND binds
// tighter than OR, as in SQL, so the list reads as OR-separated terms of AND-ed factors.
namespace velmora::database::conditions {

struct Factor {
    const Condition* condition = nullptr;
    bool negated = false;
};
using Term = std::vector<Factor>;

std::vector<Term> terms(const std::vector<Condition>& conditions);

// One condition as a predicate with `?` placeholders and the Ruby literals bound to them.
struct Placeholder {
    QString text;
    QStringList binds;
};
Placeholder placeholderPredicate(const Condition& condition);

// The terms as one predicate: factors joined with AND, NOT (…) around negated ones, terms joined
// with OR, each term of several factors in parentheses when there are several terms.
QString combined(const std::vector<Term>& terms, const std::function<QString(const Condition&)>& predicate);
// The same with placeholders, as a Ruby argument list: 'text', bind, bind.
QString combinedPlaceholders(const std::vector<Term>& terms);

// The Ruby hash argument of a condition that reads as one (plain equality, a list or nil on a
// column of the base table or of a joined table): title: 'Alpha', authors: { name: 'Ann' }.
// Empty when the condition needs a placeholder string.
QString hashArgument(const Condition& condition);

// A Ruby single-quoted string literal of any text.
QString rubySingleQuoted(const QString& text);
// A Ruby double-quoted string literal of any text, with nothing interpolated.
QString rubyDoubleQuoted(const QString& text);

// Rails' table name of a model class: its last name part in snake case, pluralized (BigItem ->
// big_items, Admin::User -> users).
QString tableize(const QString& className);
// BigItem -> big_item.
QString underscore(const QString& camel);

} // namespace velmora::database::conditions
