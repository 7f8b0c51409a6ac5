#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>

namespace velmora {

class NotificationCenter;

// Switches the application icon when "AlternateAppIconChanged" is posted with an icon name: the
// image becomes the icon of the running application's windows and is installed as the icon file
// the desktop entry names, which carries the choice over to later starts.
class AppIconManager : public QObject {
    Q_OBJECT
public:
    struct Locations {
        QString resourceFolder;    // holds Assets.xcassets/<name>.appiconset/ and <name>.icns
        QString installedIconPath; // e.g. ~/.local/share/icons/hicolor/512x512/apps/velmora.png
    };

    AppIconManager(NotificationCenter& notifications, Locations locations, QObject* parent = nullptr);

    void setAppIcon(const QString& name);
    // Tries the built-in images, the icon set's files, the .icns file, then the fallback.
    QImage loadIcon(const QString& name) const;
    // The image compiled into the application under the icon's name, or none.
    static QImage builtInIcon(const QString& name);

private:
    Locations m_locations;
};

// One icon drawn in a rounded tile (corner radius 0.2 x size), or a grey placeholder.
class AppIconPreview : public QWidget {
    Q_OBJECT
public:
    AppIconPreview(QImage image, int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }
    static qreal cornerRadius(int size) { return 0.2 * size; }
    static qreal placeholderSymbolSize(int size) { return 0.4 * size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    int m_size;
};

} // namespace velmora
