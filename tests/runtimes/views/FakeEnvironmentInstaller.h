#pragma once

#include "models/ModelContext.h"
#include "models/RuntimeEnvironment.h"
#include "runtimes/views/AddEnvironmentViewModel.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace velmora::test {

// Stands in for the network installs: a started installation is marked installing and saved, and
// the test ends it with finish() the way the installation queue would.
class FakeInstaller : public runtimes::views::EnvironmentInstaller {
public:
    void fetchVersions(RuntimeType, QObject*, std::function<void(QStringList)>) override {}
    bool isVersionInstalled(RuntimeType, const QString&) override { return false; }
    void checkPrerequisites(QObject*, std::function<void(QStringList)>) override {}
    Result<void, QString> startInstallation(RuntimeEnvironment& environment, ModelContext& context) override {
        ++starts;
        if (!startError.isEmpty())
            return Result<void, QString>::failure(startError);
        current = &environment;
        environment.setInstallationStatus(InstallationStatus::Installing);
        (void)context.save();
        return {};
    }
    void markInstalled(RuntimeEnvironment&, ModelContext&) override {}

    // The reason first, then the status: the order InstallationManager writes them in.
    void finish(InstallationStatus status, const std::optional<QString>& error = std::nullopt) {
        ASSERT_TRUE(current);
        current->setInstallationError(error);
        current->setInstallationStatus(status);
    }

    int starts = 0;
    QString startError;
    QPointer<RuntimeEnvironment> current;
};

} // namespace velmora::test
