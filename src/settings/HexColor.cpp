/*
 * Turns a colour text into components in three steps: trim the ends, read one number, then let the
 * trimmed length choose how its bits are split.
 */
#include "settings/HexColor.h"

#include <cstdint>

namespace velmora {

namespace {
QString trimToLettersAndDigits(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && !text.at(start).isLetterOrNumber())
        ++start;
    while (end > start && !text.at(end - 1).isLetterOrNumber())
        --end;
    return text.mid(start, end - start);
}

// Text without a leading hexadecimal digit gives 0, not an error.
std::uint64_t leadingHexNumber(const QString& text) {
    qsizetype i = 0;
    if (text.size() >= 2 && text.at(0) == QLatin1Char('0') &&
        (text.at(1) == QLatin1Char('x') || text.at(1) == QLatin1Char('X')))
        i = 2;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = QString(text.at(i)).toInt(nullptr, 16);
        const bool isDigit = text.at(i).isDigit() || QStringLiteral("abcdefABCDEF").contains(text.at(i));
        // The limit of 127 shuts out digits of other scripts, which isDigit() accepts.
        if (!isDigit || text.at(i).unicode() > 127)
            break;
        // Another shift by four bits would push the top digit out of the 64-bit value.
        if (value > (UINT64_MAX >> 4))
            return UINT64_MAX; // saturate like a scanner that overflows
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}
} // namespace

std::optional<Rgba> colorFromHex(const QString& text) {
    const QString trimmed = trimToLettersAndDigits(text);
    const std::uint64_t n = leadingHexNumber(trimmed);
    const auto byte = [n](int shift) { return static_cast<int>((n >> shift) & 0xFF); };
    switch (trimmed.size()) {
    case 8:
        // "80FF0000" gives red 255, green 0, blue 0 and alpha 128, the top byte being alpha.
        return Rgba{byte(16), byte(8), byte(0), byte(24)};
    case 6:
        return Rgba{static_cast<int>((n >> 16) & 0xFF), byte(8), byte(0), 255};
    case 3:
        // Multiplying by 17 repeats the digit: "F80" gives 15*17=255, 8*17=136 and 0, the same as
        // "FF8800".
        return Rgba{static_cast<int>(((n >> 8) & 0xF) * 17), static_cast<int>(((n >> 4) & 0xF) * 17),
                    static_cast<int>((n & 0xF) * 17), 255};
    default:
        return std::nullopt;
    }
}

} // namespace velmora
