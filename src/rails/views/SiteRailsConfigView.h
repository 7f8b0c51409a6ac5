#pragma once

#include "platform/JobTracker.h"
#include "platform/TaskOwner.h"
#include "sites/rails/RailsConfig.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {
class ProjectSite;
}

namespace velmora::rails::views {

// The Rails tab: the project's configuration per Rails environment, read from its files (no
// command runs): application, database, additional databases, application configuration, the
// frontend stack and the problems met while reading. It reloads when shown, on "Refresh" and when
// the environment changes; only the newest load is shown.
class SiteRailsConfigView : public QWidget {
    Q_OBJECT
public:
    SiteRailsConfigView(ProjectSite& site, QWidget* parent = nullptr);

    void load();
    void setSelectedEnvironment(const QString& environment);

    bool isLoading() const { return m_loading; }
    const std::optional<RailsAppInfo>& railsAppInfo() const { return m_info; }
    QString selectedEnvironment() const { return m_environment; }
    QComboBox* environmentPicker() const { return m_picker; }
    QPushButton* refreshButton() const { return m_refresh; }
    // The sections shown, by title, with their rows as "label: value" (issues as their text).
    QMap<QString, QStringList> shownSections() const;

signals:
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void addSections(QVBoxLayout* page, const RailsAppInfo& info);

    QPointer<ProjectSite> m_site;
    QString m_projectPath;
    QString m_environment = QStringLiteral("development");
    std::optional<RailsAppInfo> m_info;
    bool m_loading = false;
    JobTracker m_loadJobs; // a newer load (another environment) drops the result of an older one
    QComboBox* m_picker = nullptr;
    QPushButton* m_refresh = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_sections = nullptr;
    TaskOwner m_work{QStringLiteral("com.velmora.rails.config")};
};

} // namespace velmora::rails::views
