#pragma once

#include "serving/ServiceStatus.h"

#include <QScrollArea>

#include <functional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace velmora::serving::views {

// One label and value line of an information card; the value can be selected and copied.
QWidget* controlInfoRow(const QString& title, const QString& value, QWidget* parent);
// The fixed information card of a service, or nothing for a service without one.
QWidget* serviceInfoCard(const ServiceStatus& service, int smtpPort, QWidget* parent);

// The detail pane of the control center: the service's state, port and process id, its action
// buttons, its detail values and its information card. It runs no action itself: a pressed button
// is reported through actionTapped().
class ServiceDetailView : public QScrollArea {
    Q_OBJECT
public:
    explicit ServiceDetailView(std::function<int()> smtpPort, QWidget* parent = nullptr);

    void setService(const ServiceStatus& service);
    const ServiceStatus& service() const { return m_service; }

signals:
    void actionTapped(const velmora::serving::ServiceAction& action);

private:
    void rebuild();

    std::function<int()> m_smtpPort;
    ServiceStatus m_service;
    QWidget* m_content = nullptr;
};

} // namespace velmora::serving::views
