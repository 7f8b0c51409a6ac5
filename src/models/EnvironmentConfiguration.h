#pragma once

#include "models/RuntimeEnums.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace velmora {

// Both runtime configuration parts can be written to and read from their JSON form.
struct RubyConfiguration {
    std::optional<QString> gemsetName;
    std::optional<QString> bundlerVersion;
    std::optional<QString> gemPath;
    QStringList customGemSources;
    friend bool operator==(const RubyConfiguration&, const RubyConfiguration&) = default;
};

struct NodeConfiguration {
    PackageManager packageManager = PackageManager::Npm;
    std::optional<QString> globalPackagesPath;
    std::optional<QString> nodeOptions;
    QStringList customRegistries;
    friend bool operator==(const NodeConfiguration&, const NodeConfiguration&) = default;
};

struct EnvironmentConfiguration {
    std::optional<RubyConfiguration> ruby;
    std::optional<NodeConfiguration> nodejs;
    friend bool operator==(const EnvironmentConfiguration&, const EnvironmentConfiguration&) = default;

    // Compact UTF-8 JSON; absent optional fields are omitted and lists always written.
    QByteArray encode() const;
    // Any fault (not JSON, a required key missing, an unknown package manager) yields the empty
    // configuration: no Ruby part and no Node.js part.
    static EnvironmentConfiguration decode(const QByteArray& json);
};

// One entry of an installation's step log.
struct InstallationStep {
    QUuid id;
    InstallationPhase phase = InstallationPhase::Downloading;
    QString message;
    double progress = 0;
    QDateTime timestamp;

    // Steps are stored as a JSON array; time stamps as seconds since 2001-01-01 00:00:00 UTC.
    // Encoding fails (with a reason) for a progress that JSON cannot carry, such as NaN.
    static std::optional<QByteArray> encodeList(const QList<InstallationStep>& steps,
                                                QString* error = nullptr);
    // Any fault yields the empty list; every decoded step gets a fresh id.
    static QList<InstallationStep> decodeList(const QByteArray& json);
};

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
inline constexpr double kReferenceDateOffset = 978307200.0;

} // namespace velmora
