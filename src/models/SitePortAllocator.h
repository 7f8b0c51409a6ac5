#pragma once

#include "platform/Result.h"

#include <QString>

namespace velmora {

// Where the store's context gets the HTTP port of a new site. The process area's port manager
// implements it; the models only see this seam.
class SitePortAllocator {
public:
    // The port a new site gets when none can be allocated (the first of the application's range).
    static constexpr int kFallbackPort = 3000;

    virtual ~SitePortAllocator() = default;
    // A free local port, recorded as taken; a readable error when none is free.
    virtual Result<int, QString> allocateSitePort() = 0;
};

} // namespace velmora
