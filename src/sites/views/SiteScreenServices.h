#pragma once

#include <QUrl>

#include <functional>

namespace velmora {
class AppState;
class LogStreamTable;
class ModelContext;
class SiteRunner;
} // namespace velmora

namespace velmora::sites::views {

// What the sites screens work with, made once by the application.
struct SiteScreenServices {
    ModelContext& context;
    AppState& appState;
    SiteRunner& runner;
    LogStreamTable& logStreams;
    std::function<void(const QUrl&)> openUrl; // the default browser
};

} // namespace velmora::sites::views
