/*
 * Turns an appearance and an optional accent into the palette and style of the application, and
 * answers colour questions from the result. Both setters record their choice in one shared
 * AppliedLook and hand over to applyColors, which sets the palette, notifies the windows and
 * installs a new style. currentColors, namedColor and the palette icons read the application
 * palette rather than that record, so they give the new colours as soon as the palette is set. Hex
 * parsing and opacity share no state with this.
 */
#include "ui/Theme.h"

#include "ui/AppStyle.h"
#include "platform/views/SymbolIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace velmora::ui {

Appearance appearanceFromTheme(const QString& theme) {
    if (theme == u"light")
        return Appearance::Light;
    if (theme == u"dark")
        return Appearance::Dark;
    return Appearance::System;
}

// The values fill ThemeColors by position, so their order must match the order of its fields.
ThemeColors ThemeColors::light() {
    return {false,
            QColor(0xECECEC),
            QColor(0xFFFFFF),
            QColor(0xE3E3E8),
            QColor(0x1D1D1F),
            QColor(0x6E6E73),
            QColor(0xD2D2D7),
            QColor(0x007AFF)};
}

ThemeColors ThemeColors::darkColors() {
    return {true,
            QColor(0x1E1E1E),
            QColor(0x2C2C2E),
            QColor(0x262628),
            QColor(0xF5F5F7),
            QColor(0x98989D),
            QColor(0x3A3A3C),
            QColor(0x0A84FF)};
}

namespace {

// Two roles are read back elsewhere: currentColors takes the accent from Highlight, and
// makeDivider draws with Mid, the separator.
QPalette paletteFor(const ThemeColors& c) {
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::Base, c.controlBackground);
    p.setColor(QPalette::AlternateBase, c.window);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Button, c.controlBackground);
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::PlaceholderText, c.secondaryText);
    p.setColor(QPalette::Highlight, c.accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, c.accent);
    p.setColor(QPalette::ToolTipBase, c.controlBackground);
    p.setColor(QPalette::ToolTipText, c.text);
    p.setColor(QPalette::Mid, c.separator);
    // setColor without a group writes the active, inactive and disabled groups alike, so these
    // lines must come last or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, c.secondaryText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.secondaryText);
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.secondaryText);
    return p;
}

// The value of one hex digit in either case, or -1 for other characters: 'c' gives 99 - 97 + 10 =
// 12.
int hexDigit(QChar ch) {
    const char16_t u = ch.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

namespace {

struct AppliedLook {
    // False until applyColors has run once; before that, an equal effective accent does not prove
    // that the palette shows it.
    bool applied = false;
    bool dark = false;
    std::optional<QColor> accent;
};

AppliedLook& appliedLook() {
    static AppliedLook look;
    return look;
}

QColor effectiveAccent(const AppliedLook& look) {
    return look.accent.value_or((look.dark ? ThemeColors::darkColors() : ThemeColors::light()).accent);
}

// A fresh style with the colours repolishes every widget, so each takes the new look. The palette
// comes first, in every window at once (a window's own notice of it comes later, through its event
// queue): widgets with style sheets of their own derive theirs from it when repolished.
void applyColors() {
    AppliedLook& look = appliedLook();
    look.applied = true;
    ThemeColors colors = look.dark ? ThemeColors::darkColors() : ThemeColors::light();
    if (look.accent)
        colors.accent = *look.accent;
    QApplication::setPalette(paletteFor(colors));
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // sendEvent delivers before it returns and takes no ownership, so the event can live on
        // the stack and is handled before the style is replaced.
        QEvent change(QEvent::ApplicationPaletteChange);
        QCoreApplication::sendEvent(window, &change);
    }
    QApplication::setStyle(new AppStyle(colors));
}

// Renders the symbol in the application palette's text colour each time it is painted.
class PaletteIconEngine : public QIconEngine {
public:
    explicit PaletteIconEngine(QString symbol)
        : m_symbol(std::move(symbol)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // The colour from current() already carries the disabled state, so Normal is passed on to
        // keep the inner icon from being dimmed again.
        current(mode).paint(painter, rect, Qt::AlignCenter, QIcon::Normal, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return current(mode).pixmap(size, QIcon::Normal, state);
    }
    QIconEngine* clone() const override { return new PaletteIconEngine(m_symbol); }
    QString key() const override { return QStringLiteral("velmora.palette"); }

private:
    // Reads the palette on each call and stores no icon, so a repaint after a switch picks up the
    // new colour.
    QIcon current(QIcon::Mode mode) const {
        const QPalette palette = QApplication::palette();
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        return SymbolIcons::icon(m_symbol, palette.color(group, QPalette::ButtonText));
    }
    QString m_symbol;
};

} // namespace

void applyAppearance(QApplication&, Appearance appearance) {
    bool dark = appearance == Appearance::Dark;
    // A temporary style is asked because the application palette may already hold colours set by
    // an earlier call. Lightness runs from 0 to 255.
    if (appearance == Appearance::System)
        dark = AppStyle(ThemeColors::light()).standardPalette().color(QPalette::Window).lightness() < 128;
    appliedLook().dark = dark;
    applyColors();
}

void setAccentColor(QApplication&, std::optional<QColor> accent) {
    AppliedLook& look = appliedLook();
    const std::optional<QColor> previous = look.accent;
    // Taken before the accent is replaced, to compare what is seen. In the light look, going from
    // none to an explicit 0x007AFF restyles nothing, yet the choice is kept and replaces 0x0A84FF
    // after a later switch to dark.
    const QColor before = effectiveAccent(look);
    look.accent = accent;
    // Restyling repolishes every widget: skipped when the look in force already has this colour.
    if (previous == accent || (look.applied && effectiveAccent(look) == before))
        return;
    applyColors();
}

QIcon paletteIcon(const QString& symbol) {
    return QIcon(new PaletteIconEngine(symbol));
}

ThemeColors currentColors() {
    const QPalette p = QApplication::palette();
    // Window tells the two sets apart: 0xECECEC has lightness 236 and gives light, 0x1E1E1E has 30
    // and gives dark. The accent is read back separately because the user may have replaced the
    // set's own.
    ThemeColors c =
        p.color(QPalette::Window).lightness() < 128 ? ThemeColors::darkColors() : ThemeColors::light();
    c.accent = p.color(QPalette::Highlight);
    return c;
}

QColor namedColor(NamedColor color) {
    const bool dark = currentColors().dark;
    switch (color) {
    case NamedColor::Blue:
        return QColor(dark ? 0x0A84FF : 0x007AFF);
    case NamedColor::Indigo:
        return QColor(dark ? 0x5E5CE6 : 0x5856D6);
    case NamedColor::Green:
        return QColor(dark ? 0x30D158 : 0x34C759);
    case NamedColor::Orange:
        return QColor(dark ? 0xFF9F0A : 0xFF9500);
    case NamedColor::Purple:
        return QColor(dark ? 0xBF5AF2 : 0xAF52DE);
    case NamedColor::Gray:
        return QColor(dark ? 0x98989D : 0x8E8E93);
    case NamedColor::Red:
        return QColor(dark ? 0xFF453A : 0xFF3B30);
    case NamedColor::Yellow:
        return QColor(dark ? 0xFFD60A : 0xFFCC00);
    case NamedColor::Pink:
        return QColor(dark ? 0xFF375F : 0xFF2D55);
    case NamedColor::Mint:
        return QColor(dark ? 0x66D4CF : 0x00C7BE);
    case NamedColor::Teal:
        return QColor(dark ? 0x40C8E0 : 0x30B0C7);
    }
    return QColor(0x8E8E93);
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

std::optional<QColor> colorFromHex(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && !text.at(begin).isLetterOrNumber())
        ++begin;
    while (end > begin && !text.at(end - 1).isLetterOrNumber())
        --end;
    // The length is judged on this trimmed text, not on the digits read: "12G456" reads 0x12 and,
    // being six long, gives 0, 0, 18.
    const QString hex = text.mid(begin, end - begin);
    // The scanner reads hex digits from the start and stops at the first other character.
    quint64 value = 0;
    for (const QChar ch : hex) {
        const int digit = hexDigit(ch);
        if (digit < 0)
            break;
        value = (value << 4) | static_cast<quint64>(digit);
    }
    const auto byte = [&](int shift) { return static_cast<int>((value >> shift) & 0xFF); };
    switch (hex.size()) {
    case 8:
        // Alpha leads in the text but is QColor's last argument: "80FF0000" gives red at alpha
        // 128.
        return QColor(byte(16), byte(8), byte(0), byte(24));
    case 6:
        return QColor(byte(16), byte(8), byte(0));
    case 3:
        // Multiplying by 17 repeats the digit, as 0xF * 17 = 0xFF: "F80" gives 255, 136, 0.
        return QColor(static_cast<int>((value >> 8) & 0xF) * 17, static_cast<int>((value >> 4) & 0xF) * 17,
                      static_cast<int>(value & 0xF) * 17);
    default:
        return std::nullopt;
    }
}

} // namespace velmora::ui
