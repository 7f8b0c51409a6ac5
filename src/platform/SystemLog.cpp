#include "platform/SystemLog.h"

#include <QMutex>

#include <atomic>
#include <cstdio>
#include <map>

namespace velmora {

namespace {
struct Registry {
    QMutex mutex;
    std::map<int, SystemLog::Sink> sinks;
    int nextId = 1;
    std::atomic<bool> echo{true};
};
Registry& registry() {
    static Registry r;
    return r;
}

void emitLine(SystemLog::Channel channel, const QString& line) {
    auto& r = registry();
    if (r.echo.load()) {
        const QByteArray utf8 = line.toUtf8();
        std::FILE* out = channel == SystemLog::Channel::Stdout ? stdout : stderr;
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), out);
        std::fputc('\n', out);
        std::fflush(out);
    }
    QMutexLocker lock(&r.mutex);
    for (auto& [id, sink] : r.sinks)
        sink(channel, line);
}
} // namespace

void SystemLog::log(const QString& line) {
    emitLine(Channel::System, line);
}
void SystemLog::print(const QString& line) {
    emitLine(Channel::Stdout, line);
}

int SystemLog::addSink(Sink sink) {
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    const int id = r.nextId++;
    r.sinks.emplace(id, std::move(sink));
    return id;
}

void SystemLog::removeSink(int id) {
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    r.sinks.erase(id);
}

void SystemLog::setEcho(bool on) {
    registry().echo = on;
}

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

} // namespace velmora
