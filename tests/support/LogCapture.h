#pragma once

#include <QString>
#include <QStringList>

namespace velmora::test {

// Collects every line the system log writes while it lives, for tests to read the documented
// lines; thread-safe.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& line) const;
    bool containsPart(const QString& fragment) const;
    void clear();

private:
    struct State;
    State* m_state;
    int m_sinkId;
};

} // namespace velmora::test

namespace velmora {
using test::LogCapture;
}
