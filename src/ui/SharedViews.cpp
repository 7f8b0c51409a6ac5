/*
 * Turns installation and site states into words, colours and progress for two small widgets.
 * StatusIndicator shows what statusLook() returns and changes when its owner calls setStatus().
 * InstallationProgressIndicator instead follows a task: it connects to the task's changed signal
 * and reads phase, progress and message afresh in refresh(). Progress is a fraction from 0 to 1,
 * and both the percentage and the bar guard against values outside it.
 */
#include "ui/SharedViews.h"

#include "ui/Widgets.h"
#include "models/InstallationTask.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

using ui::NamedColor;

// Asks the variant for each type in turn. The switches have no default, so a value outside the
// listed ones drops through to the grey "Unknown" at the end instead of leaving the function
// without a result.
StatusLook statusLook(const IndicatorStatus& status) {
    if (const auto* installation = std::get_if<InstallationStatus>(&status)) {
        switch (*installation) {
        case InstallationStatus::Pending:
            return {QObject::tr("Pending Installation"), NamedColor::Orange};
        case InstallationStatus::Installing:
            return {QObject::tr("Installing"), NamedColor::Blue};
        case InstallationStatus::Installed:
            return {QObject::tr("Installed"), NamedColor::Green};
        case InstallationStatus::Failed:
            return {QObject::tr("Installation Failed"), NamedColor::Red};
        case InstallationStatus::Verifying:
            return {QObject::tr("Verifying"), NamedColor::Purple};
        }
    }
    if (const auto* site = std::get_if<SiteStatus>(&status)) {
        switch (*site) {
        case SiteStatus::Stopped:
            return {QObject::tr("Stopped"), NamedColor::Gray};
        case SiteStatus::Starting:
            return {QObject::tr("Starting"), NamedColor::Yellow};
        case SiteStatus::Running:
            return {QObject::tr("Running"), NamedColor::Green};
        case SiteStatus::Stopping:
            return {QObject::tr("Stopping"), NamedColor::Orange};
        case SiteStatus::Error:
            return {QObject::tr("Error"), NamedColor::Red};
        }
    }
    return {QObject::tr("Unknown"), NamedColor::Gray};
}

// The grey dot and empty label are placeholders; setStatus() at the end fills in both, so the
// first status takes the same path as later ones.
StatusIndicator::StatusIndicator(IndicatorStatus status, QWidget* parent)
    : QWidget(parent)
    , m_dot(new ui::StatusDot(Qt::gray, 8, this))
    , m_text(ui::makeLabel({}, ui::TextStyle::Caption, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
    setStatus(status);
}

// Dot, text and accessible name change together, so the state is never told by colour alone. The
// colour is looked up at the time of this call.
void StatusIndicator::setStatus(IndicatorStatus status) {
    const StatusLook look = statusLook(status);
    const QColor color = ui::namedColor(look.color);
    m_dot->setColor(color);
    m_text->setText(look.text);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    setAccessibleName(look.text);
}

QString StatusIndicator::text() const {
    return m_text->text();
}

QString phaseText(InstallationPhase phase) {
    switch (phase) {
    case InstallationPhase::Downloading:
        return QObject::tr("Downloading");
    case InstallationPhase::Extracting:
        return QObject::tr("Extracting");
    case InstallationPhase::Configuring:
        return QObject::tr("Configuring");
    case InstallationPhase::Compiling:
        return QObject::tr("Compiling");
    case InstallationPhase::Installing:
        return QObject::tr("Installing");
    case InstallationPhase::Verifying:
        return QObject::tr("Verifying");
    }
    return {};
}

// Rounds down, so 0.999 gives 99 and 100 appears only once progress reaches 1. NaN and infinities
// give 0 before the clamp, which would let NaN through to an integer cast that is undefined for
// it.
int progressPercent(double progress) {
    if (!std::isfinite(progress))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(progress, 0.0, 1.0) * 100.0));
}

InstallationProgressIndicator::InstallationProgressIndicator(InstallationTask& task, QWidget* parent)
    : QWidget(parent)
    , m_task(&task)
    , m_phase(ui::makeLabel({}, ui::TextStyle::Caption, this, true))
    , m_percent(ui::makeLabel({}, ui::TextStyle::Caption, this, true))
    , m_bar(new QProgressBar(this))
    , m_message(ui::makeLabel({}, ui::TextStyle::Caption2, this, true)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->addWidget(m_phase);
    header->addStretch();
    header->addWidget(m_percent);
    layout->addLayout(header);
    // A thousand steps move the bar more finely than the label: 0.4567 sets it to 456 while the
    // label reads 45%.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(4);
    m_bar->setAccessibleName(tr("Installation progress"));
    layout->addWidget(m_bar);
    layout->addWidget(m_message);
    // With this widget as the receiver, Qt drops the connection when it is destroyed. The signal
    // reports later changes only, hence the direct refresh() that fills the labels at the start.
    connect(&task, &PersistentModel::changed, this, &InstallationProgressIndicator::refresh);
    refresh();
}

// Without a task it returns early, and the labels keep what they last showed.
void InstallationProgressIndicator::refresh() {
    if (!m_task)
        return;
    m_phase->setText(phaseText(m_task->currentPhase()));
    m_percent->setText(QString::number(progressPercent(m_task->progress())) + QStringLiteral("%"));
    const double progress =
        std::isfinite(m_task->progress()) ? std::clamp(m_task->progress(), 0.0, 1.0) : 0.0;
    m_bar->setValue(static_cast<int>(progress * 1000));
    const QString message = m_task->currentMessage();
    // Cut to the width at the time of this refresh, but to no less than 200 pixels, so a widget
    // not yet laid out or very narrow still keeps a readable part of the message.
    m_message->setText(fontMetrics().elidedText(message, Qt::ElideRight, std::max(width(), 200)));
    m_message->setVisible(!message.isEmpty());
}

QString InstallationProgressIndicator::phaseLabel() const {
    return m_phase->text();
}
QString InstallationProgressIndicator::percentLabel() const {
    return m_percent->text();
}
// Returns the text as cut by refresh(), not the task's full message. isHidden() tests whether the
// label itself was hidden, so the answer is right even before the window is on screen, when
// isVisible() would be false.
QString InstallationProgressIndicator::messageLabel() const {
    return m_message->isHidden() ? QString() : m_message->text();
}

} // namespace velmora
