#pragma once

#include <QString>

#include <optional>

namespace velmora {

// The image file of an application icon in the resource folder: for the sizes 1024 down to 16, the
// icon set's "icon_<n>x<n>.png", then "<name>_<n>.png"; the first that exists.
std::optional<QString> findIconFile(const QString& resourceFolder, const QString& name);

} // namespace velmora
