/*
 * Changes the application's icon by name and draws icon previews. A notification carrying a name
 * leads to a search through the compiled-in SVGs, the resource folder and a fallback; the image
 * found is written as a PNG to the installed icon path and then set as the window icon. A null
 * image means "not found" throughout, which is what moves the search on. The preview widget is
 * independent of this and paints whatever image it is given.
 */
#include "settings/views/AppIconManager.h"

#include "platform/AtomicFile.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "platform/views/SymbolIcons.h"
#include "settings/AppIconFiles.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

// Outside any namespace: the resource's initialiser is a global function.
static bool registerAppIconResources() {
    Q_INIT_RESOURCE(appicons);
    return true;
}

namespace velmora {

namespace {
// The icons compiled into the application (its asset catalog), drawn from their SVG at 512 pixels.
QImage builtIn(const QString& name) {
    // The static local runs the registration once, on the first call, and before the renderer
    // opens the resource path. Resources linked in from a static library are not found without it.
    static const bool registered = registerAppIconResources();
    Q_UNUSED(registered);
    QSvgRenderer renderer(QStringLiteral(":/appicons/") + name + QStringLiteral(".svg"));
    if (!renderer.isValid())
        return {};
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so parts the SVG does not cover would show garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}
} // namespace

QImage AppIconManager::builtInIcon(const QString& name) {
    return builtIn(name);
}

AppIconManager::AppIconManager(NotificationCenter& notifications, Locations locations, QObject* parent)
    : QObject(parent)
    , m_locations(std::move(locations)) {
    notifications.addObserver(QStringLiteral("AlternateAppIconChanged"), this, [this](const Notification& n) {
        // A notification whose object is not a string is ignored.
        if (n.object.typeId() == QMetaType::QString)
            setAppIcon(n.object.toString());
    });
}

// Tries the sources in a fixed order, so a compiled-in icon wins over a file of the same name. An
// unknown name normally still yields the fallback; the result is null only when neither AppIcon
// nor a window icon exists.
QImage AppIconManager::loadIcon(const QString& name) const {
    SystemLog::print(QStringLiteral("🔍 Looking for icon: ") + name);
    QImage image = builtIn(name);
    if (!image.isNull()) {
        SystemLog::print(QStringLiteral("✅ Found icon '") + name + QStringLiteral("' in asset catalog"));
        return image;
    }
    SystemLog::print(QStringLiteral("❌ Icon '") + name + QStringLiteral("' not found in asset catalog"));
    if (const auto file = findIconFile(m_locations.resourceFolder, name)) {
        // A file that exists but cannot be loaded does not end the search; the .icns file is tried
        // next.
        if (image.load(*file)) {
            SystemLog::print(QStringLiteral("✅ Found icon at path: ") + *file);
            return image;
        }
        SystemLog::print(QStringLiteral("❌ Could not load icon from path: ") + *file);
    }
    const QString icns = m_locations.resourceFolder + QLatin1Char('/') + name + QStringLiteral(".icns");
    // With an empty resource folder the path would be "/name.icns" in the file system root, so
    // that case is ruled out first.
    if (!m_locations.resourceFolder.isEmpty() && QFileInfo::exists(icns) && image.load(icns)) {
        SystemLog::print(QStringLiteral("✅ Found .icns file: ") + icns);
        return image;
    }
    SystemLog::print(QStringLiteral("⚠️ Using fallback icon"));
    image = builtIn(QStringLiteral("AppIcon"));
    if (!image.isNull())
        return image;
    const QIcon current = QGuiApplication::windowIcon();
    // QIcon does not scale up, so the result can be smaller than 512 pixels.
    return current.isNull() ? QImage() : current.pixmap(512, 512).toImage();
}

void AppIconManager::setAppIcon(const QString& name) {
    SystemLog::print(QStringLiteral("🎨 AppIconManager: Attempting to set icon to: ") + name);
    const QImage image = loadIcon(name);
    if (image.isNull()) {
        SystemLog::print(QStringLiteral("❌ Failed to load icon image for: ") + name);
        return;
    }
    SystemLog::print(QStringLiteral("✅ Successfully loaded icon image for: %1, size: (%2, %3)")
                         .arg(name)
                         .arg(image.width())
                         .arg(image.height()));
    // The PNG is built in memory because the atomic write takes the whole content at once.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The file comes before the window icon: if the write fails, the running window keeps its old
    // icon and the two do not drift apart.
    const auto written = writeFileAtomically(m_locations.installedIconPath, png);
    if (!written) {
        SystemLog::print(QStringLiteral("❌ Failed to set app icon: ") + written.error());
        return;
    }
    SystemLog::print(QStringLiteral("🔄 Successfully updated app icon to: ") + name);
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
    SystemLog::print(QStringLiteral("🔄 Needs dock refresh??"));
}

AppIconPreview::AppIconPreview(QImage image, int size, QWidget* parent)
    : QWidget(parent)
    , m_image(std::move(image))
    , m_size(size) {
    setFixedSize(size, size);
}

void AppIconPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres. At size 64 the tile runs
    // from 0.5 to 63.5, so the stroke fills pixels 0 and 63 and stays inside the widget.
    const QRectF tile(0.5, 0.5, m_size - 1.0, m_size - 1.0);
    const qreal radius = cornerRadius(m_size);
    QPainterPath path;
    path.addRoundedRect(tile, radius, radius);
    if (m_image.isNull()) {
        QColor grey(Qt::gray);
        grey.setAlphaF(0.3);
        painter.fillPath(path, grey);
        const int symbol = qRound(placeholderSymbolSize(m_size));
        // Equal margins on both sides: a symbol of 24 in a size of 64 starts at 20.
        const QRect centre((m_size - symbol) / 2, (m_size - symbol) / 2, symbol, symbol);
        SymbolIcons::icon(QStringLiteral("app.fill"), Qt::gray).paint(&painter, centre);
        return;
    }
    painter.setClipPath(path);
    painter.drawImage(tile, m_image.scaled(m_size, m_size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The clip follows the same path as the outline and would cut away the outer half of the
    // stroke.
    painter.setClipping(false);
    // Taken from the palette, so the faint outline follows a light or dark theme.
    QColor stroke = palette().color(QPalette::WindowText);
    stroke.setAlphaF(0.1);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(path);
}

} // namespace velmora
