#pragma once

#include "platform/Result.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace velmora {
class AppState;
class LogStreamTable;
class ModelContext;
class ProjectSite;
class SiteRunner;
} // namespace velmora

namespace velmora::sites::views {

enum class SiteRunAction { Start, Stop, Restart };

// What the sites screens work with, made once by the application.
struct SiteScreenServices {
    ModelContext& context;
    AppState& appState;
    SiteRunner& runner;
    LogStreamTable& logStreams;
    std::function<void(const QUrl&)> openUrl; // the default browser
    // Runs a start, stop or restart; none: straight through `runner`. The application hands in
    // its site manager, which also keeps Caddy and the hosts file in step.
    using Done = std::function<void(const Result<void, QString>&)>;
    std::function<void(ProjectSite&, SiteRunAction, Done)> act = {};
};

} // namespace velmora::sites::views
