#pragma once

#include "ui/Theme.h"
#include "models/RuntimeEnums.h"
#include "models/SiteStatus.h"

#include <QPointer>
#include <QWidget>

#include <variant>

class QLabel;
class QProgressBar;

namespace velmora {

class InstallationTask;

namespace ui {
class StatusDot;
}

// A state the status indicator can show; std::monostate (or anything unrecognised) reads "Unknown".
using IndicatorStatus = std::variant<std::monostate, InstallationStatus, SiteStatus>;

struct StatusLook {
    QString text;
    ui::NamedColor color;
};
StatusLook statusLook(const IndicatorStatus& status);

// A coloured dot and a word for a site's run state or a runtime's installation state.
class StatusIndicator : public QWidget {
    Q_OBJECT
public:
    explicit StatusIndicator(IndicatorStatus status, QWidget* parent = nullptr);
    void setStatus(IndicatorStatus status);
    QString text() const;

private:
    ui::StatusDot* m_dot;
    QLabel* m_text;
};

// "Downloading", "Extracting", ... for an installation phase.
QString phaseText(InstallationPhase phase);
// progress x 100, truncated toward zero, clamped to 0..100; a value that is not a number gives 0.
int progressPercent(double progress);

// The progress of one runtime installation, following its task record.
class InstallationProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit InstallationProgressIndicator(InstallationTask& task, QWidget* parent = nullptr);

    QString phaseLabel() const;
    QString percentLabel() const;
    QString messageLabel() const; // empty while hidden

private:
    void refresh();

    QPointer<InstallationTask> m_task;
    QLabel* m_phase;
    QLabel* m_percent;
    QProgressBar* m_bar;
    QLabel* m_message;
};

} // namespace velmora
