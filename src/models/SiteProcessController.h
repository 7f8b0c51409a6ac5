#pragma once

#include "models/ProjectType.h"
#include "platform/Result.h"

#include <QString>

#include <memory>

namespace velmora {

class ProjectSite;

// What the site record needs of the process manager to move its run state: start all of a site's
// processes, start it with one chosen process, and stop it. Calls come from a background queue.
class SiteProcessController {
public:
    virtual ~SiteProcessController() = default;
    virtual Result<void, QString> startSite(ProjectSite& site) = 0;
    virtual Result<void, QString> startSite(ProjectSite& site, const ProjectProcess& process) = 0;
    virtual void stopSite(ProjectSite& site) = 0;

    // The process manager of the application; installed at start-up.
    static std::shared_ptr<SiteProcessController> shared();
    static void setShared(std::shared_ptr<SiteProcessController> controller);
};

} // namespace velmora
