#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace velmora::debug {

// One command sent to a debugger session, with the debugger's answer once one was read.
struct DebugCommand {
    QUuid id;
    QString command; // the text sent, without the line feed
    QDateTime timestamp;
    std::optional<QString> response;
};

struct DebugVariable {
    QUuid id;
    QString name;
    QString value;
    QString type;
};

struct DebugStackFrame {
    QUuid id;
    QString method;
    QString file;
    qint64 line = 0;
    std::optional<QString> context;
};

// The name of the notification that brings a session to the user's attention; its object is the
// session (a QObject*).
inline QString debugBreakpointHitNotification() {
    return QStringLiteral("DebugBreakpointHit");
}

} // namespace velmora::debug
