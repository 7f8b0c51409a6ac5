#pragma once

#include <QString>

namespace velmora::settings {

// Diagnostic lines of the settings objects, the migration and the settings actions go to standard
// output (not the system log); none is shown to the user.
void printLine(const QString& line);

} // namespace velmora::settings
