#pragma once

#include "serving/ServiceStatus.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QStackedWidget;

namespace velmora::serving {
class ServiceStatusManager;
}

namespace velmora::serving::views {

class ServiceDetailView;
class ServiceListModel;

// The control center: the board's services in a sidebar, the selected one in the detail pane,
// and its actions run through the board; stopping or restarting a service asks first.
class ControlCenterView : public QWidget {
    Q_OBJECT
public:
    ControlCenterView(ServiceStatusManager& board, std::function<int()> smtpPort, QWidget* parent = nullptr);

    std::optional<ServiceStatus> selectedService() const { return m_selected; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSidebar();
    void followBoard();
    void select(const std::optional<ServiceStatus>& service);
    void handleAction(const ServiceAction& action, const QString& serviceId);
    void confirm(const ServiceAction& action, const QString& serviceId);

    ServiceStatusManager& m_board;
    ServiceListModel* m_model = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_lastUpdated = nullptr;
    QStackedWidget* m_detail = nullptr;
    ServiceDetailView* m_detailView = nullptr;
    std::optional<ServiceStatus> m_selected;
    bool m_shown = false;
};

} // namespace velmora::serving::views
