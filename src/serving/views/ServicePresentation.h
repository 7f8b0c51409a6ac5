#pragma once

#include "serving/ServiceStatus.h"

#include <QColor>
#include <QIcon>
#include <QString>

namespace velmora::serving::views {

// How the control center draws a service's type and state: symbol names, colours and texts.
QString typeSymbol(ServiceType type);
QColor typeColor(ServiceType type);
QString stateSymbol(ServiceState state);
QColor stateColor(ServiceState state);
QString stateText(ServiceState state);    // "Running", "Starting...", ... (detail header)
QString rowStateText(ServiceState state); // "Running", else "Stopped" (sidebar row)
QIcon typeIcon(ServiceType type);
QIcon stateIcon(ServiceState state);
// A port or process id: an identifier, so plain digits in every locale (15353, never "15,353").
QString identifierText(qint64 value);

} // namespace velmora::serving::views
