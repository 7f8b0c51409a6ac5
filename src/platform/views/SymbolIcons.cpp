#include "platform/views/SymbolIcons.h"

#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>

#include <memory>

// Resources in a static library are only linked in when something refers to their initialiser.
static void initSymbolResources() {
    Q_INIT_RESOURCE(symbols);
}

namespace velmora {

namespace {

const QString kPrefix = QStringLiteral(":/symbols/");
const QString kFallback = QStringLiteral(":/symbols/fallback/missing.svg");
// The colour breeze draws its monochrome shapes in (its "ColorScheme-Text").
constexpr char kThemeTextColour[] = "#232629";

QString resourceOf(const QString& name) {
    return kPrefix + name + QStringLiteral(".svg");
}

QByteArray readResource(const QString& path) {
    initSymbolResources();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Draws one SVG at any size, so icons stay sharp on every screen scale without an icon-engine
// plugin being installed. The SVG is parsed once, on the first paint: a list paints the same icon
// on many rows.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(QByteArray svg)
        : m_svg(std::move(svg)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QMutexLocker lock(&m_mutex); // a copy of the icon may be painted on another thread
        if (!m_renderer)
            m_renderer = std::make_unique<QSvgRenderer>(m_svg);
        QSvgRenderer& renderer = *m_renderer;
        QSizeF size = renderer.defaultSize();
        size.scale(rect.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(QRectF(rect).center());
        painter->save();
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        renderer.render(painter, target);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(), size), mode, state);
        painter.end();
        return QPixmap::fromImage(image);
    }

    QIconEngine* clone() const override { return new SvgIconEngine(m_svg); }
    QString key() const override { return QStringLiteral("VelmoraSvg"); }

private:
    QByteArray m_svg;
    QMutex m_mutex;
    std::unique_ptr<QSvgRenderer> m_renderer;
};

} // namespace

bool SymbolIcons::contains(const QString& name) {
    initSymbolResources();
    return !name.isEmpty() && QFile::exists(resourceOf(name));
}

QStringList SymbolIcons::names() {
    initSymbolResources();
    QStringList result;
    const auto files = QDir(kPrefix).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    for (const QString& file : files)
        result.append(file.chopped(4));
    result.sort();
    return result;
}

QByteArray SymbolIcons::svg(const QString& name) {
    if (contains(name))
        return readResource(resourceOf(name));
    static QMutex mutex;
    static QSet<QString> reported;
    {
        QMutexLocker lock(&mutex);
        if (!reported.contains(name)) {
            reported.insert(name);
            SystemLog::log(QStringLiteral("No icon for the symbol \"") + name +
                           QStringLiteral("\"; showing a fallback"));
        }
    }
    return readResource(kFallback);
}

QIcon SymbolIcons::icon(const QString& name) {
    return QIcon(new SvgIconEngine(svg(name)));
}

QIcon SymbolIcons::icon(const QString& name, const QColor& tint) {
    QByteArray text = svg(name);
    text.replace(kThemeTextColour, tint.name(QColor::HexRgb).toLatin1());
    return QIcon(new SvgIconEngine(std::move(text)));
}

} // namespace velmora
