#include "platform/views/SymbolIcons.h"

#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>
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

// One SVG's drawing, shared by every icon made from the same text (the rows of a list, copies of an
// icon, a symbol in the same colour on several screens): the SVG is parsed once, on the first paint,
// and each size it is drawn at is kept as an image, so a list painting the same icon on many rows, or
// painting it again on every scroll, draws an image instead of the vector shapes.
class SvgDrawing {
public:
    explicit SvgDrawing(QByteArray svg)
        : m_svg(std::move(svg)) {}

    const QByteArray& svg() const { return m_svg; }

    // Draws the SVG, scaled to fit and centred in `rect`.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode) {
        QMutexLocker lock(&m_mutex); // a copy of the icon may be painted on another thread
        const QTransform device = painter->deviceTransform();
        // The kept image stands in for the shapes only where it lands on whole device pixels at its
        // own size; a scaled, rotated or half-pixel painter gets the shapes drawn for it.
        // A composition other than drawing over also changes the pixels around the shapes.
        if (device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx()) &&
            device.dy() == std::floor(device.dy()) &&
            painter->compositionMode() == QPainter::CompositionMode_SourceOver) {
            painter->drawImage(rect.topLeft(), imageLocked(rect.size(), mode));
            return;
        }
        renderLocked(painter, rect, mode);
    }

    QImage image(const QSize& size, QIcon::Mode mode) {
        QMutexLocker lock(&m_mutex);
        return imageLocked(size, mode);
    }

private:
    void renderLocked(QPainter* painter, const QRect& rect, QIcon::Mode mode) {
        if (!m_renderer)
            m_renderer = std::make_unique<QSvgRenderer>(m_svg);
        QSizeF size = m_renderer->defaultSize();
        size.scale(rect.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(QRectF(rect).center());
        painter->save();
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        m_renderer->render(painter, target);
        painter->restore();
    }

    QImage imageLocked(const QSize& size, QIcon::Mode mode) {
        const bool disabled = mode == QIcon::Disabled;
        for (const Kept& kept : m_images)
            if (kept.image.size() == size && kept.disabled == disabled)
                return kept.image;
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderLocked(&painter, QRect(QPoint(), size), mode);
        painter.end();
        // A few sizes per drawing: an icon is drawn at one or two sizes, and one drawn at every size
        // (an icon following a window's size) keeps only its latest ones.
        if (m_images.size() == kKeptImages)
            m_images.removeFirst();
        m_images.append({image, disabled});
        return image;
    }

    struct Kept {
        QImage image;
        bool disabled = false;
    };
    static constexpr qsizetype kKeptImages = 4;

    const QByteArray m_svg;
    QMutex m_mutex;
    std::unique_ptr<QSvgRenderer> m_renderer;
    QList<Kept> m_images;
};

// The drawing for an SVG text: the one an existing icon already uses, or a new one. The latest
// drawings asked for stay after their last icon has gone: a screen built again (a tab opened once
// more) would otherwise parse and draw its symbols anew.
std::shared_ptr<SvgDrawing> drawingFor(QByteArray svg) {
    static QMutex mutex;
    static QHash<QByteArray, std::weak_ptr<SvgDrawing>> drawings;
    static QList<std::shared_ptr<SvgDrawing>> latest; // newest last
    constexpr qsizetype kLatestKept = 64;
    const QMutexLocker lock(&mutex);
    std::weak_ptr<SvgDrawing>& slot = drawings[svg];
    std::shared_ptr<SvgDrawing> drawing = slot.lock();
    if (!drawing) {
        drawing = std::make_shared<SvgDrawing>(std::move(svg));
        slot = drawing;
    }
    if (latest.isEmpty() || latest.constLast() != drawing) {
        latest.removeOne(drawing);
        if (latest.size() == kLatestKept)
            latest.removeFirst();
        latest.append(drawing);
    }
    return drawing;
}

// Draws one SVG at any size, so icons stay sharp on every screen scale without an icon-engine
// plugin being installed.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(std::shared_ptr<SvgDrawing> drawing)
        : m_drawing(std::move(drawing)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        m_drawing->paint(painter, rect, mode);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return QPixmap::fromImage(m_drawing->image(size, mode));
    }

    QIconEngine* clone() const override { return new SvgIconEngine(m_drawing); }
    QString key() const override { return QStringLiteral("VelmoraSvg"); }

private:
    std::shared_ptr<SvgDrawing> m_drawing;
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
    return QIcon(new SvgIconEngine(drawingFor(svg(name))));
}

QIcon SymbolIcons::icon(const QString& name, const QColor& tint) {
    QByteArray text = svg(name);
    text.replace(kThemeTextColour, tint.name(QColor::HexRgb).toLatin1());
    return QIcon(new SvgIconEngine(drawingFor(std::move(text))));
}

} // namespace velmora
