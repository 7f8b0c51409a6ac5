/*
 * Turns the stored accent, animation and compact-mode settings into Qt palettes, effect switches
 * and fonts. Each modifier is a child of the widget it changes, applies the settings once on
 * construction and again on its change signals. The settings object is held by reference and must
 * outlive the modifiers. Accent and animation changes reach the whole application, while the
 * compact font stays with the one widget.
 */
#include "settings/views/AppearanceModifiers.h"

#include "settings/AppSettings.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QHash>

namespace velmora {

QColor accentColor(const QString& name) {
    static const QHash<QString, QColor> colours = {
        {QStringLiteral("blue"), QColor(0x00, 0x7A, 0xFF)},
        {QStringLiteral("purple"), QColor(0xAF, 0x52, 0xDE)},
        {QStringLiteral("pink"), QColor(0xFF, 0x2D, 0x55)},
        {QStringLiteral("red"), QColor(0xFF, 0x3B, 0x30)},
        {QStringLiteral("orange"), QColor(0xFF, 0x95, 0x00)},
        {QStringLiteral("yellow"), QColor(0xFF, 0xCC, 0x00)},
        {QStringLiteral("green"), QColor(0x34, 0xC7, 0x59)},
        {QStringLiteral("mint"), QColor(0x00, 0xC7, 0xBE)},
        {QStringLiteral("teal"), QColor(0x30, 0xB0, 0xC7)},
        {QStringLiteral("cyan"), QColor(0x32, 0xAD, 0xE6)},
        {QStringLiteral("indigo"), QColor(0x58, 0x56, 0xD6)},
    };
    // An unknown or empty name gets the blue entry, so callers need no check of their own.
    return colours.value(name, colours.value(QStringLiteral("blue")));
}

QColor toColor(const Rgba& rgba) {
    return QColor(rgba.red, rgba.green, rgba.blue, rgba.alpha);
}

std::optional<QColor> colorFromHexString(const QString& text) {
    const auto rgba = colorFromHex(text);
    return rgba ? std::optional(toColor(*rgba)) : std::nullopt;
}

UISettingsModifier::UISettingsModifier(AppSettings& settings, QWidget* content)
    : QObject(content)
    , m_settings(settings)
    , m_content(content) {
    connect(&settings, &AppSettings::accentColorChanged, this, &UISettingsModifier::apply);
    connect(&settings, &AppSettings::animationsEnabledChanged, this, &UISettingsModifier::apply);
    apply();
}

void UISettingsModifier::apply() {
    if (!m_content)
        return;
    const QColor accent = accentColor(m_settings.accentColor());
    // The window's sheets and the style's own drawing (outlines, focus rings, default buttons) take
    // the accent from the application's look. First: restyling the application puts back the
    // palettes widgets had before it.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        ui::setAccentColor(*app, accent);
    // Starts from the widget's current palette so that roles other than Highlight keep their
    // colours.
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::Highlight, accent);
    m_content->setPalette(palette);
    const bool animate = m_settings.animationsEnabled();
    // These switches are static in QApplication, so they act on menus, combo boxes and tooltips of
    // every window, not just on m_content.
    for (Qt::UIEffect effect : {Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo,
                                Qt::UI_AnimateTooltip, Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox})
        QApplication::setEffectEnabled(effect, animate);
}

// Remembers the widget's font before the first change; leaving compact mode restores exactly this
// one.
CompactModeModifier::CompactModeModifier(AppSettings& settings, QWidget* content)
    : QObject(content)
    , m_settings(settings)
    , m_content(content)
    , m_originalFont(content->font()) {
    connect(&settings, &AppSettings::compactModeChanged, this, &CompactModeModifier::apply);
    apply();
}

void CompactModeModifier::apply() {
    if (!m_content)
        return;
    const bool compact = m_settings.compactMode();
    m_content->setAttribute(Qt::WA_MacSmallSize, compact);
    if (compact) {
        // Scales from the remembered font, not the current one, so repeated calls don't shrink the
        // text further: 13 pt gives 11.05 pt each time.
        QFont caption = m_originalFont;
        caption.setPointSizeF(m_originalFont.pointSizeF() * 0.85);
        m_content->setFont(caption);
    } else {
        m_content->setFont(m_originalFont);
    }
}

} // namespace velmora
