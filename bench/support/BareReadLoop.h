#pragma once

// The bare QProcess read loop that the log benchmarks compare with: the child's output read on the
// main thread's event loop and thrown away, with nothing kept between reads.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QString>

namespace velmora::bench {

// How the generator is started: as its own program, or as the command line of a Procfile is run,
// `bash -c` with the line `/usr/bin/python3 <generator>`.
enum class Launch { Direct, ThroughShell };

// Runs the generator with its output handled by `setUp`, until it ends; false on a failure.
template <typename SetUp>
bool runGenerator(const QString& generator, SetUp setUp, Launch launch = Launch::Direct) {
    QProcess process;
    QEventLoop loop;
    bool ok = false;
    setUp(process);
    QObject::connect(&process, &QProcess::finished, &loop, [&](int code, QProcess::ExitStatus status) {
        ok = code == 0 && status == QProcess::NormalExit;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&] { loop.quit(); });
    if (launch == Launch::ThroughShell)
        process.start(QStringLiteral("bash"),
                      {QStringLiteral("-c"), QStringLiteral("/usr/bin/python3 ") + generator});
    else
        process.start(QStringLiteral("/usr/bin/python3"), {generator});
    loop.exec();
    return ok;
}

// Reads the generator's whole output and counts the bytes; -1 when the generator failed. With
// `lastReadNs`, also the time from just before the start to the read that brought the last byte,
// in nanoseconds: the window that ends where a reader has the whole output, before the child's
// own exit.
inline qint64 bareReadLoop(const QString& generator, qint64* lastReadNs = nullptr,
                           Launch launch = Launch::Direct) {
    qint64 received = 0;
    qint64 lastRead = 0;
    QElapsedTimer clock;
    clock.start();
    const bool ok = runGenerator(
        generator,
        [&](QProcess& p) {
            QObject::connect(&p, &QProcess::readyReadStandardOutput, &p, [&] {
                received += p.readAllStandardOutput().size();
                lastRead = clock.nsecsElapsed();
            });
        },
        launch);
    if (lastReadNs)
        *lastReadNs = lastRead;
    return ok ? received : -1;
}

} // namespace velmora::bench
