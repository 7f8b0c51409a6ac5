#pragma once

#include <QHashFunctions>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

// Hashing helpers for the project-reading records: equal records must hash equally, and the
// records hold optionals, string maps and lists, which Qt has no qHash overloads for.
namespace velmora::recordhash {

template <typename T> size_t of(const T& value, size_t seed) {
    using ::qHash; // the overloads for Qt and built-in types; ADL finds the records' own
    return qHash(value, seed);
}

template <typename T> size_t of(const std::optional<T>& value, size_t seed) {
    return value ? of(*value, seed ^ 0x9e3779b9u) : seed;
}

inline size_t of(const QMap<QString, QString>& map, size_t seed) {
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return seed;
}

template <typename T> size_t of(const std::vector<T>& list, size_t seed) {
    for (const T& item : list)
        seed = QtPrivate::QHashCombine()(seed, of(item, 0));
    return seed;
}

// Folds every field into one hash, in declaration order.
template <typename... Fields> size_t combine(size_t seed, const Fields&... fields) {
    ((seed = QtPrivate::QHashCombine()(seed, of(fields, 0))), ...);
    return seed;
}

} // namespace velmora::recordhash
