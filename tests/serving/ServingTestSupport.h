#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace velmora::test {

struct ToolRun {
    int exitCode = -1;
    QByteArray output; // standard output and error, merged
};

// Runs a real outside tool to its end for checking what the code under test produced.
inline ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs = 30000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    return {process.exitCode(), process.readAll()};
}

} // namespace velmora::test
