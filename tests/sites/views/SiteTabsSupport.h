#pragma once

// What the site page, overview and settings tests share: a real store in a temporary home, a site
// runner over a recording process controller, and the page's tools wired to recording stand-ins.
#include "models/AppState.h"
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/ProjectSite.h"
#include "models/SiteProcessController.h"
#include "models/SiteRunner.h"
#include "platform/NotificationCenter.h"
#include "platform/Sqlite.h"
#include "process/LogStream.h"
#include "settings/SettingsActions.h"
#include "settings/SimplifiedAppSettings.h"
#include "sites/views/SiteScreenServices.h"
#include "support/RecordingCommandExecutor.h"
#include "support/TempHome.h"

#include <QMutex>
#include <QWidget>

#include <gtest/gtest.h>

namespace velmora::test {

class RecordingController : public SiteProcessController {
public:
    Result<void, QString> startSite(const SiteSnapshot&) override {
        ++starts;
        QMutexLocker lock(&mutex);
        return startError.isEmpty() ? Result<void, QString>{} : Result<void, QString>::failure(startError);
    }
    Result<void, QString> startSite(const SiteSnapshot&, const ProjectProcess& process) override {
        QMutexLocker lock(&mutex);
        chosen.append(process.name);
        return {};
    }
    void stopSite(const SiteSnapshot&) override {}

    QMutex mutex;
    QString startError;
    QStringList chosen;
    std::atomic<int> starts = 0;
};

class SiteTabsTest : public ::testing::Test {
protected:
    SiteTabsTest();

    ProjectSite* addSite(const QString& name, SiteStatus status = SiteStatus::Stopped);
    // Runs SQL on the store file through a second connection (to make a later save fail).
    void execOnStore(const QString& sql);
    std::unique_ptr<ModelStore> reopenStore();
    void screenshot(QWidget& widget, const QString& name);

    TempHome home;
    std::unique_ptr<ModelStore> store;
    ModelContext& context;
    AppState appState;
    RecordingController controller;
    SiteRunner runner;
    LogStreamTable streams;
    NotificationCenter notifications;
    SimplifiedAppSettings settings;
    RecordingCommandExecutor recorder;
    SettingsActions opener;
    QList<QUrl> opened;
    sites::views::SiteScreenServices services;
};

} // namespace velmora::test
