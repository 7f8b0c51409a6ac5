#pragma once

#include <QDateTime>
#include <QString>

namespace velmora::ui {

// The text in lower case with the first letter after each run of white space in upper case:
// "VARCHAR(255)" -> "Varchar(255)", "double precision" -> "Double Precision".
QString capitalizedWords(const QString& text);

// "2 hours ago", "3 days ago", "in the future" for a date, seen from `now`.
QString relativeDate(const QDateTime& date, const QDateTime& now);

} // namespace velmora::ui
