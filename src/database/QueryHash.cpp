// Memberwise hashing of the visual query model, agreeing with its memberwise equality.
#include "database/QueryAST.h"

namespace velmora::database {

namespace {

// Walks a query depth first and folds every leaf into one running seed, with overload resolution
// picking the add() for each type. A field that equality ignores must not be added, or equal
// queries could hash differently; one left out here only causes more collisions.
struct Hasher {
    size_t seed;

    template <typename E>
    requires std::is_enum_v<E>
    void add(E e) { mix(::qHash(int(e))); }
    void add(const QString& s) { mix(::qHash(s)); }
    void add(const QStringList& l) {
        for (const QString& s : l)
            add(s);
        // The length marks where a list ends. Without it, the neighbouring lists [a], [b] and [a,
        // b], [] would feed in the same sequence.
        mix(size_t(l.size()));
    }
    void add(const QUuid& id) { mix(::qHash(id)); }
    void add(int64_t i) { mix(::qHash(qint64(i))); }
    void add(double d) { mix(::qHash(d)); }
    void add(bool b) { mix(::qHash(b)); }
    // Hashes the instant, as QDateTime equality compares instants: the same moment in two time
    // zones gives one hash.
    void add(const QDateTime& d) { mix(::qHash(d.toMSecsSinceEpoch())); }
    void add(const AssociationType& t) { mix(velmora::qHash(t)); }
    template <typename T> void add(const std::optional<T>& o) {
        // The flag keeps an absent value apart from a present one.
        mix(o.has_value());
        if (o)
            add(*o);
    }
    template <typename T> void add(const std::vector<T>& v) {
        for (const T& item : v)
            add(item);
        mix(v.size());
    }
    // Hashes the held value rather than a pointer, so separate but equal copies agree.
    template <typename T> void add(const Indirect<T>& i) { add(*i); }
    template <typename... Ts> void add(const std::variant<Ts...>& v) {
        // The index separates alternatives with the same content, such as an expression and a raw
        // text with equal SQL. It is also all that represents AllColumns and Null, whose add() is
        // empty.
        mix(v.index());
        std::visit([this](const auto& alt) { add(alt); }, v);
    }
    // The comma fold runs strictly left to right, so the argument order is part of the hash.
    template <typename... Fs> void all(const Fs&... fields) { (add(fields), ...); }

    void add(const Selection::AllColumns&) {}
    void add(const Selection::SpecificColumns& s) { add(s.columns); }
    void add(const Selection::CalculatedColumn& c) { all(c.expression, c.alias); }
    void add(const Selection::Aggregate& a) { all(a.function, a.column, a.alias); }
    void add(const Selection::RawSQL& r) { add(r.sql); }
    void add(const Selection& s) { add(s.kind); }
    void add(const JoinCondition::Columns& c) { all(c.left, c.right); }
    void add(const JoinCondition::Expression& e) { add(e.sql); }
    void add(const JoinCondition::Multiple& m) { add(m.conditions); }
    void add(const JoinCondition& c) { add(c.kind); }
    void add(const Join::Table& t) { all(t.kind, t.table, t.on); }
    void add(const Join::Association& a) { all(a.name, a.type); }
    void add(const Join::Custom& c) { add(c.sql); }
    void add(const Join& j) { add(j.kind); }
    void add(const ConditionOperator& o) { all(o.kind, o.customText); }
    void add(const ConditionValue::Parameter& p) { add(p.name); }
    void add(const ConditionValue::Null&) {}
    void add(const ConditionValue& v) { add(v.kind); }
    // The id counts too, so two conditions alike in all but id normally hash differently.
    void add(const Condition& c) { all(c.id, c.field, c.conditionOperator, c.value, c.logicalOperator); }
    void add(const Grouping& g) { all(g.id, g.columns, g.havingConditions); }
    void add(const Ordering& o) { all(o.id, o.column, o.direction, o.nullsPosition); }
    void add(const Aggregation& a) { all(a.id, a.function, a.column, a.alias, a.distinct); }
    void add(const CommonTableExpression& c) { all(c.id, c.name, c.query, c.recursive); }
    void add(const Subquery& s) { all(s.id, s.query, s.alias, s.type); }
    void add(const WindowFrame& f) { all(f.type, f.start, f.end); }
    void add(const WindowFunction& w) {
        all(w.id, w.function, w.column, w.partitionBy, w.orderBy, w.frame, w.alias);
    }
    void add(const Limit& l) { all(l.count, l.offset); }
    void add(const Include& i) { all(i.id, i.association, i.nested); }
    void add(const QueryAST& q) {
        all(q.id, q.baseModel, q.baseTable, q.selections, q.joins, q.conditions, q.groupings, q.orderings, q.aggregations,
            q.ctes, q.subqueries, q.windowFunctions, q.limits, q.includes);
    }

    // Combining depends on order: the same conditions in another sequence normally give another
    // hash.
    void mix(size_t h) { seed = QtPrivate::QHashCombine()(seed, h); }
};

} // namespace

// Being in the namespace of QueryAST, it is found by argument-dependent lookup when a QHash or
// QSet uses queries as keys.
size_t qHash(const QueryAST& query, size_t seed) {
    Hasher hasher{seed};
    hasher.add(query);
    return hasher.seed;
}

} // namespace velmora::database
