#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace velmora {

// Icons for the system's symbol names ("gear", "leaf.fill", "exclamationmark.triangle.fill").
// Each mapped name is an SVG from the breeze icon theme, compiled into the binary; the table is
// src/platform/views/symbols.map. A name that is not mapped yet gives a visible "missing image"
// icon and a debug line, so a gap shows on screen instead of an empty space.
class SymbolIcons {
public:
    static QIcon icon(const QString& name);
    // The same icon drawn in `tint` instead of the theme's text colour (coloured accents stay).
    static QIcon icon(const QString& name, const QColor& tint);

    static bool contains(const QString& name);
    static QStringList names(); // every mapped name, sorted

    // The icon's SVG text: the mapped icon, or the fallback for an unknown name.
    static QByteArray svg(const QString& name);
};

} // namespace velmora
