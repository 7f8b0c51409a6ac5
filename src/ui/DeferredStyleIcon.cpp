/*
 * Wraps a style's standard icon in an icon engine that holds just the request: style, pixmap kind
 * and layout direction. The first call that needs the real icon resolves it through icon(), and
 * the drawing, measuring and naming calls then forward to that stored result.
 */
#include "ui/DeferredStyleIcon.h"

#include <QIconEngine>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

#include <memory>

namespace velmora::ui {

namespace {

class DeferredStyleIconEngine : public QIconEngine {
public:
    DeferredStyleIconEngine(const QStyle& style, QStyle::StandardPixmap which, Qt::LayoutDirection direction)
        : m_style(&style)
        , m_styleName(style.name())
        , m_which(which)
        , m_direction(direction) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // A null check or a name query also resolves the icon, since the answer depends on what the
    // style returns.
    bool isNull() override { return icon().isNull(); }
    QString iconName() override { return icon().name(); }
    QString key() const override { return QStringLiteral("velmora.deferredStyleIcon"); }
    // A copy carries the resolved icon if there is one; otherwise each copy resolves by itself
    // later.
    QIconEngine* clone() const override { return new DeferredStyleIconEngine(*this); }

private:
    DeferredStyleIconEngine(const DeferredStyleIconEngine&) = default;

    const QIcon& icon() {
        if (!m_resolved) {
            // Set before the lookup, so a lookup that yields nothing is not repeated and the icon
            // stays null.
            m_resolved = true;
            QStyleOption option;
            option.direction = m_direction;
            if (m_style) {
                // The temporary style in the other branch lives until that branch ends; the icon
                // it returned is kept. An unknown style name creates no style and leaves the icon
                // null.
                m_icon = m_style->standardIcon(m_which, &option);
            } else if (const std::unique_ptr<QStyle> style(QStyleFactory::create(m_styleName)); style) {
                m_icon = style->standardIcon(m_which, &option);
            }
        }
        return m_icon;
    }

    // Becomes null when the style is destroyed, which is why the name is copied at construction.
    QPointer<const QStyle> m_style;
    QString m_styleName;
    QStyle::StandardPixmap m_which;
    Qt::LayoutDirection m_direction;
    bool m_resolved = false;
    QIcon m_icon;
};

} // namespace

QIcon deferredStandardIcon(const QStyle& style, QStyle::StandardPixmap which, Qt::LayoutDirection direction) {
    return QIcon(new DeferredStyleIconEngine(style, which, direction));
}

} // namespace velmora::ui
