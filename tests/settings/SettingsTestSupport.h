#pragma once

#include "platform/HomePaths.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/SimplifiedAppSettings.h"
#include "support/TempHome.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

namespace velmora::test {

// A temporary home with a settings file, and the settings objects over it. reopen() stands for a
// restart: new objects over the same file.
struct SettingsFixture {
    TempHome home;
    QString binDir = home.file(QStringLiteral("bin"));
    NotificationCenter notifications;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppSettings> app;
    std::unique_ptr<SimplifiedAppSettings> settings;

    SettingsFixture() {
        QDir().mkpath(binDir);
        reopen();
    }
    QString settingsFile() const { return home.file(QStringLiteral("defaults.conf")); }
    void openDefaults() {
        defaults.reset(); // writes what it holds before the file is read again
        defaults = std::make_unique<UserDefaults>(settingsFile());
    }
    void reopen() {
        settings.reset();
        app.reset();
        openDefaults();
        app = std::make_unique<AppSettings>(*defaults);
        settings = std::make_unique<SimplifiedAppSettings>(*defaults, notifications, HomePaths(home.path()),
                                                           ApplicationLocator({binDir}));
    }
    // A program on the fixture's search path.
    void install(const QString& command) {
        const QString path = binDir + QLatin1Char('/') + command;
        writeFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }
};

// The diagnostic lines printed while `run` runs, each ended by a newline.
inline QString printedLines(const std::function<void()>& run) {
    LogCapture capture;
    run();
    const QStringList lines = capture.lines();
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace velmora::test
