#pragma once

#include "settings/HexColor.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace velmora {

class AppSettings;

// The platform colour of one of the eleven accent names; any other name is blue.
QColor accentColor(const QString& name);
QColor toColor(const Rgba& rgba);
// A colour written in hexadecimal ("#007AFF", "abc", "#80FF0000"), or none.
std::optional<QColor> colorFromHexString(const QString& text);

// Applies the application settings' accent colour (to a window's views and to the application's
// look, so its sheets follow) and animation switch, and
// compact mode (small controls and caption-sized text) to its columns; follows later changes.
class UISettingsModifier : public QObject {
    Q_OBJECT
public:
    UISettingsModifier(AppSettings& settings, QWidget* content);
    void apply();

private:
    AppSettings& m_settings;
    QPointer<QWidget> m_content;
};

class CompactModeModifier : public QObject {
    Q_OBJECT
public:
    CompactModeModifier(AppSettings& settings, QWidget* content);
    void apply();

private:
    AppSettings& m_settings;
    QPointer<QWidget> m_content;
    QFont m_originalFont;
};

} // namespace velmora
