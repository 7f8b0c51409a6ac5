#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace velmora {

// The application's operational log. Lines go to stderr (the journal when run as a service) and to
// every registered sink; tests register a sink to read the documented lines.
class SystemLog {
public:
    enum class Channel { System, Stdout };
    using Sink = std::function<void(Channel, const QString&)>;

    static void log(const QString& line);   // operational lines of managers
    static void print(const QString& line); // diagnostic lines printed to standard output

    static int addSink(Sink sink);
    static void removeSink(int id);
    static void setEcho(bool on); // write to stderr/stdout too (on by default)
    // Whether a line would go anywhere (echo on, or a sink registered): callers with large lines
    // skip building them when not.
    static bool isHeard();
};

} // namespace velmora
