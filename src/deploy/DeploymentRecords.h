#pragma once

#include "deploy/DeploymentTarget.h"
#include "sites/git/GitRecords.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace velmora::deploy {

using velmora::DeploymentTarget;
using velmora::DeploymentType;
using sites::GitCommit;
using sites::GitRepository;

// How a kind of target is presented: its name, its symbol and its named colour.
QString displayName(const DeploymentType& type);
QString iconName(const DeploymentType& type);
QString colorName(const DeploymentType& type);

enum class DeploymentStatus { Pending, Running, Success, Failed, Cancelled };
QString statusRawValue(DeploymentStatus status);
std::optional<DeploymentStatus> statusFromRawValue(const QString& raw);

struct DeploymentResult {
    bool success = false;
    QStringList logs;
    std::optional<QString> deploymentURL;
    double duration = 0;
    std::optional<QString> error;
};

// One run of a deployment. The first five fields are fixed when the record is made.
struct DeploymentRecord {
    QUuid id;
    DeploymentTarget target;
    GitCommit commit;
    std::optional<GitRepository> repository;
    QDateTime startedAt;
    std::optional<QDateTime> completedAt;
    DeploymentStatus status = DeploymentStatus::Pending;
    std::optional<DeploymentResult> result;

    // A new pending record: a fresh id, started now, no completion and no result.
    static DeploymentRecord make(DeploymentTarget target, GitCommit commit,
                                 std::optional<GitRepository> repository);
};

// The errors of the deployment integrations; description() is what screens and logs show.
struct DeploymentError {
    enum class Kind {
        DeploymentFailed,
        GitCheckoutFailed,
        KamalSetupFailed,
        KamalDeploymentFailed,
        HatchboxDeploymentFailed,
        HatchboxConfigurationError,
        ConfigurationError,
        NetworkError,
        KamalCLINotInstalled,
        TimeoutError,
        Cancelled,
        // An error of another layer (a file that cannot be written, a program that cannot start),
        // passed on with its own text.
        Other,
    };
    Kind kind = Kind::DeploymentFailed;
    QString message; // the payload; for GitCheckoutFailed the commit hash
    QString detail;  // GitCheckoutFailed: git's error text

    QString description() const;

    static DeploymentError make(Kind kind, QString message = {}, QString detail = {}) {
        return DeploymentError{kind, std::move(message), std::move(detail)};
    }
};

// The JSON form of the records, as the deployment history stores them. Targets never carry the
// two credential entries; records read back get fresh ids. Reads fail with a readable message.
QJsonObject targetToJson(const DeploymentTarget& target);
std::optional<DeploymentTarget> targetFromJson(const QJsonObject& object, QString* error = nullptr);
QJsonObject resultToJson(const DeploymentResult& result);
std::optional<DeploymentResult> resultFromJson(const QJsonObject& object, QString* error = nullptr);
QJsonObject recordToJson(const DeploymentRecord& record);
std::optional<DeploymentRecord> recordFromJson(const QJsonObject& object, QString* error = nullptr);

// A whole history: every record must read, or the read fails.
std::optional<QList<DeploymentRecord>> historyFromJson(const QByteArray& bytes, QString* error = nullptr);
QByteArray historyToJson(const QList<DeploymentRecord>& records);

// Seconds since 2001-01-01T00:00:00Z, the form dates take in the stored history.
double referenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);

// The configuration's entry when it is text; absent for a missing entry or any other type.
std::optional<QString> configText(const QVariantMap& configuration, const QString& key);

} // namespace velmora::deploy
