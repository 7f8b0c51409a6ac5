/*
 * Writes a line to standard output as UTF-8 and flushes, so piped output isn't delayed.
 */
#include "settings/Console.h"

#include <cstdio>

namespace velmora::settings {

void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace velmora::settings
