/*
 * Probes the disk for an icon's bitmap, from the largest size to the smallest, and returns the
 * first path that exists.
 */
#include "settings/AppIconFiles.h"

#include <QFileInfo>
#include <QStringList>

namespace velmora {

std::optional<QString> findIconFile(const QString& resourceFolder, const QString& name) {
    // An empty folder would turn the path below into one at the file system's root.
    if (resourceFolder.isEmpty())
        return std::nullopt;
    const QString iconSet =
        resourceFolder + QStringLiteral("/Assets.xcassets/") + name + QStringLiteral(".appiconset/");
    // For the name Foo, icon_512x512.png is tried before Foo_512.png, and both before any 256
    // file.
    for (int size : {1024, 512, 256, 128, 64, 32, 16}) {
        const QString n = QString::number(size);
        for (const QString& file :
             QStringList{QStringLiteral("icon_") + n + QLatin1Char('x') + n + QStringLiteral(".png"),
                         name + QLatin1Char('_') + n + QStringLiteral(".png")})
            if (QFileInfo::exists(iconSet + file))
                return iconSet + file;
    }
    return std::nullopt;
}

} // namespace velmora
