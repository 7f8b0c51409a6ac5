#include "support/TempHome.h"

#include "platform/ProcessCommandExecutor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace velmora::test {

TempHome::TempHome()
    : m_previousHome(qgetenv("HOME"))
    , m_previousXdgConfig(qgetenv("XDG_CONFIG_HOME"))
    , m_hadXdgConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qunsetenv("XDG_CONFIG_HOME");
    // npm asks its registry whether it is out of date and, when the answer comes in time, adds a
    // notice to the output of whatever it ran: the tests read those outputs whole.
    qputenv("npm_config_update_notifier", "false");
    m_defaults = std::make_unique<UserDefaults>(paths().settingsFile(), paths().dataDir());
    m_executor = std::make_unique<ProcessCommandExecutor>();
    m_runner = std::make_unique<PrivilegedRunner>(runnerOptions(), *m_executor);
}

TempHome::~TempHome() {
    m_defaults->sync();
    qputenv("HOME", m_previousHome);
    if (m_hadXdgConfig)
        qputenv("XDG_CONFIG_HOME", m_previousXdgConfig);
}

PrivilegedRunner::Options TempHome::runnerOptions() const {
    // The system files (hosts file, resolver drop-in, CA folder) live under <home>/system-root.
    PrivilegedRunner::Options runner =
        PrivilegedRunner::Options::forPaths(SystemPaths::inFolder(systemRoot()));
    runner.elevate = false;
    return runner;
}

void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(contents), contents.size());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool deliverPostedEvents(std::chrono::milliseconds timeout) {
    // Events posted to this thread arrive in the order they were posted: once a marker posted now
    // has arrived, so has everything posted before it.
    bool arrived = false;
    QObject marker;
    QMetaObject::invokeMethod(&marker, [&arrived] { arrived = true; }, Qt::QueuedConnection);
    return waitUntil([&arrived] { return arrived; }, timeout);
}

QString fixturePath(const QString& relative) {
    QString root = qEnvironmentVariable("VELMORA_TEST_FIXTURES");
    if (root.isEmpty())
        root = QStringLiteral(VELMORA_SOURCE_DIR "/tests/fixtures");
    return root + QLatin1Char('/') + relative;
}

} // namespace velmora::test
