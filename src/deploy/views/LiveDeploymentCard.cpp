/*
 * Shows one deployment run at a time, starting hidden. showRunning() fills the log, reveals the
 * card and offers Cancel; appendLines() extends the log; showFinished() swaps Cancel for the log
 * toggle and folds the log. The card stops nothing itself: it emits cancelRequested() and leaves
 * the rest to its owner, who answers with cancelSent(). Folding goes through setExpanded(), which
 * keeps the button's text and the signal in step with the log.
 */
#include "deploy/views/LiveDeploymentCard.h"

#include "deploy/views/DeployPresentation.h"
#include "deploy/views/LogLinesView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::deploy::views {

LiveDeploymentCard::LiveDeploymentCard(QWidget* parent)
    : ui::Card(parent) {
    contentLayout()->setSpacing(8);
    auto* title = new QHBoxLayout;
    title->addWidget(ui::makeLabel(tr("Deployment Log"), ui::TextStyle::Headline, this));
    title->addStretch(1);
    m_status = ui::makeLabel(QString(), ui::TextStyle::Caption, this);
    title->addWidget(m_status);
    m_toggle = ui::makeButton(tr("Show Log"), ui::ButtonKind::Plain, this);
    ui::setSmallControl(m_toggle);
    connect(m_toggle, &QPushButton::clicked, this, [this] { setExpanded(!isExpanded()); });
    title->addWidget(m_toggle);
    m_cancel = ui::makeButton(tr("Cancel"), ui::ButtonKind::Destructive, this);
    m_cancel->setAccessibleName(tr("Cancel Deployment"));
    ui::setSmallControl(m_cancel);
    // A click only passes the request on; the button stays enabled until cancelSent(), so a
    // request that the owner drops can be made again.
    connect(m_cancel, &QPushButton::clicked, this, &LiveDeploymentCard::cancelRequested);
    title->addWidget(m_cancel);
    contentLayout()->addLayout(title);
    m_log = new LogLinesView(this);
    m_log->setAccessibleName(tr("Deployment Log"));
    m_log->setMinimumHeight(160);
    contentLayout()->addWidget(m_log, 1);
    hide();
}

void LiveDeploymentCard::showRunning(const QStringList& lines) {
    m_log->setLines(lines);
    show();
    showStatus(DeploymentStatus::Running);
    m_cancel->setVisible(true);
    // cancelSent() may have disabled the button during an earlier run, and showFinished() only
    // hides it, so each new run has to enable it again.
    m_cancel->setEnabled(true);
    m_toggle->setVisible(false);
    setExpanded(true);
}

void LiveDeploymentCard::appendLines(const QStringList& lines) {
    m_log->appendLines(lines);
}

void LiveDeploymentCard::showFinished(DeploymentStatus status) {
    showStatus(status);
    m_cancel->setVisible(false);
    m_toggle->setVisible(true);
    // Folding only hides the list; its lines stay until the next showRunning() replaces them.
    setExpanded(false);
}

void LiveDeploymentCard::cancelSent() {
    m_cancel->setEnabled(false);
}

bool LiveDeploymentCard::isExpanded() const {
    // isHidden() reflects the log's own state. isVisible() would also be false while a parent is
    // hidden, and the toggle would then misjudge an open log.
    return !m_log->isHidden();
}

// The signal is sent on every call, even when the state stays the same, so receivers must accept
// repeats.
void LiveDeploymentCard::setExpanded(bool expanded) {
    m_log->setVisible(expanded);
    const QString title = expanded ? tr("Hide Log") : tr("Show Log");
    m_toggle->setText(title);
    m_toggle->setAccessibleName(title);
    emit expandedChanged(expanded);
}

void LiveDeploymentCard::showStatus(DeploymentStatus status) {
    const StatusLook look = statusLook(status);
    m_status->setText(look.word);
    m_status->setAccessibleName(look.word);
    setColor(m_status, ui::namedColor(look.color), true);
}

} // namespace velmora::deploy::views
