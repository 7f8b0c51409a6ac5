#pragma once

#include <QString>

namespace velmora {

// The build number shown beside the version, in Settings and in About; one place so both agree.
inline QString buildNumber() {
    return QStringLiteral("1");
}

} // namespace velmora
