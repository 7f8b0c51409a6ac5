#pragma once

#include "models/RuntimeEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;
class QVBoxLayout;

namespace velmora::runtimes::views {

// The detail column: a placeholder without a selection, otherwise the environment's header, its
// basic information and its Ruby or Node.js configuration. It follows the record's changes.
class EnvironmentDetailPane : public QWidget {
    Q_OBJECT
public:
    // What the installation section offers: the running task's progress, starting an
    // installation (a pending or failed environment) and cancelling the running one.
    struct InstallActions {
        std::function<InstallationTask*(const QUuid&)> activeTask;
        std::function<void(RuntimeEnvironment&)> install;
        std::function<void(RuntimeEnvironment&)> cancel;
    };

    EnvironmentDetailPane(std::function<QString()> installRoot, QWidget* parent = nullptr);
    void setInstallActions(InstallActions actions);

    void setEnvironment(RuntimeEnvironment* environment);
    RuntimeEnvironment* environment() const { return m_environment; }
    // The shown rows as "label: value", for tests and accessibility checks.
    QStringList rows() const;

private:
    void rebuild();
    void addSection(QVBoxLayout* into, const QString& title, const QList<QPair<QString, QString>>& rows);
    QWidget* installationSection(RuntimeEnvironment& environment, QWidget* parent);

    std::function<QString()> m_installRoot;
    InstallActions m_actions;
    QPointer<RuntimeEnvironment> m_environment;
    QStackedLayout* m_stack;
    QWidget* m_placeholder;
    QWidget* m_content = nullptr;
    QStringList m_rows;
};

} // namespace velmora::runtimes::views
