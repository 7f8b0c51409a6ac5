/*
 * Collects system log lines from construction to destruction through a sink, under a mutex because
 * lines may arrive on other threads; the queries work on a copy of the list.
 */
#include "support/LogCapture.h"

#include "platform/SystemLog.h"

#include <QMutex>

namespace velmora::test {

struct LogCapture::State {
    mutable QMutex mutex;
    QStringList lines;
};

LogCapture::LogCapture()
    : m_state(new State) {
    State* state = m_state;
    m_sinkId = SystemLog::addSink([state](SystemLog::Channel, const QString& line) {
        QMutexLocker lock(&state->mutex);
        state->lines.append(line);
    });
}

LogCapture::~LogCapture() {
    // The sink writes into the state through a plain pointer, so it must be removed before the
    // state is deleted.
    SystemLog::removeSink(m_sinkId);
    delete m_state;
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->lines;
}

bool LogCapture::contains(const QString& line) const {
    return lines().contains(line);
}

bool LogCapture::containsPart(const QString& fragment) const {
    for (const QString& l : lines())
        if (l.contains(fragment))
            return true;
    return false;
}

void LogCapture::clear() {
    QMutexLocker lock(&m_state->mutex);
    m_state->lines.clear();
}

} // namespace velmora::test
