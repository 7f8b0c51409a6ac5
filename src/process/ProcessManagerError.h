#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace velmora {

// The scripts of a package.json: name and command, in the order the file lists them.
using PackageScripts = QList<QPair<QString, QString>>;

// Why a site's processes could not be resolved or started. The last three kinds carry an error of
// another component (port allocation, reading a file, the platform's launch) with its own message.
struct ProcessManagerError {
    enum class Kind {
        ProcfileNotFound,
        PackageJsonNotFound,
        InvalidPackageJson,
        NodeScriptSelectionRequired,
        ProcessStartFailed,
        InvalidCommand,
        EnvironmentNotActive,
        PortAllocation,
        FileError,
        LaunchFailed,
    };
    Kind kind = Kind::InvalidCommand;
    QString payload;        // path, reason, command, process name or the other component's message
    QString underlying;     // ProcessStartFailed: the error's description
    PackageScripts scripts; // NodeScriptSelectionRequired

    QString message() const {
        switch (kind) {
        case Kind::ProcfileNotFound:
            return QStringLiteral("Procfile not found at path: ") + payload;
        case Kind::PackageJsonNotFound:
            return QStringLiteral("package.json not found at path: ") + payload;
        case Kind::InvalidPackageJson:
            return QStringLiteral("Invalid package.json: ") + payload;
        case Kind::NodeScriptSelectionRequired:
            return QStringLiteral("Please select a script to run from package.json");
        case Kind::ProcessStartFailed:
            return QStringLiteral("Failed to start process '") + payload + QStringLiteral("': ") + underlying;
        case Kind::InvalidCommand:
            return QStringLiteral("Invalid command: ") + payload;
        case Kind::EnvironmentNotActive:
            return QStringLiteral("Ruby environment '") + payload + QStringLiteral("' is not active");
        case Kind::PortAllocation:
        case Kind::FileError:
        case Kind::LaunchFailed:
            return payload;
        }
        return payload;
    }

    static ProcessManagerError make(Kind kind, QString payload) {
        ProcessManagerError e;
        e.kind = kind;
        e.payload = std::move(payload);
        return e;
    }
};

} // namespace velmora
