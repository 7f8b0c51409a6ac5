/*
 * Sends each line to a standard stream and then to the registered sinks, on the calling thread.
 * The registry's mutex guards the sink map, while the echo switch and the sink count are atomic,
 * so isHeard() answers without waiting for a running sink.
 */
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
    std::atomic<int> sinkCount{0};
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
    // Sinks run with the mutex held, so removeSink() returns only once no sink is running; a sink
    // that logs or registers another would wait for itself.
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
    // Ids count up and are not handed out again on removal.
    const int id = r.nextId++;
    r.sinks.emplace(id, std::move(sink));
    r.sinkCount = int(r.sinks.size());
    return id;
}

void SystemLog::removeSink(int id) {
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    r.sinks.erase(id);
    r.sinkCount = int(r.sinks.size());
}

void SystemLog::setEcho(bool on) {
    registry().echo = on;
}

bool SystemLog::isHeard() {
    const auto& r = registry();
    return r.echo.load() || r.sinkCount.load() > 0;
}

} // namespace velmora
