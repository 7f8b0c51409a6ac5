#pragma once

#include "platform/Result.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>

namespace velmora {
class AppState;
class LogStreamTable;
class ModelContext;
class ProjectSite;
struct ProjectProcess;
class SiteRunner;
} // namespace velmora

class QWidget;

namespace velmora::sites::views {

enum class SiteRunAction { Start, Stop, Restart };

// The sheets that create or change sites, each opened over `parent`. An unset one leaves its
// button or menu item disabled.
struct SiteSheets {
    std::function<void(QWidget* parent)> addSite;
    std::function<void(QWidget* parent)> cloneRepository;
    std::function<void(QWidget* parent)> importConfiguration;
    std::function<void(ProjectSite& site, QWidget* parent)> editSite;
    // The Node.js script sheet, offered the project's package.json scripts (name to command).
    // `chosen` receives the process made from the picked script.
    using ScriptChosen = std::function<void(const ProjectProcess& process)>;
    std::function<void(ProjectSite& site, const QMap<QString, QString>& scripts, QWidget* parent,
                       ScriptChosen chosen)>
        chooseScript;
};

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
    SiteSheets sheets = {};
    // Writes the web server's configuration anew and reloads it, so a running site's changed host
    // names or settings are served at once. The outcome arrives on the main thread.
    std::function<void(Done)> reloadWebServer = {};
};

} // namespace velmora::sites::views
