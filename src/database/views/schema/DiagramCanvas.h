#pragma once

#include "database/views/schema/DiagramLayout.h"

#include <QPixmap>
#include <QTimer>
#include <QUuid>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

namespace velmora::database::views {

// The drawing of the schema diagram: every line, then every node, painted by this one widget.
// Node centres glide to a new layout; a click selects a node, a press and hold of half a second
// asks for its details. By keyboard the arrow keys move the selection and Return asks for details.
class DiagramCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DiagramCanvas(QWidget* parent = nullptr);

    // Tables shared with their owner (a screen's reading): the canvas keeps them alive, never copies.
    using SharedTables = std::shared_ptr<const std::vector<DatabaseTable>>;
    void setTables(std::vector<DatabaseTable> tables);
    void setTables(SharedTables tables); // null: none
    const std::vector<DatabaseTable>& tables() const { return *m_tables; }
    void setSelectedId(const QUuid& id);
    const QUuid& selectedId() const { return m_selectedId; }

    // The stored centres (the end of a running glide).
    const TablePositions& positions() const { return m_positions; }
    void setPositions(TablePositions positions, bool animated);
    // Where a table's node is drawn now, in unscaled canvas coordinates.
    QPointF drawnCentre(const QString& name) const;

    // The zoom asked for; the drawing eases to it over `milliseconds`.
    double zoom() const { return m_targetZoom; }
    void setZoom(double zoom, int milliseconds = 0);
    // The smallest size the canvas takes (before zoom), the viewport's when larger.
    void setViewportSize(const QSize& size);

    // The table whose node lies under a point of the widget (the topmost), or null.
    const DatabaseTable* tableAt(const QPoint& point) const;
    // The widget point of a node's centre, as drawn now.
    QPoint widgetPoint(const QString& name) const;

signals:
    void tableClicked(const DatabaseTable& table);
    void tableHeld(const DatabaseTable& table);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateSize();
    void paintLines(QPainter& painter, const QRectF& area) const;
    void paintNode(QPainter& painter, const DatabaseTable& table) const;
    void paintNodeHeader(QPainter& painter, const DatabaseTable& table, const QRectF& box) const;
    void paintNodeRows(QPainter& painter, const DatabaseTable& table, const QRectF& box) const;
    void moveSelection(int step);
    const DatabaseTable* tableById(const QUuid& id) const;

    SharedTables m_tables = std::make_shared<const std::vector<DatabaseTable>>(); // never null
    QUuid m_selectedId;
    TablePositions m_positions;
    TablePositions m_from;
    double m_progress = 1.0;
    QVariantAnimation m_glide{this};
    double m_zoom = 1.0; // as drawn now
    double m_targetZoom = 1.0;
    QVariantAnimation m_zoomAnimation{this};
    QSize m_viewport;
    mutable QPixmap m_clock;
    struct Fonts {
        QFont header, key, other, type;
    } m_fonts;

    QTimer m_hold;
    QUuid m_pressedId;
    QPoint m_pressPoint;
    bool m_holdFired = false;
};

} // namespace velmora::database::views
