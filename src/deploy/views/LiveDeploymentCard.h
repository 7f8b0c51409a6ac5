#pragma once

#include "deploy/DeploymentRecords.h"
#include "ui/Widgets.h"

class QLabel;
class QPushButton;

namespace velmora::deploy::views {

class LogLinesView;

// The Deployment tab's card of the deployment that runs (or last ran) from it: the title, the
// status word, Cancel while it runs, and its log lines; once over it folds to its title row, with
// Show Log to open it again.
class LiveDeploymentCard : public ui::Card {
    Q_OBJECT
public:
    explicit LiveDeploymentCard(QWidget* parent = nullptr);

    LogLinesView* log() const { return m_log; }
    // Running with the lines logged so far; then appendLines() as they come.
    void showRunning(const QStringList& lines);
    void appendLines(const QStringList& lines);
    // The outcome; the log folds.
    void showFinished(DeploymentStatus status);
    // After Cancel was confirmed: the button stays off until the run has stopped.
    void cancelSent();
    bool isExpanded() const;
    void setExpanded(bool expanded);

signals:
    void cancelRequested();
    void expandedChanged(bool expanded);

private:
    void showStatus(DeploymentStatus status);

    QLabel* m_status = nullptr;
    QPushButton* m_toggle = nullptr;
    QPushButton* m_cancel = nullptr;
    LogLinesView* m_log = nullptr;
};

} // namespace velmora::deploy::views
