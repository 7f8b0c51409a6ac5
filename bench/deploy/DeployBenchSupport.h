/*
 * Prepares fixtures on disk for the benchmarks: one helper writes a file and the other runs git in
 * a folder, blocking until it ends. Write a file into a new repository folder before running git
 * there, because only the file helper creates missing folders.
 */
#pragma once

// Small helpers shared by the deployment benchmarks.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace velmora::bench {

inline void writeBenchFile(const QString& path, const QByteArray& contents, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(contents);
    file.close();
    if (executable)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// git with a fixed author, in `folder`.
inline void benchGit(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    // Git accepts `-c` settings only before the subcommand, so the caller's arguments come last.
    process.start(QStringLiteral("git"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Bench"), QStringLiteral("-c"),
                              QStringLiteral("user.email=bench@example.test")} +
                      arguments);
    process.waitForFinished(60000);
}

} // namespace velmora::bench
