#pragma once

#include <QString>

#include <array>
#include <optional>

namespace velmora {

// A site's run state, stored by its integer raw value.
enum class SiteStatus { Stopped = 0, Starting = 1, Running = 2, Stopping = 3, Error = 4 };

inline constexpr std::array<SiteStatus, 5> allSiteStatuses{
    SiteStatus::Stopped, SiteStatus::Starting, SiteStatus::Running, SiteStatus::Stopping, SiteStatus::Error};

inline std::optional<SiteStatus> siteStatusFromRaw(int raw) {
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return SiteStatus(raw);
}

inline int rawValue(SiteStatus s) {
    return int(s);
}

} // namespace velmora
