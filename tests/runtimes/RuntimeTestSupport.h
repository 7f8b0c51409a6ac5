#pragma once

#include "runtimes/InstallSupport.h"
#include "support/TempHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStringList>

namespace velmora::test {

// Writes an executable script.
inline void writeScript(const QString& path, const QByteArray& text) {
    writeFile(path, text);
    QFile::setPermissions(path, QFileDevice::Permissions(0x7755));
}

// A fake program that prints `output` for --version and exits with `status`.
inline void writeVersionProgram(const QString& path, const QByteArray& output, int status = 0) {
    writeScript(path, "#!/bin/bash\necho '" + output + "'\nexit " + QByteArray::number(status) + "\n");
}

// Packs `folder` (with a top folder `top`, as a release archive has) into a .tar.gz with the real tar
// and returns it pinned to its own digest.
inline QByteArray packArchive(const QString& parent, const QString& top, const QString& archivePath) {
    QProcess tar;
    tar.start(QStringLiteral("/usr/bin/tar"),
              {QStringLiteral("-czf"), archivePath, QStringLiteral("-C"), parent, top});
    tar.waitForFinished(30000);
    QFile file(archivePath);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Progress reports collected from any thread.
struct ProgressLog {
    QMutex mutex;
    QList<QPair<QString, double>> reports;
    runtimes::ProgressCallback callback() {
        return [this](const QString& m, double f) {
            QMutexLocker lock(&mutex);
            reports.append({m, f});
        };
    }
    QStringList messages() {
        QMutexLocker lock(&mutex);
        QStringList list;
        for (const auto& r : reports)
            list.append(r.first);
        return list;
    }
};

} // namespace velmora::test
