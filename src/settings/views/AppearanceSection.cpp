/*
 * Builds the controls for theme, accent colour and application icon, and keeps them in step with
 * the settings. A click writes to the settings, and refresh() then reads the values back and sets
 * every control from them, so the settings remain the one source of what is shown. Theme buttons
 * and icon tiles are matched to the settings' lists by position. That requires both lists to keep
 * their length and order for as long as the section lives.
 */
#include "settings/views/AppearanceSection.h"

#include "platform/NotificationCenter.h"
#include "settings/SimplifiedAppSettings.h"
#include "settings/views/AppIconManager.h"
#include "settings/views/SettingsWidgets.h"
#include "ui/AccessibleRole.h"
#include "ui/Theme.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {
// Titles are paired by index with availableThemes(), so this list needs a title for each theme, in
// the same order.
const QStringList kThemeTitles = {QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")};

// Returns a widget whose layout is a QVBoxLayout with the caption on top. The build methods cast
// widget->layout() back to that type, so it can't be swapped for another layout here alone.
QWidget* block(QWidget* parent, int spacing, const QString& caption) {
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(settingsui::captionLabel(caption, widget));
    return widget;
}
} // namespace

AppearanceSection::AppearanceSection(SimplifiedAppSettings& settings, NotificationCenter& notifications,
                                     IconImage iconImage, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_notifications(notifications) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(buildThemeBlock());
    layout->addWidget(buildAccentBlock());
    layout->addWidget(buildIconBlock(iconImage));
    // The braced list compiles only while the three signals have the same signature, because auto
    // must deduce a single pointer type.
    for (auto signal : {&SimplifiedAppSettings::themeChanged, &SimplifiedAppSettings::accentColorChanged,
                        &SimplifiedAppSettings::alternateAppIconChanged})
        connect(&m_settings, signal, this, &AppearanceSection::refresh);
    // Has to follow the three build calls: refresh() uses the accent button and the description
    // label, which are null until then.
    refresh();
}

QWidget* AppearanceSection::buildThemeBlock() {
    QWidget* widget = block(this, 8, QStringLiteral("Theme:"));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    const QStringList& values = SimplifiedAppSettings::availableThemes();
    for (int i = 0; i < values.size(); ++i) {
        // One segment of three, read out as a radio button; the chosen one is filled with the accent.
        auto* button = new ui::RolePushButton(QAccessible::RadioButton, widget);
        button->setText(kThemeTitles[i]);
        button->setCheckable(true);
        button->setProperty("segment", true);
        button->setAccessibleName(QStringLiteral("Theme ") + kThemeTitles[i]);
        // Qt toggles a checkable button before it emits clicked, and no button group makes the
        // segments exclusive. It is refresh() that unchecks the others.
        connect(button, &QPushButton::clicked, this, [this, value = values[i]] {
            m_settings.setTheme(value);
            refresh(); // a click on the chosen segment must not leave it unchecked
        });
        segments->addWidget(button);
        m_themeButtons.append(button);
    }
    segments->addStretch();
    static_cast<QVBoxLayout*>(widget->layout())->addLayout(segments);
    return widget;
}

QWidget* AppearanceSection::buildAccentBlock() {
    QWidget* widget = block(this, 8, QStringLiteral("Accent Color:"));
    m_accentButton = new settingsui::MenuFaceButton(widget);
    m_accentButton->setFixedWidth(150);
    // The button is the menu's parent because QPushButton::setMenu() does not take ownership.
    auto* menu = new QMenu(m_accentButton);
    // No refresh() is needed in the action: this button has no checked state to restore, and a
    // changed colour arrives through accentColorChanged.
    for (const QString& color : SimplifiedAppSettings::availableAccentColors())
        menu->addAction(settingsui::capitalized(color), this,
                        [this, color] { m_settings.setAccentColor(color); });
    m_accentButton->setMenu(menu);
    static_cast<QVBoxLayout*>(widget->layout())->addWidget(m_accentButton, 0, Qt::AlignLeft);
    return widget;
}

QWidget* AppearanceSection::buildIconBlock(const IconImage& iconImage) {
    QWidget* widget = block(this, 12, QStringLiteral("App Icon:"));
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    const auto& icons = SimplifiedAppSettings::availableAppIcons();
    for (int i = 0; i < icons.size(); ++i) {
        const ChoiceEntry& entry = icons[i];
        // One choice of several; its accessible action does what a click does.
        auto* tile = new ui::RoleToolButton(QAccessible::RadioButton, widget);
        // The preview serves as a drawing helper: grab() paints it into a pixmap without it being
        // shown, so it can go at the end of the iteration. Without an iconImage function it gets a
        // null image and draws the placeholder.
        AppIconPreview preview(iconImage ? iconImage(entry.identifier) : QImage(), 48);
        tile->setIcon(QIcon(preview.grab()));
        tile->setIconSize(QSize(48, 48));
        tile->setText(entry.name);
        tile->setToolTip(entry.description);
        tile->setAccessibleName(entry.name);
        tile->setAccessibleDescription(entry.description);
        tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tile->setCheckable(true);
        // The chosen tile is outlined and named in the accent colour; the others show no frame.
        tile->setStyleSheet(
            QStringLiteral("QToolButton { border: 2px solid transparent; border-radius: 10px; "
                           "padding: 2px; background: transparent; }"
                           "QToolButton:checked { border-color: palette(highlight); "
                           "color: palette(highlight); }"));
        // The setting is stored before the notification is posted, so a receiver that reads the
        // settings finds the new name. The post is made even when the chosen tile is clicked
        // again, and refresh() then checks that tile anew.
        connect(tile, &QToolButton::clicked, this, [this, name = entry.identifier] {
            m_settings.setAlternateAppIcon(name);
            m_notifications.post(QStringLiteral("AlternateAppIconChanged"), name);
            refresh();
        });
        // Four tiles to a row, filled from the left: the tile with i = 5 lands in row 1, column 1.
        grid->addWidget(tile, i / 4, i % 4, Qt::AlignHCenter);
        m_tiles.append(tile);
    }
    static_cast<QVBoxLayout*>(widget->layout())->addLayout(grid);
    m_iconDescription = settingsui::captionLabel(QString(), widget);
    m_iconDescription->setContentsMargins(0, 4, 0, 0);
    widget->layout()->addWidget(m_iconDescription);
    return widget;
}

// Copies the settings into the controls and writes nothing back. setChecked() does not emit
// clicked, so the handlers above are not triggered and the calls can't loop.
void AppearanceSection::refresh() {
    const QString theme = m_settings.theme();
    const QStringList& values = SimplifiedAppSettings::availableThemes();
    for (int i = 0; i < m_themeButtons.size(); ++i)
        m_themeButtons[i]->setChecked(values[i] == theme);
    m_accentButton->setText(settingsui::capitalized(m_settings.accentColor()));
    // A screen reader announces the menu by its value, not only its caption.
    m_accentButton->setAccessibleName(QStringLiteral("Accent Color: ") + m_accentButton->text());

    const QString icon = m_settings.alternateAppIcon();
    const auto& icons = SimplifiedAppSettings::availableAppIcons();
    // Stays empty when the stored icon matches no entry; then no tile is checked and the
    // description label is hidden.
    QString description;
    for (int i = 0; i < icons.size(); ++i) {
        const bool selected = icons[i].identifier == icon;
        m_tiles[i]->setChecked(selected);
        QFont font = m_tiles[i]->font();
        // The weight is set in both cases, since a tile that was chosen before must go back to
        // normal.
        font.setWeight(selected ? QFont::Medium : QFont::Normal);
        m_tiles[i]->setFont(font);
        if (selected)
            description = icons[i].description;
    }
    m_iconDescription->setText(description);
    m_iconDescription->setAccessibleName(description);
    // Hiding the empty label keeps it from taking up space below the grid.
    m_iconDescription->setVisible(!description.isEmpty());
}

// Returns null for a theme that is not in availableThemes(); otherwise the button at the same
// position as the theme.
QPushButton* AppearanceSection::themeButton(const QString& theme) const {
    const qsizetype i = SimplifiedAppSettings::availableThemes().indexOf(theme);
    return i < 0 ? nullptr : m_themeButtons[i];
}

// Looks the identifier up in the icon list and returns the tile at that index, or null when no
// entry has it.
QToolButton* AppearanceSection::iconTile(const QString& iconName) const {
    const auto& icons = SimplifiedAppSettings::availableAppIcons();
    for (int i = 0; i < icons.size(); ++i)
        if (icons[i].identifier == iconName)
            return m_tiles[i];
    return nullptr;
}

} // namespace velmora
