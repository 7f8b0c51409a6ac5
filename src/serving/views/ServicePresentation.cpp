/*
 * Maps service types and states to the symbols, colours and texts that the sidebar and the detail
 * pane share, so both show a service alike. The functions are pure lookups without state of their
 * own, and the icon functions combine a symbol with its colour.
 */
#include "serving/views/ServicePresentation.h"

#include "platform/views/SymbolIcons.h"

#include <QLocale>

namespace velmora::serving::views {

QString typeSymbol(ServiceType type) {
    switch (type) {
    case ServiceType::WebServer:
        return QStringLiteral("globe");
    case ServiceType::Dns:
        return QStringLiteral("network");
    case ServiceType::Email:
        return QStringLiteral("envelope");
    case ServiceType::Database:
        return QStringLiteral("cylinder");
    case ServiceType::System:
        return QStringLiteral("gear");
    }
    // Reached only by a value outside the enumerators above. Leaving out a default case lets
    // compilers warn when a new enumerator is not handled here.
    return {};
}

QColor typeColor(ServiceType type) {
    switch (type) {
    case ServiceType::WebServer:
        return QColor(0x0a, 0x84, 0xff);
    case ServiceType::Dns:
        return QColor(0xaf, 0x52, 0xde);
    case ServiceType::Email:
        return QColor(0x30, 0xb0, 0x50);
    case ServiceType::Database:
        return QColor(0xff, 0x95, 0x00);
    case ServiceType::System:
        return QColor(0x8e, 0x8e, 0x93);
    }
    // A default QColor is an invalid colour.
    return {};
}

QString stateSymbol(ServiceState state) {
    switch (state) {
    case ServiceState::Running:
        return QStringLiteral("checkmark.circle.fill");
    case ServiceState::Stopped:
        return QStringLiteral("stop.circle.fill");
    case ServiceState::Starting:
        return QStringLiteral("arrow.clockwise.circle.fill");
    case ServiceState::Stopping:
        return QStringLiteral("arrow.counterclockwise.circle.fill");
    case ServiceState::Error:
        return QStringLiteral("exclamationmark.triangle.fill");
    case ServiceState::Unknown:
        return QStringLiteral("questionmark.circle.fill");
    }
    return {};
}

// Stopped and Error share one red, and Starting and Stopping one orange, so colour alone does not
// tell them apart; the symbol and the full text do.
QColor stateColor(ServiceState state) {
    switch (state) {
    case ServiceState::Running:
        return QColor(0x30, 0xb0, 0x50);
    case ServiceState::Stopped:
    case ServiceState::Error:
        return QColor(0xff, 0x3b, 0x30);
    case ServiceState::Starting:
    case ServiceState::Stopping:
        return QColor(0xff, 0x95, 0x00);
    case ServiceState::Unknown:
        return QColor(0x8e, 0x8e, 0x93);
    }
    return {};
}

// The full wording, used in the detail pane's header.
QString stateText(ServiceState state) {
    switch (state) {
    case ServiceState::Running:
        return QStringLiteral("Running");
    case ServiceState::Stopped:
        return QStringLiteral("Stopped");
    case ServiceState::Starting:
        return QStringLiteral("Starting...");
    case ServiceState::Stopping:
        return QStringLiteral("Stopping...");
    case ServiceState::Error:
        return QStringLiteral("Error");
    case ServiceState::Unknown:
        return QStringLiteral("Unknown");
    }
    return {};
}

// The sidebar's short form knows two words. A starting service reads "Stopped" there and
// "Starting..." in the detail pane, while its icon and colour still show the real state.
QString rowStateText(ServiceState state) {
    return state == ServiceState::Running ? QStringLiteral("Running") : QStringLiteral("Stopped");
}

QIcon typeIcon(ServiceType type) {
    return SymbolIcons::icon(typeSymbol(type), typeColor(type));
}

QIcon stateIcon(ServiceState state) {
    return SymbolIcons::icon(stateSymbol(state), stateColor(state));
}

// Formats without group separators, as suits ports and process ids: 15353 stays "15353" in any
// locale.
QString identifierText(qint64 value) {
    return QString::number(value);
}

} // namespace velmora::serving::views
