#pragma once

#include <QString>

#include <optional>

namespace velmora {

// A colour as four 0-255 components (sRGB), the form the stored organization colours take.
struct Rgba {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Reads "#RGB", "#RRGGBB" or "#AARRGGBB" (alpha first). Characters that are not letters or digits
// are trimmed from both ends; the count of what is left decides the form, and the hexadecimal
// number is read from its start (an "0x" prefix skipped, reading stops at the first non-digit).
std::optional<Rgba> colorFromHex(const QString& text);

} // namespace velmora
