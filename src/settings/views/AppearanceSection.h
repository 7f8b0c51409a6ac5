#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace velmora {

class NotificationCenter;
class SimplifiedAppSettings;

// The theme, the accent colour and the application icon. Choosing an icon also posts
// "AlternateAppIconChanged" with its name, so the icon changes at once.
class AppearanceSection : public QWidget {
    Q_OBJECT
public:
    using IconImage = std::function<QImage(const QString& iconName)>;

    AppearanceSection(SimplifiedAppSettings& settings, NotificationCenter& notifications, IconImage iconImage,
                      QWidget* parent = nullptr);

    QPushButton* themeButton(const QString& theme) const;
    QPushButton* accentButton() const { return m_accentButton; }
    QToolButton* iconTile(const QString& iconName) const;
    QLabel* iconDescription() const { return m_iconDescription; }

private:
    QWidget* buildThemeBlock();
    QWidget* buildAccentBlock();
    QWidget* buildIconBlock(const IconImage& iconImage);
    void refresh();

    SimplifiedAppSettings& m_settings;
    NotificationCenter& m_notifications;
    QList<QPushButton*> m_themeButtons;
    QPushButton* m_accentButton = nullptr;
    QList<QToolButton*> m_tiles;
    QLabel* m_iconDescription = nullptr;
};

} // namespace velmora
