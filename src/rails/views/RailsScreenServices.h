#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace velmora {
class AppState;
}

namespace velmora::rails::views {

// What the Rails tools tabs use of the application.
struct RailsScreenServices {
    AppState* appState = nullptr;             // "Go to Gems Tab"
    std::function<void(const QUrl&)> openUrl; // the default browser or application
    std::function<QString()> installRoot;     // where Velmora's Ruby versions live
    // Starts a program detached with an argument list (no shell); false when it could not start.
    std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
    // The code editor's command-line tools tried in order to open a note at its line ("-g" and
    // "file:line"); the first that exists and starts is used, else the file opens in its default
    // application.
    QStringList editorTools{QStringLiteral("/usr/local/bin/code"), QStringLiteral("/usr/bin/code"),
                            QStringLiteral("/snap/bin/code")};
};

} // namespace velmora::rails::views
