#pragma once

#include "models/EnvironmentConfiguration.h"
#include "models/PersistentModel.h"
#include "models/RuntimeEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora {

class RuntimeEnvironment;

// The progress record of one installation of a runtime version.
class InstallationTask : public PersistentModel {
    Q_OBJECT
public:
    InstallationTask(const QUuid& environmentId, InstallationPhase phase, QObject* parent = nullptr);

    QUuid id() const { return m_id; }
    QUuid environmentId() const { return m_environmentId; }
    InstallationPhase currentPhase() const { return m_currentPhase; }
    void setCurrentPhase(InstallationPhase v) { assign(m_currentPhase, v); }
    double progress() const { return m_progress; }
    void setProgress(double v) { assign(m_progress, v); }
    QString currentMessage() const { return m_currentMessage; }
    void setCurrentMessage(const QString& v) { assign(m_currentMessage, v); }
    QDateTime startedAt() const { return m_startedAt; }
    std::optional<QDateTime> completedAt() const { return m_completedAt; }
    void setCompletedAt(const std::optional<QDateTime>& v) { assign(m_completedAt, v); }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString>& v) { assign(m_errorMessage, v); }
    QByteArray stepsData() const { return m_stepsData; }
    void setStepsData(const QByteArray& v) { assign(m_stepsData, v); }

    // Decoded afresh on every read (each step gets a new id); writing changes nothing but stepsData,
    // and a list that cannot be encoded is logged and leaves stepsData as it was.
    QList<InstallationStep> steps() const;
    void setSteps(const QList<InstallationStep>& steps);

    // The owning environment; setting it keeps the environment's installationTasks in step.
    RuntimeEnvironment* environment() const { return m_environment; }
    void setEnvironment(RuntimeEnvironment* environment);

private:
    friend class ModelContext;
    friend struct StoreSchema;
    friend class RuntimeEnvironment;
    InstallationTask() = default;

    QUuid m_id;
    QUuid m_environmentId;
    InstallationPhase m_currentPhase = InstallationPhase::Downloading;
    double m_progress = 0;
    QString m_currentMessage;
    QDateTime m_startedAt;
    std::optional<QDateTime> m_completedAt;
    std::optional<QString> m_errorMessage;
    QByteArray m_stepsData;
    RuntimeEnvironment* m_environment = nullptr;
};

} // namespace velmora
