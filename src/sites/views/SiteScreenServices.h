#pragma once

#include "platform/Result.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>

namespace velmora {
class AppState;
class CommandExecutor;
class SettingsActions;
class SimplifiedAppSettings;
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

// The site page's tools beyond start and stop, and what its overview and settings tab check. An
// unset hook (or a null pointer) disables what needs it.
struct SiteTools {
    using Done = std::function<void(const Result<void, QString>&)>;
    // Starts the site with the one process chosen from its package.json scripts.
    std::function<void(ProjectSite&, const ProjectProcess&, Done)> startWithProcess = {};
    // Starts (or restarts) the site with a debugger input pipe for each of its processes, so
    // that each becomes a debug session.
    std::function<void(ProjectSite&, Done)> startForDebugging = {};
    // Stops the site, takes it out of the web server and the hosts file, then deletes and saves the
    // record; the record stays when a step fails. The outcome arrives on the main thread.
    using Remove = std::function<void(ProjectSite&, Done)>;
    Remove removeSite = {};
    SimplifiedAppSettings* settings = nullptr; // the preferred editor and terminal
    SettingsActions* opener = nullptr;         // opens folders in them
    CommandExecutor* executor = nullptr;       // runs the rehash script
    QString rehashScript;                      // ~/.velmora/bin/velmora-rehash
    // Asks the hosting service for the app with the account id, app id and bearer token: true when
    // it answers with a success status and no error; an error text when it cannot be asked.
    using CredentialsChecked = std::function<void(const Result<bool, QString>&)>;
    std::function<void(const QString& accountId, const QString& appId, const QString& bearerToken,
                       CredentialsChecked)>
        checkHatchbox = {};
    // Checks a site's own web-server snippet (the template, then the server's own check) with the
    // record given; the outcome arrives on the main thread.
    std::function<void(ProjectSite& scratch, Done)> validateCaddySnippet = {};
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
    SiteTools tools = {};
    // Opens the file browser on a folder; none: the item is not offered.
    std::function<void(const QString& folder)> revealFolder = {};
};

} // namespace velmora::sites::views
