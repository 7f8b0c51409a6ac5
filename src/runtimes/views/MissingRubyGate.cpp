/*
 * Puts an installation panel in place of a site tab when the tab needs the site's Ruby and its
 * executable is not there. The gate decides per tab and returns either a panel or null. The panel
 * starts the installation through the shared manager, redraws itself whenever the record or the
 * set of active tasks changes, and calls the reopen callback once the executable can be run. The
 * manager and the model context are held by reference and must outlive the gate and its panels.
 */
#include "runtimes/views/MissingRubyGate.h"

#include "models/ModelContext.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "platform/SystemLog.h"
#include "platform/views/SymbolIcons.h"
#include "process/EnvironmentActivation.h"
#include "runtimes/InstallationManager.h"
#include "runtimes/RuntimeInstallation.h"
#include "runtimes/views/EnvironmentScreenServices.h"
#include "runtimes/views/RuntimesWiring.h"
#include "sites/views/SiteTabHost.h"
#include "ui/ErrorDetails.h"
#include "ui/SharedViews.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace velmora::runtimes::views {

// Tabs not listed fall to the default and open without the Ruby check, so a new tab that runs the
// site's Ruby has to be added here.
bool tabNeedsSiteRuby(SiteDetailTab tab) {
    switch (tab) {
    case SiteDetailTab::Rails:
    case SiteDetailTab::Database:
    case SiteDetailTab::Routes:
    case SiteDetailTab::RakeTasks:
    case SiteDetailTab::Gems:
    case SiteDetailTab::Notes:
    case SiteDetailTab::Stats:
    case SiteDetailTab::Deployment:
        return true;
    default:
        return false;
    }
}

// Goes by the file on disk and not by the recorded status, so a Ruby deleted outside the
// application counts as missing. No value means either that the site has no usable Ruby record or
// that the executable is present; a record without a bin path counts as missing.
std::optional<QString> missingRubyVersion(const ProjectSite& site, const QString& installRoot) {
    const RuntimeEnvironment* ruby = site.rubyRuntime();
    if (!ruby || ruby->isDeleted())
        return std::nullopt;
    const std::optional<QString> bin = ruby->binPath(installRoot);
    if (bin && QFileInfo(*bin + QStringLiteral("/ruby")).isExecutable())
        return std::nullopt;
    return ruby->version();
}


MissingRubyPanel::MissingRubyPanel(RuntimeEnvironment& environment, InstallationManager& installations,
                                   ModelContext& context, std::function<QString()> installRoot,
                                   std::function<void()> reopen, QWidget* parent)
    : QWidget(parent)
    , m_environment(&environment)
    , m_installations(installations)
    , m_context(context)
    , m_installRoot(std::move(installRoot))
    , m_reopen(std::move(reopen))
    , m_column(new QVBoxLayout(this)) {
    const QString name = QStringLiteral("Ruby ") + environment.version();
    m_column->setContentsMargins(40, 40, 40, 40);
    m_column->setSpacing(14);
    m_column->addStretch();
    auto* symbol = new QLabel(this);
    symbol->setPixmap(SymbolIcons::icon(QStringLiteral("exclamationmark.triangle.fill"),
                                        ui::namedColor(ui::NamedColor::Orange))
                          .pixmap(48, 48));
    m_column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = ui::makeLabel(name + QStringLiteral(" is not installed"), ui::TextStyle::Title2, this);
    title->setAlignment(Qt::AlignCenter);
    m_column->addWidget(title);
    auto* text = ui::makeLabel(QStringLiteral("This site's Rails tools, gems, database and deployment run with ") + name +
                                   QStringLiteral(". Install it to use this tab."),
                               ui::TextStyle::Subheadline, this, true);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    m_column->addWidget(text);
    auto* button = ui::makeButton(QStringLiteral("Install ") + name, ui::ButtonKind::Prominent, this);
    // The refresh looks the button up by this name and uses the result unchecked, so the two
    // strings must stay the same.
    button->setObjectName(QStringLiteral("installRuby"));
    connect(button, &QPushButton::clicked, this, &MissingRubyPanel::install);
    m_column->addWidget(button, 0, Qt::AlignHCenter);
    m_column->addStretch();
    connect(&environment, &PersistentModel::changed, this, &MissingRubyPanel::refresh);
    // The record alone is not enough: a task's start or end also changes the button and the area
    // below it.
    connect(&m_installations, &InstallationManager::activeTasksChanged, this, &MissingRubyPanel::refresh);
    // Sets the state for an installation that was already running or had failed before the panel
    // was created.
    refresh();
}

void MissingRubyPanel::install() {
    // A click can arrive after the record was removed or while a task exists; both are ignored, so
    // a second installation is not requested.
    if (!m_environment || m_environment->isDeleted() || m_installations.activeTask(m_environment->id()))
        return;
    ManagerStarter starter(m_installations);
    EnvironmentActivation::retryEnvironmentInstallation(m_context, *m_environment, starter);
}

// Rebuilds the changeable part from the current state each time, so it can be called from any
// signal in any order.
void MissingRubyPanel::refresh() {
    if (!m_environment || m_environment->isDeleted())
        return;
    if (m_environment->installationStatus() == InstallationStatus::Installed) {
        const QString bin = m_environment->binPath(m_installRoot()).value_or(QString());
        // The status alone does not reopen the tab. The gate tests the same executable, so
        // reopening without it would only produce this panel again.
        if (QFileInfo(bin + QStringLiteral("/ruby")).isExecutable() && m_reopen) {
            // The callback is taken out of the member before it runs, so a refresh triggered
            // during the call cannot reopen a second time. The return follows at once because
            // reopening may replace this panel.
            std::exchange(m_reopen, {})(); // the tab itself can be built now, once
            return;
        }
    }
    // Deleting the widget also takes it out of the layout. The pointer is cleared because the new
    // state may need no widget, and the next refresh deletes whatever it holds.
    delete m_state;
    m_state = nullptr;
    InstallationTask* task = m_installations.activeTask(m_environment->id());
    auto* button = findChild<QPushButton*>(QStringLiteral("installRuby"));
    button->setEnabled(!task);
    // A running task takes precedence over the recorded status: a retry of a failed installation
    // shows "Installing..." as soon as its task exists, and "Retry Installation" returns if it
    // fails again.
    button->setText(task ? QStringLiteral("Installing...")
                         : m_environment->installationStatus() == InstallationStatus::Failed
                               ? QStringLiteral("Retry Installation")
                               : QStringLiteral("Install Ruby ") + m_environment->version());
    button->setAccessibleName(button->text());
    // Progress is shown while a task exists; otherwise the stored error appears, but only in the
    // failed state, so an error left on a record with another status stays hidden.
    if (task)
        m_state = new InstallationProgressIndicator(*task, this);
    else if (const auto error = m_environment->installationError();
             error && m_environment->installationStatus() == InstallationStatus::Failed)
        m_state = new ui::ErrorDetails(*error, this);
    if (m_state) {
        m_state->setMinimumWidth(360);
        m_state->setMaximumWidth(560);
        // The button is item 4 of the column, after the stretch, symbol, title and text, so the
        // state goes in at 5, ahead of the closing stretch, and the group stays centred.
        m_column->insertWidget(m_column->indexOf(button) + 1, m_state, 0, Qt::AlignHCenter);
    }
}

std::function<QWidget*(ProjectSite&, SiteDetailTab, QWidget*, std::function<void()>)>
missingRubyGate(InstallationManager& installations, ModelContext& context, std::function<QString()> installRoot) {
    // The install root is kept as a function and asked on each call, so a changed folder takes
    // effect without wiring the gate again.
    return [&installations, &context, installRoot](ProjectSite& site, SiteDetailTab tab, QWidget* parent,
                                                   std::function<void()> reopen) -> QWidget* {
        // The tab is tested first, which spares the disk check for tabs that do not need Ruby.
        if (!tabNeedsSiteRuby(tab) || !missingRubyVersion(site, installRoot()))
            return nullptr;
        // Dereferencing the runtime relies on the check above: a missing version is reported only
        // when the site has a Ruby record.
        return new MissingRubyPanel(*site.rubyRuntime(), installations, context, installRoot, std::move(reopen),
                                    parent);
    };
}

void wireMissingRubyGate(sites::views::SiteTabRegistry& tabs, const RuntimesAreaServices& services) {
    tabs.setGate(missingRubyGate(services.runtimes.installations(), services.context, services.installRoot));
}

} // namespace velmora::runtimes::views
