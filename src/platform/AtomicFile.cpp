/*
 * Replaces a file's whole content along one of two paths that share the folder creation and the
 * permission rule. By default QSaveFile handles the temporary file, the flush and the rename. For
 * content marked as regenerated, the same steps are done by hand without forcing the data to the
 * disk. Write and replace errors name the path the caller gave, even when a temporary file or a
 * link's target was the one that failed.
 */
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace velmora {

namespace {

// The temporary file beside the target, renamed over it without a flush to the disk: a rename
// replaces the old file in one step all the same.
Result<void, QString> replaceUnflushed(const QString& path, const QFileInfo& info, const QByteArray& contents,
                                       std::optional<QFileDevice::Permissions> permissions) {
    using R = Result<void, QString>;
    // Through a symbolic link, the file it leads to is replaced, as a saved file is.
    const QString canonical = info.isSymLink() ? info.canonicalFilePath() : QString();
    // canonicalFilePath() is empty for a dangling link, so the link's stated target is used and
    // the link itself stays in place.
    const QString target = info.isSymLink() ? (canonical.isEmpty() ? info.symLinkTarget() : canonical) : path;
    // Being beside the target keeps the rename within one folder.
    const QString temporary = target + QStringLiteral(".new-") +
                              QString::number(QRandomGenerator::global()->generate64(), 36);
    QFile file(temporary);
    // NewOnly fails if the name is already taken, so another file is never truncated.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return R::failure(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
    // Set while the file is still empty, so the content is not written under the default mode
    // first.
    if (permissions)
        file.setPermissions(*permissions);
    else if (info.exists())
        file.setPermissions(info.permissions());
    const bool written = file.write(contents) == contents.size() && file.flush();
    // Taken before close(), which can reset the error.
    const QString reason = file.errorString();
    file.close();
    // Closing can fail after a good write; the message then comes from the file's present error.
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(temporary);
        return R::failure(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") +
                          (written ? file.errorString() : reason));
    }
    std::error_code error;
    // Unlike QFile::rename, this replaces an existing target.
    std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), error);
    if (error) {
        QFile::remove(temporary);
        return R::failure(QStringLiteral("Cannot replace ") + path + QStringLiteral(": ") +
                          QString::fromStdString(error.message()));
    }
    return {};
}

} // namespace

Result<void, QString> writeFileAtomically(const QString& path, const QByteArray& contents,
                                          std::optional<QFileDevice::Permissions> permissions,
                                          WriteDurability durability) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return Result<void, QString>::failure(QStringLiteral("Cannot create folder ") + info.absolutePath());
    if (durability == WriteDurability::Regenerated)
        return replaceUnflushed(path, info, contents, permissions);

    QSaveFile file(path);
    // The fallback would write into the target itself, where a reader could see half a file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return Result<void, QString>::failure(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") +
                                              file.errorString());
    if (permissions)
        file.setPermissions(*permissions);
    else if (info.exists())
        file.setPermissions(info.permissions());
    if (file.write(contents) != contents.size()) {
        // cancelWriting() sets an error of its own, so the cause is saved first.
        const QString reason = file.errorString();
        file.cancelWriting();
        return Result<void, QString>::failure(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") +
                                              reason);
    }
    // The target changes only here; an earlier failure leaves the old file.
    if (!file.commit())
        return Result<void, QString>::failure(QStringLiteral("Cannot replace ") + path +
                                              QStringLiteral(": ") + file.errorString());
    return {};
}

} // namespace velmora
