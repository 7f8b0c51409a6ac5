#pragma once

#include "models/ProjectSite.h"
#include "platform/Result.h"

#include <QString>
#include <QUuid>

#include <functional>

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

    // Told, on any thread, when a process of a running site ends without a stop asking for it; the
    // site's other processes have been stopped by then, and `message` gives the exit code and the
    // last lines the process wrote. An empty observer stops the calls; once set to empty, no call
    // is under way or follows.
    using ExitObserver = std::function<void(const QUuid& siteId, const QString& message)>;
    virtual void setExitObserver(ExitObserver observer) { (void)observer; }
};

} // namespace velmora
