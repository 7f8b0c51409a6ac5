#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace velmora {

Result<void, QString> writeFileAtomically(const QString& path, const QByteArray& contents,
                                          std::optional<QFileDevice::Permissions> permissions) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return Result<void, QString>::failure(QStringLiteral("Cannot create folder ") + info.absolutePath());

    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return Result<void, QString>::failure(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") +
                                              file.errorString());
    if (permissions)
        file.setPermissions(*permissions);
    else if (info.exists())
        file.setPermissions(info.permissions());
    if (file.write(contents) != contents.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Result<void, QString>::failure(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") +
                                              reason);
    }
    if (!file.commit())
        return Result<void, QString>::failure(QStringLiteral("Cannot replace ") + path +
                                              QStringLiteral(": ") + file.errorString());
    return {};
}

} // namespace velmora
