/*
 * Keeps an installation's step log as one JSON byte array, and keeps the link between a task and
 * its environment equal on both sides. Each successful encode also records the buffer's address
 * and length, which lets the next append extend the text in place instead of decoding and
 * rebuilding the whole list.
 */
#include "models/InstallationTask.h"

#include "models/RuntimeEnvironment.h"
#include "platform/SystemLog.h"

namespace velmora {

InstallationTask::InstallationTask(const QUuid& environmentId, InstallationPhase phase, QObject* parent)
    : PersistentModel(parent)
    , m_id(QUuid::createUuid())
    , m_environmentId(environmentId)
    , m_currentPhase(phase)
    , m_currentMessage(QStringLiteral("Preparing installation..."))
    , m_startedAt(now()) {}

QList<InstallationStep> InstallationTask::steps() const {
    return InstallationStep::decodeList(m_stepsData);
}

void InstallationTask::setSteps(const QList<InstallationStep>& steps) {
    QString error;
    const auto encoded = InstallationStep::encodeList(steps, &error);
    if (!encoded) {
        SystemLog::log(QStringLiteral("Failed to encode installation steps: ") + error);
        return;
    }
    assign(m_stepsData, *encoded);
    rememberEncoded();
}

void InstallationTask::appendStep(const InstallationStep& step) {
    const bool ownText = m_stepsData.constData() == m_encodedAt && m_stepsData.size() == m_encodedSize;
    // An encoded empty list, "[]", is 2 bytes; splicing onto it would give "[,c]", which is not
    // JSON.
    if (!ownText || m_stepsData.size() < 3) { // unknown or empty: the whole list is written
        QList<InstallationStep> all = steps();
        all.append(step);
        setSteps(all);
        return;
    }
    QString error;
    const auto encoded = InstallationStep::encodeList({step}, &error);
    if (!encoded) {
        SystemLog::log(QStringLiteral("Failed to encode installation steps: ") + error);
        return;
    }
    // "[a,b]" + "[c]" -> "[a,b,c]", in place.
    m_stepsData.chop(1);
    m_stepsData.append(',');
    m_stepsData.append(QByteArrayView(*encoded).sliced(1));
    // The bytes were edited in place rather than through assign, so the change has to be reported
    // here.
    touch(&m_stepsData);
    // Appending may move the buffer, and then the old address would no longer match.
    rememberEncoded();
}

void InstallationTask::rememberEncoded() {
    m_encodedAt = m_stepsData.constData();
    m_encodedSize = m_stepsData.size();
}

void InstallationTask::setEnvironment(RuntimeEnvironment* environment) {
    if (m_environment == environment)
        return;
    // The old environment's list is updated while m_environment still points to it.
    if (m_environment)
        m_environment->m_installationTasks.removeAll(this);
    m_environment = environment;
    if (m_environment && !m_environment->m_installationTasks.contains(this))
        m_environment->m_installationTasks.append(this);
    touch(&m_environment);
}

} // namespace velmora
