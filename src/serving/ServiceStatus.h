#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace velmora::serving {

enum class ServiceType { WebServer, Dns, Email, Database, System };
enum class ServiceState { Running, Stopped, Starting, Stopping, Error, Unknown };

struct ServiceAction {
    enum class ActionType {
        Start,
        Stop,
        Restart,
        Reload,
        Install,
        Configure,
        Test,
        View,
        Backup,
        ViewConfig
    };
    QString id;
    QString title;
    ActionType type = ActionType::View;
    bool isEnabled = true;

    friend bool operator==(const ServiceAction&, const ServiceAction&) = default;
};

// One service on the board. Equal, and hashed, by `id` alone: a list selection stays on the
// same service while its other fields change.
struct ServiceStatus {
    QString id;
    QString name;
    ServiceType type = ServiceType::System;
    ServiceState status = ServiceState::Unknown;
    std::optional<int> port;
    std::optional<qint32> processId;
    QMap<QString, QString> details;
    QList<ServiceAction> actions;

    friend bool operator==(const ServiceStatus& a, const ServiceStatus& b) { return a.id == b.id; }
};

inline size_t qHash(const ServiceStatus& status, size_t seed = 0) {
    return ::qHash(status.id, seed);
}

// The state an action marks its service with while it runs.
ServiceState stateWhile(ServiceAction::ActionType type);

} // namespace velmora::serving
