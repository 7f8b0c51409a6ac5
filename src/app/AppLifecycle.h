#pragma once

#include "app/StartupServices.h"

#include <QObject>

namespace velmora {

class ModelContext;
class ShellSettings;

// The application's set-up step (background services up, as the settings ask) and its clean-up
// step at quit. Both only orchestrate the services they are given; each service logs its own
// outcome.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    AppLifecycle(StartupServices services, ShellSettings& settings, ModelContext& context,
                 QObject* parent = nullptr);

    // Every step runs whatever the outcome of the ones before it.
    void setupApp();
    // Stops discovery, starts stopping the sites, clears their hosts entries and stops mail capture.
    // Caddy keeps running.
    void cleanupOnTermination();

    // Delay of the one background update check after set-up.
    void setBackgroundCheckDelay(int milliseconds) { m_backgroundCheckDelayMs = milliseconds; }

private:
    void startCaddyIfNeeded();
    static void handleCaddyAutoStart(const Result<void, QString>& outcome);

    StartupServices m_services;
    ShellSettings& m_settings;
    ModelContext& m_context;
    int m_backgroundCheckDelayMs = 5000;
};

} // namespace velmora
