#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace velmora {

// Writes a whole file through a temporary file in the same folder, flushed to disk and renamed
// over the target, so a reader sees the old or the new content and never a half-written file.
// An existing file keeps its permissions unless `permissions` is given; missing parent folders
// are created. On failure the previous file is untouched and the error says why.
Result<void, QString> writeFileAtomically(const QString& path, const QByteArray& contents,
                                          std::optional<QFileDevice::Permissions> permissions = std::nullopt);

} // namespace velmora
