#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QApplication;
class QIcon;
class QWidget;

namespace velmora::ui {

// The appearance the user picked: a fixed light or dark look, or the desktop's own.
enum class Appearance { System, Light, Dark };

// "light" and "dark" (exact text) pick a look; every other text follows the system.
Appearance appearanceFromTheme(const QString& theme);

// The colours every screen draws with. Screens ask for a role or a named colour, never a literal,
// so the light and the dark look stay one change away.
struct ThemeColors {
    bool dark = false;
    QColor window;
    QColor controlBackground; // cards, headers, fields
    QColor sidebar;
    QColor text;
    QColor secondaryText;
    QColor separator;
    QColor accent;

    static ThemeColors light();
    static ThemeColors darkColors();
};

enum class NamedColor { Blue, Indigo, Green, Orange, Purple, Gray, Red, Yellow, Pink, Mint, Teal };

// Sets the style (ui/AppStyle.h) and the palette of the application. System follows the desktop's
// palette lightness at the time of the call.
void applyAppearance(QApplication& app, Appearance appearance);
// The accent the user chose, kept across later changes of the look; none gives the look's own blue.
// Outlines, focus rings, the default buttons and every other accent use take it at once.
void setAccentColor(QApplication& app, std::optional<QColor> accent);

// An icon of a symbol drawn in the palette's text colour at the moment it is painted, so it stays
// visible when the look turns dark or light.
QIcon paletteIcon(const QString& symbol);

// The colours in force (derived from the application palette, so they follow applyAppearance).
ThemeColors currentColors();
QColor namedColor(NamedColor color);
// `color` with the given opacity (0..1).
QColor withOpacity(QColor color, double opacity);

// A colour from hex text: the ends trimmed of everything but letters and digits, then 8 digits
// (ARGB), 6 (RGB) or 3 (RGB, one digit each) read up to the first non-hex character. Any other
// length gives none.
std::optional<QColor> colorFromHex(const QString& text);

} // namespace velmora::ui
