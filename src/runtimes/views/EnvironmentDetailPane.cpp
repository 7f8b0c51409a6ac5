/*
 * Shows one environment's details, or a placeholder when there is none or it is deleted.
 * setEnvironment, setInstallActions and the environment's own signals all lead to rebuild, which
 * throws the old page away and builds a new one from current values instead of updating labels. A
 * page is a scroll area with a header, an optional installation card and two sections of rows, and
 * addSection also records the rows as text for rows(). The environment can go away while it is
 * shown, so clicks and rebuilds test it before use.
 */
#include "runtimes/views/EnvironmentDetailPane.h"

#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "models/RuntimeEnvironment.h"
#include "platform/views/SymbolIcons.h"
#include "runtimes/views/EnvironmentPresentation.h"
#include "ui/ErrorDetails.h"
#include "ui/SharedViews.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>

namespace velmora::runtimes::views {

namespace {
using Rows = QList<QPair<QString, QString>>;

QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::icon(symbol, color).pixmap(size, size));
    return label;
}

Rows basicRows(const RuntimeEnvironment& environment) {
    Rows rows{{QStringLiteral("Version"), environment.version()},
              {QStringLiteral("Version Manager"), QStringLiteral("Velmora.app")},
              {QStringLiteral("Status"), statusText(environment.installationStatus())}};
    // An environment without a project path gets no row at all, not an empty one.
    if (const auto path = environment.projectPath())
        rows.append({QStringLiteral("Project Path"), *path});
    return rows;
}

Rows runtimeRows(const RuntimeEnvironment& environment, const QString& root) {
    const EnvironmentConfiguration configuration = environment.configuration();
    Rows rows;
    // An absent value adds no row, but a present, empty string does, so a label can appear with
    // nothing beside it.
    auto add = [&rows](const QString& label, const std::optional<QString>& value) {
        if (value)
            rows.append({label, *value});
    };
    // Any type other than Ruby takes the Node.js branch, here and in the section title chosen by
    // rebuild, so a third runtime would need both places changed.
    if (environment.runtimeType() == RuntimeType::Ruby) {
        if (configuration.ruby)
            add(QStringLiteral("Gemset"), configuration.ruby->gemsetName);
        add(QStringLiteral("Ruby Binary"), environment.binPath(root));
        add(QStringLiteral("Gem Path"), environment.gemHome(root));
    } else {
        if (configuration.nodejs)
            rows.append({QStringLiteral("Package Manager"), displayName(configuration.nodejs->packageManager)});
        add(QStringLiteral("Node Binary"), environment.nodeBinPath(root));
        add(QStringLiteral("Global Packages"), environment.nodeModulesPath(root));
    }
    return rows;
}

QWidget* header(const RuntimeEnvironment& environment, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    const Presentation runtime = runtimePresentation(environment.runtimeType());
    row->addWidget(symbolLabel(runtime.symbol, ui::namedColor(static_cast<ui::NamedColor>(runtime.color)), 34, box));
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    auto* title = ui::makeLabel(environment.name(), ui::TextStyle::Title2, box);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    names->addWidget(title);
    names->addWidget(ui::makeLabel(runtime.text, ui::TextStyle::Headline, box, true));
    row->addLayout(names);
    row->addStretch();
    if (environment.isActive()) {
        auto* active = new QLabel(QStringLiteral("ACTIVE"), box);
        active->setObjectName(QStringLiteral("activeBadge"));
        // name() gives the colour as #rrggbb, a form the style sheet accepts in place of %1.
        active->setStyleSheet(QStringLiteral("color: white; font-weight: bold; padding: 6px 12px; "
                                             "border-radius: 8px; background: %1;")
                                  .arg(ui::namedColor(ui::NamedColor::Green).name()));
        row->addWidget(active);
    }
    return box;
}
} // namespace

EnvironmentDetailPane::EnvironmentDetailPane(std::function<QString()> installRoot, QWidget* parent)
    : QWidget(parent),
      m_installRoot(std::move(installRoot)),
      m_stack(new QStackedLayout(this)),
      m_placeholder(new ui::EmptyState(
          QStringLiteral("cube.box"), QStringLiteral("Select an Environment"),
          QStringLiteral("Choose a runtime environment from the sidebar to view its details and configuration."),
          this)) {
    // The first widget in a stacked layout becomes current, so the placeholder shows before an
    // environment is set. It stays in the stack for good; rebuild adds and removes pages beside
    // it.
    m_stack->addWidget(m_placeholder);
}

void EnvironmentDetailPane::setEnvironment(RuntimeEnvironment* environment) {
    // Drops every connection from the old environment to this pane. Without this, its changes
    // would still rebuild the page, and setting the same environment twice would rebuild it twice
    // per change.
    if (m_environment)
        disconnect(m_environment, nullptr, this, nullptr);
    m_environment = environment;
    if (environment) {
        connect(environment, &PersistentModel::changed, this, &EnvironmentDetailPane::rebuild);
        // Queued, so that rebuild runs from the event loop after the destructor has finished, not
        // in the middle of it.
        connect(environment, &QObject::destroyed, this, &EnvironmentDetailPane::rebuild, Qt::QueuedConnection);
    }
    rebuild();
}

void EnvironmentDetailPane::setInstallActions(InstallActions actions) {
    m_actions = std::move(actions);
    // Buttons hold copies of the handlers they were built with, so new actions reach them only
    // through a new page.
    rebuild();
}

// Pending: not installed, with an Install button (an import can leave a version waiting). Installing:
// the task's step and a Cancel button. Failed: why, with its details, and Retry. Installed: nothing.
QWidget* EnvironmentDetailPane::installationSection(RuntimeEnvironment& environment, QWidget* parent) {
    // A running task takes precedence over a failed or pending status below, but an installed
    // environment gets no section even if a task is found.
    InstallationTask* task = m_actions.activeTask ? m_actions.activeTask(environment.id()) : nullptr;
    const InstallationStatus status = environment.installationStatus();
    if (status == InstallationStatus::Installed)
        return nullptr;
    auto* box = new ui::Card(parent);
    auto* column = box->contentLayout();
    // The click handler outlives this call, and the environment may be gone by the time it runs;
    // the QPointer then reads as null and the click does nothing.
    QPointer<RuntimeEnvironment> target(&environment);
    const auto button = [&](const QString& text, ui::ButtonKind kind, const std::function<void(RuntimeEnvironment&)>& act) {
        auto* b = ui::makeButton(text, kind, box);
        // An action the host did not supply leaves its button visible but disabled.
        b->setEnabled(bool(act));
        connect(b, &QPushButton::clicked, this, [target, act] {
            if (target && !target->isDeleted() && act)
                act(*target);
        });
        column->addWidget(b, 0, Qt::AlignLeft);
    };
    if (task) {
        column->addWidget(new InstallationProgressIndicator(*task, box));
        button(QStringLiteral("Cancel Installation"), ui::ButtonKind::Bordered, m_actions.cancel);
    } else if (status == InstallationStatus::Failed) {
        column->addWidget(ui::makeLabel(QStringLiteral("Installation Failed"), ui::TextStyle::Headline, box));
        column->addWidget(new ui::ErrorDetails(environment.installationError().value_or(QStringLiteral("Installation failed")), box));
        button(QStringLiteral("Retry Installation"), ui::ButtonKind::Prominent, m_actions.install);
    } else {
        const QString runtime = runtimePresentation(environment.runtimeType()).text;
        column->addWidget(ui::makeLabel(runtime + u' ' + environment.version() + QStringLiteral(" is not installed yet."),
                                        ui::TextStyle::Body, box));
        button(QStringLiteral("Install ") + runtime + u' ' + environment.version(), ui::ButtonKind::Prominent,
               m_actions.install);
    }
    return box;
}

QStringList EnvironmentDetailPane::rows() const {
    return m_rows;
}

// The labels are parented to m_content, so rebuild has to point it at the inner widget before
// calling this. Rows are added to m_rows in call order: label Version with value 3.3.0 is recorded
// as "Version: 3.3.0".
void EnvironmentDetailPane::addSection(QVBoxLayout* into, const QString& title, const QList<QPair<QString, QString>>& rows) {
    auto* heading = ui::makeLabel(title, ui::TextStyle::Headline, m_content);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    into->addWidget(heading);
    auto* list = new QVBoxLayout;
    list->setSpacing(8);
    list->setContentsMargins(8, 0, 0, 0);
    for (const auto& [label, value] : rows) {
        auto* line = new QHBoxLayout;
        auto* name = ui::makeLabel(label, ui::TextStyle::Body, m_content);
        name->setStyleSheet(QStringLiteral("font-weight: 500;"));
        // One fixed width for the names lines the values up in a column across both sections; the
        // value takes the remaining width.
        name->setFixedWidth(120);
        auto* text = ui::makeLabel(value, ui::TextStyle::Body, m_content, true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(true);
        ui::labelValue(name, text);
        line->addWidget(name);
        line->addWidget(text, 1);
        list->addLayout(line);
        m_rows.append(label + QStringLiteral(": ") + value);
    }
    into->addLayout(list);
}

void EnvironmentDetailPane::rebuild() {
    if (m_content) {
        m_stack->removeWidget(m_content);
        // Deferred because a rebuild can be set off by a handler running from a button on this
        // very page, and that button must live until its click signal has returned.
        m_content->deleteLater();
        m_content = nullptr;
    }
    // Cleared ahead of the early return, so rows() is empty while the placeholder shows.
    m_rows.clear();
    if (!m_environment || m_environment->isDeleted()) {
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    auto* scroll = new QScrollArea(this);
    // Lets the inner widget follow the viewport's width, so long values wrap to it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_content = scroll;
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setSpacing(24);
    column->setContentsMargins(20, 20, 20, 20);
    m_content = inner; // sections are parented to the inner widget
    column->addWidget(header(*m_environment, inner));
    if (QWidget* installation = installationSection(*m_environment, inner))
        column->addWidget(installation);
    column->addWidget(ui::makeDivider(inner));
    auto* info = new QVBoxLayout;
    info->setSpacing(16);
    addSection(info, QStringLiteral("Basic Information"), basicRows(*m_environment));
    const bool ruby = m_environment->runtimeType() == RuntimeType::Ruby;
    // The install root is asked for on each rebuild and not stored, so a changed folder shows up
    // with the next page. Without a callback the path methods get a null string.
    addSection(info, ruby ? QStringLiteral("Ruby Configuration") : QStringLiteral("Node.js Configuration"),
               runtimeRows(*m_environment, m_installRoot ? m_installRoot() : QString()));
    column->addLayout(info);
    column->addStretch();
    // The scroll area takes ownership of inner here, so deleting the area later removes the page's
    // labels and buttons with it.
    scroll->setWidget(inner);
    // Back to the outer widget, since the stack holds the scroll area: the next rebuild has to
    // remove and delete that, not inner.
    m_content = scroll;
    m_stack->addWidget(scroll);
    m_stack->setCurrentWidget(scroll);
}

} // namespace velmora::runtimes::views
