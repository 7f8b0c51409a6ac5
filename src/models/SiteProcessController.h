#pragma once

#include "models/ProjectSite.h"
#include "platform/Result.h"

#include <QString>

namespace velmora {

// What the site run state needs of the process manager: start all of a site's processes, start it
// with one chosen process, and stop it. The calls come from a background queue and receive a value
// copy of the site, never the record itself; an implementation is safe to call from any thread.
class SiteProcessController {
public:
    virtual ~SiteProcessController() = default;
    virtual Result<void, QString> startSite(const SiteSnapshot& site) = 0;
    virtual Result<void, QString> startSite(const SiteSnapshot& site, const ProjectProcess& process) = 0;
    virtual void stopSite(const SiteSnapshot& site) = 0;
};

} // namespace velmora
