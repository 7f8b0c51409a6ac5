#pragma once

#include "deploy/DeploymentRecords.h"
#include "deploy/views/DeployScreenServices.h"

#include <QDialog>

class QLabel;
class QLayout;

namespace velmora::deploy::views {

class LogLinesView;

// A label and its value in one row: "Label:" in a column 80 points wide, the value in the
// monospaced font when asked. The value's label is added to `selectable`, to be made selectable.
QLayout* makeDeploymentInfoRow(const QString& label, const QString& value, bool isMonospaced, QWidget* parent,
                               QList<QLabel*>& selectable);

// "Deployment Details": everything recorded about one deployment (its outcome, target, times,
// commit, address, error and log lines), as it was when the sheet was opened. "Close" closes it.
class DeploymentDetailsSheet : public QDialog {
    Q_OBJECT
public:
    DeploymentDetailsSheet(const DeploymentRecord& deployment, const DeployScreenServices& services,
                           QWidget* parent = nullptr);

    const DeploymentRecord& deployment() const { return m_deployment; }
    // The rows shown ("Label: value"), in order, for reading back.
    QStringList infoRows() const { return m_rows; }
    QStringList cardTitles() const { return m_cards; }
    LogLinesView* logView() const { return m_logs; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeCard(const QString& title, const QList<std::pair<QString, QString>>& rows,
                      int monospacedRow = -1);
    QWidget* makeResultCard(const DeploymentResult& result);
    QWidget* makeLogsCard(const QStringList& logs);

    DeploymentRecord m_deployment;
    const DeployScreenServices& m_services;
    QStringList m_rows;
    QStringList m_cards;
    LogLinesView* m_logs = nullptr;
    QList<QLabel*> m_selectable; // made selectable once the sheet is shown
};

} // namespace velmora::deploy::views
