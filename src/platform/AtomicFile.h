#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace velmora {

// How a written file reaches the disk before it replaces the old one.
enum class WriteDurability {
    Flushed,     // written through to the disk first
    Regenerated, // left to the system: the file is made again from what the application holds
                 // before anything reads it, so a crash may cost the new content and no more
};

// Writes a whole file through a temporary file in the same folder, renamed over the target, so a
// reader sees the old or the new content and never a half-written file. An existing file keeps
// its permissions unless `permissions` is given; missing parent folders are created. On failure
// the previous file is untouched and the error says why.
Result<void, QString> writeFileAtomically(const QString& path, const QByteArray& contents,
                                          std::optional<QFileDevice::Permissions> permissions = std::nullopt,
                                          WriteDurability durability = WriteDurability::Flushed);

} // namespace velmora
