#pragma once

#include <QString>

namespace velmora::ui {

// The text in lower case with the first letter after each run of white space in upper case:
// "VARCHAR(255)" -> "Varchar(255)", "double precision" -> "Double Precision".
QString capitalizedWords(const QString& text);

} // namespace velmora::ui
