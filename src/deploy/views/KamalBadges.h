#pragma once

#include "deploy/KamalIntegration.h"
#include "deploy/views/DeployPresentation.h"

#include <QDialog>
#include <QWidget>

namespace velmora::deploy::views {

class LogLinesView;

struct ServiceStatusLook {
    QString symbol;
    ui::NamedColor color;
    QString word;
};
ServiceStatusLook serviceStatusLook(KamalService::ServiceStatus status);

// A capsule with a symbol and a word for one Kamal service status, in the status's colour.
class ServiceStatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit ServiceStatusBadge(KamalService::ServiceStatus status, QWidget* parent = nullptr);
    QString word() const { return m_word; }

private:
    QString m_word;
};

// A dot and "Healthy" (green) or "Issues" (red) for the health of a Kamal deployment.
class KamalStatusIndicator : public QWidget {
    Q_OBJECT
public:
    explicit KamalStatusIndicator(bool isHealthy, QWidget* parent = nullptr);
    QString word() const { return m_word; }

private:
    QString m_word;
};

// "Kamal Logs - <Environment>": the lines of one environment's logs, one row each, selectable;
// "Close" closes it. The lines can be replaced while the sheet is open.
class KamalLogsSheet : public QDialog {
    Q_OBJECT
public:
    KamalLogsSheet(const QStringList& logs, const QString& environment, QWidget* parent = nullptr);
    void setLogs(const QStringList& logs);
    QStringList logs() const;

private:
    LogLinesView* m_lines;
};

} // namespace velmora::deploy::views
