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
    // The same as setSteps(steps() + step), without decoding the list again when stepsData is
    // what this task last wrote: the step's text is added to the end of it.
    void appendStep(const InstallationStep& step);

    // The owning environment; setting it keeps the environment's installationTasks in step.
    RuntimeEnvironment* environment() const { return m_environment; }
    void setEnvironment(RuntimeEnvironment* environment);

private:
    friend class ModelContext;
    friend struct StoreSchema;
    friend class RuntimeEnvironment;
    InstallationTask() = default;
    void rememberEncoded();

    QUuid m_id;
    QUuid m_environmentId;
    InstallationPhase m_currentPhase = InstallationPhase::Downloading;
    double m_progress = 0;
    QString m_currentMessage;
    QDateTime m_startedAt;
    std::optional<QDateTime> m_completedAt;
    std::optional<QString> m_errorMessage;
    QByteArray m_stepsData;
    // Where and how long stepsData was when this task last encoded it; any other write (the store
    // loading a row, setStepsData) leaves it unknown, and the next append decodes the list.
    const char* m_encodedAt = nullptr;
    qsizetype m_encodedSize = -1;
    RuntimeEnvironment* m_environment = nullptr;
};

} // namespace velmora
