/*
 * Keeps the PrintTo overloads in the global namespace, beside the Qt types, because GoogleTest
 * finds them by argument-dependent lookup.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// Lets GoogleTest print Qt strings readably in failure messages.
inline void PrintTo(const QString& value, std::ostream* out) {
    *out << '"' << value.toStdString() << '"';
}
inline void PrintTo(const QByteArray& value, std::ostream* out) {
    *out << '"' << value.toStdString() << '"';
}
inline void PrintTo(const QStringList& value, std::ostream* out) {
    *out << '{';
    // Two strings print as {"a", "b"}, an empty list as {}.
    for (qsizetype i = 0; i < value.size(); ++i)
        *out << (i ? ", " : "") << '"' << value[i].toStdString() << '"';
    *out << '}';
}
