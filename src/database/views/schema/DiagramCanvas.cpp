/*
 * Draws database tables as boxes joined by relationship lines, and turns mouse and keyboard input
 * into click and hold signals. Positions are canvas points that m_zoom scales to widget pixels;
 * painting and hit testing both take a table's place from drawnCentre, so they agree during a
 * glide. The widget's size follows the positions, the zoom and the viewport. Clicks and arrow keys
 * only emit signals; the selection itself changes through setSelectedId.
 */
#include "database/views/schema/DiagramCanvas.h"

#include "platform/views/SymbolIcons.h"
#include "ui/Theme.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velmora::database::views {

namespace {

// Pixel sizes, so that a node's seven column rows and its "more" row fit its 120 points.
QFont monoFont(int pixels, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QRectF nodeRect(QPointF centre) {
    return {centre.x() - diagram::nodeSize.width() / 2, centre.y() - diagram::nodeSize.height() / 2,
            diagram::nodeSize.width(), diagram::nodeSize.height()};
}

} // namespace

DiagramCanvas::DiagramCanvas(QWidget* parent)
    : QWidget(parent) {
    m_fonts = {monoFont(13, QFont::DemiBold), monoFont(10, QFont::Medium), monoFont(10, QFont::Normal),
               monoFont(9, QFont::Normal)};
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Schema diagram"));
    setAccessibleDescription(QStringLiteral("Arrow keys select a table, Return shows its columns"));
    m_glide.setDuration(500);
    m_glide.setStartValue(0.0);
    m_glide.setEndValue(1.0);
    m_glide.setEasingCurve(QEasingCurve::InOutQuad);
    // Runs from 0 to 1, and drawnCentre turns this progress into places, so one animation moves
    // all tables together.
    connect(&m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    m_zoomAnimation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_zoomAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_zoom = value.toDouble();
        // The size depends on the zoom, so it is recomputed on each step of the animation, not
        // just at its end.
        updateSize();
        update();
    });
    m_hold.setSingleShot(true);
    m_hold.setInterval(500);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        // The table is looked up again by id when the timer fires, so no pointer into the table
        // list is kept during the press.
        m_holdFired = true;
        if (const DatabaseTable* table = tableById(m_pressedId))
            emit tableHeld(*table);
    });
    updateSize();
}

void DiagramCanvas::setTables(std::vector<DatabaseTable> tables) {
    setTables(std::make_shared<const std::vector<DatabaseTable>>(std::move(tables)));
}

void DiagramCanvas::setTables(SharedTables tables) {
    // A null list becomes an empty one, so m_tables can be read without a null check after this
    // call. Positions are left as they were, and the size with them.
    m_tables = tables ? std::move(tables) : std::make_shared<const std::vector<DatabaseTable>>();
    // A press begun on the old list must not end as a click or a hold on the new one.
    m_pressedId = {};
    m_hold.stop();
    update();
}

void DiagramCanvas::setSelectedId(const QUuid& id) {
    if (m_selectedId == id)
        return;
    m_selectedId = id;
    update();
}

void DiagramCanvas::setPositions(TablePositions positions, bool animated) {
    TablePositions from;
    // Collected before m_from and m_positions are replaced, so a glide interrupted halfway goes on
    // from where the tables are drawn now. Only tables in the current list are recorded; others
    // would start from unplacedCentre.
    for (const DatabaseTable& table : tables())
        from.insert(table.name, drawnCentre(table.name));
    m_from = std::move(from);
    m_positions = std::move(positions);
    m_glide.stop();
    // At 1 drawnCentre ignores m_from, which places the tables at once.
    m_progress = animated ? 0.0 : 1.0;
    if (animated)
        m_glide.start();
    updateSize();
    update();
}

// Interpolates along a straight line: from x 100 to x 300 at progress 0.25 gives 150. A table
// without a position is drawn at unplacedCentre.
QPointF DiagramCanvas::drawnCentre(const QString& name) const {
    const QPointF target = m_positions.value(name, diagram::unplacedCentre);
    if (m_progress >= 1.0)
        return target;
    const QPointF start = m_from.value(name, diagram::unplacedCentre);
    return start + (target - start) * m_progress;
}

// The zoom must be above zero, since hit testing and painting divide by it. m_targetZoom takes the
// new value at once, while m_zoom may still be on its way there.
void DiagramCanvas::setZoom(double zoom, int milliseconds) {
    m_targetZoom = zoom;
    m_zoomAnimation.stop();
    if (milliseconds <= 0) {
        m_zoom = zoom;
        updateSize();
        update();
        return;
    }
    m_zoomAnimation.setDuration(milliseconds);
    // Starts from the zoom now on screen, so a new request during a running animation causes no
    // jump.
    m_zoomAnimation.setStartValue(m_zoom);
    m_zoomAnimation.setEndValue(zoom);
    m_zoomAnimation.start();
}

void DiagramCanvas::setViewportSize(const QSize& size) {
    m_viewport = size;
    updateSize();
}

// Uses the final positions, not the gliding ones. Content 801 wide at zoom 0.5 needs 401 pixels,
// but a viewport 600 wide keeps the canvas at 600, so it always fills the view.
void DiagramCanvas::updateSize() {
    const QSizeF content = diagram::contentSize(m_positions);
    setFixedSize(std::max(m_viewport.width(), int(std::ceil(content.width() * m_zoom))),
                 std::max(m_viewport.height(), int(std::ceil(content.height() * m_zoom))));
}

const DatabaseTable* DiagramCanvas::tableById(const QUuid& id) const {
    for (const DatabaseTable& table : tables())
        if (table.id == id)
            return &table;
    return nullptr;
}

// Searches from the last table backwards because later tables are painted on top. At zoom 2 the
// widget point (300, 200) is tested as (150, 100) on the canvas.
const DatabaseTable* DiagramCanvas::tableAt(const QPoint& point) const {
    const QPointF canvasPoint = QPointF(point) / m_zoom;
    for (auto it = tables().rbegin(); it != tables().rend(); ++it)
        if (nodeRect(drawnCentre(it->name)).contains(canvasPoint))
            return &*it;
    return nullptr;
}

QPoint DiagramCanvas::widgetPoint(const QString& name) const {
    return (drawnCentre(name) * m_zoom).toPoint();
}

void DiagramCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), ui::currentColors().controlBackground);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(m_zoom, m_zoom);
    // Only what the exposed area shows is drawn (a margin covers the arrow heads and shadows).
    const QRectF exposed = QRectF(event->rect()).adjusted(-12, -12, 12, 12);
    // The painter is scaled, so the exposed area is converted to canvas points as well. The
    // 12-pixel margin becomes 24 points at zoom 0.5.
    const QRectF area(exposed.topLeft() / m_zoom, exposed.size() / m_zoom);
    // Lines go first so that the nodes are painted over them.
    paintLines(painter, area);
    // Top to bottom, a node hidden under later nodes is not drawn (the first frame of a glide
    // stacks every node on one point).
    std::vector<const DatabaseTable*> visible;
    QRegion covered;
    for (auto it = tables().rbegin(); it != tables().rend(); ++it) {
        const QRectF box = nodeRect(drawnCentre(it->name));
        if (!box.intersects(area))
            continue;
        const QRect outer = box.toAlignedRect();
        if ((QRegion(outer) - covered).isEmpty())
            continue;
        visible.push_back(&*it);
        covered += box.toRect();
    }
    // The list was gathered from top to bottom; walking it backwards paints the lowest node first
    // and keeps the stacking that tableAt assumes.
    for (auto it = visible.rbegin(); it != visible.rend(); ++it)
        paintNode(painter, **it);
}

void DiagramCanvas::paintLines(QPainter& painter, const QRectF& area) const {
    painter.setPen(QPen(ui::namedColor(ui::NamedColor::Blue), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    for (const DiagramRelationship& line : diagram::relationships(tables())) {
        // A line needs both ends placed; otherwise it would run to the shared unplacedCentre.
        if (!m_positions.contains(line.fromTable->name) || !m_positions.contains(line.toTable->name))
            continue;
        const QPointF from = drawnCentre(line.fromTable->name);
        const QPointF to = drawnCentre(line.toTable->name);
        // A level or upright line spans a rectangle of no height or width, which never intersects
        // anything, so it is widened by one point on each side.
        if (!QRectF(from, to).normalized().adjusted(-1, -1, 1, 1).intersects(area))
            continue;
        const auto start = diagram::edgePoint(from, to);
        const auto end = diagram::edgePoint(to, from);
        if (!start || !end)
            continue; // a table that points to itself: no direction to draw
        painter.drawLine(*start, *end);
        // The angle points from the source to the target, and the two arms meet at the target's
        // edge, not its centre, where the node would hide them.
        const auto arms = diagram::arrowArms(*end, std::atan2(to.y() - from.y(), to.x() - from.x()));
        painter.drawPolyline(QPolygonF{arms.first, *end, arms.second});
    }
}

namespace {

constexpr double kHeaderHeight = 22;
constexpr double kRowHeight = 12;

} // namespace

void DiagramCanvas::paintNode(QPainter& painter, const DatabaseTable& table) const {
    const ui::ThemeColors colors = ui::currentColors();
    const QRectF box = nodeRect(drawnCentre(table.name));
    const bool selected = table.id == m_selectedId;
    painter.save();
    // Shadow, then the body.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, selected ? 60 : 35));
    painter.drawRoundedRect(box.translated(0, 1).adjusted(-1, -1, 1, 1), 9, 9);
    painter.setBrush(colors.window);
    painter.drawRoundedRect(box, 8, 8);
    paintNodeHeader(painter, table, box);
    // Replaces the narrower clip left by the header, so that the rows can be seen yet stay inside
    // the node.
    painter.setClipRect(box);
    paintNodeRows(painter, table, box);
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(selected ? QPen(ui::namedColor(ui::NamedColor::Orange), 2)
                            : QPen(ui::withOpacity(ui::namedColor(ui::NamedColor::Gray), 0.3), 1));
    // Drawn last and unclipped: the selected border is 2 wide and centred on the edge, so a clip
    // to the box would cut off its outer half.
    painter.drawRoundedRect(box, 8, 8);
    painter.restore();
}

// Relies on the caller having set no pen, or the band would get an outline. It leaves its clip
// set, which paintNode then replaces.
void DiagramCanvas::paintNodeHeader(QPainter& painter, const DatabaseTable& table, const QRectF& box) const {
    const ui::ThemeColors colors = ui::currentColors();
    // The header band: the node's rounded shape cut at the band's bottom (a rectangle clip is cheap).
    painter.setClipRect(QRectF(box.left(), box.top(), box.width(), kHeaderHeight));
    painter.setBrush(ui::withOpacity(colors.accent, 0.1));
    painter.drawRoundedRect(box, 8, 8);
    painter.setFont(m_fonts.header);
    painter.setPen(colors.text);
    // With a clock the title ends 26 points before the right edge, 4 short of the clock, which
    // starts at 22. Without one it keeps 8 points free on both sides.
    const QRectF titleRect(box.left() + 8, box.top() + 4, box.width() - (table.hasTimestamps() ? 34 : 16),
                           kHeaderHeight - 8);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(m_fonts.header).elidedText(table.name, Qt::ElideRight, titleRect.width()));
    if (table.hasTimestamps()) {
        if (m_clock.isNull()) // drawn from its SVG once, then reused for every node
            m_clock = SymbolIcons::icon(QStringLiteral("clock"), ui::namedColor(ui::NamedColor::Blue))
                          .pixmap(QSize(14, 14), devicePixelRatioF());
        painter.drawPixmap(QRectF(box.right() - 22, box.top() + (kHeaderHeight - 14) / 2, 14, 14), m_clock,
                           QRectF(m_clock.rect()));
    }
}

void DiagramCanvas::paintNodeRows(QPainter& painter, const DatabaseTable& table, const QRectF& box) const {
    const ui::ThemeColors colors = ui::currentColors();
    // The rows start at 24; three keys and four others at 12 each end at 108, and the "more" row
    // ends at 120, the node's full height. Raising a row limit would overflow the node.
    double y = box.top() + kHeaderHeight + 2;
    auto row = [&](const TableColumn& column, bool key) {
        const double dot = key ? 6 : 4;
        // Being a key wins over the name, so a key column ending in "_id" is green, not blue.
        const auto dotColor = key ? ui::NamedColor::Green
                                  : column.name.endsWith(QStringLiteral("_id")) ? ui::NamedColor::Blue : ui::NamedColor::Gray;
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::namedColor(dotColor));
        painter.drawEllipse(QPointF(box.left() + 8 + dot / 2, y + kRowHeight / 2), dot / 2, dot / 2);
        painter.setFont(key ? m_fonts.key : m_fonts.other);
        painter.setPen(colors.text);
        // Names have 110 points, from 20 to 130, where the right-aligned type begins. Neither text
        // is elided.
        painter.drawText(QRectF(box.left() + 20, y, 110, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, column.name);
        painter.setFont(m_fonts.type);
        painter.setPen(colors.secondaryText);
        painter.drawText(QRectF(box.left() + 130, y, box.width() - 138, kRowHeight), Qt::AlignRight | Qt::AlignVCenter,
                         column.dataType);
        y += kRowHeight;
    };
    const auto keys = diagram::keyColumns(table);
    for (size_t i = 0; i < keys.size() && i < 3; ++i)
        row(*keys[i], true);
    const auto others = diagram::otherColumns(table);
    for (size_t i = 0; i < others.size() && i < 4; ++i)
        row(*others[i], false);
    if (const auto more = diagram::nodeMoreCount(table)) {
        painter.setFont(m_fonts.type);
        painter.setPen(colors.secondaryText);
        painter.drawText(QRectF(box.left() + 8, y, box.width() - 16, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("... %1 more").arg(*more));
    }
}

// Other buttons and presses on empty canvas leave a null id and start no hold, so their release
// emits nothing.
void DiagramCanvas::mousePressEvent(QMouseEvent* event) {
    m_holdFired = false;
    const DatabaseTable* table = event->button() == Qt::LeftButton ? tableAt(event->position().toPoint()) : nullptr;
    m_pressedId = table ? table->id : QUuid();
    m_pressPoint = event->position().toPoint();
    if (table)
        m_hold.start();
}

void DiagramCanvas::mouseMoveEvent(QMouseEvent* event) {
    // Moving too far cancels the click too, since the release needs a running timer. The limit is
    // 10 canvas points, so at zoom 0.5 it is 5 pixels.
    if (m_hold.isActive() && (event->position().toPoint() - m_pressPoint).manhattanLength() > 10 * m_zoom)
        m_hold.stop();
}

void DiagramCanvas::mouseReleaseEvent(QMouseEvent*) {
    // A timer still running means the press was neither held for its full time nor moved away,
    // which makes it a click.
    const bool click = m_hold.isActive() && !m_holdFired;
    m_hold.stop();
    if (click)
        if (const DatabaseTable* table = tableById(m_pressedId))
            emit tableClicked(*table);
    m_pressedId = {};
}

void DiagramCanvas::moveSelection(int step) {
    if (tables().empty())
        return;
    int index = -1;
    for (size_t i = 0; i < tables().size(); ++i)
        if (tables()[i].id == m_selectedId)
            index = int(i);
    const int count = int(tables().size());
    // Without a selection, forward starts at the first table and backward at the last. Adding
    // count keeps the remainder from going negative: of 5 tables, index 0 with step -1 gives 4,
    // and index 4 with step 1 gives 0.
    index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
    emit tableClicked(tables()[size_t(index)]);
}

void DiagramCanvas::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down: moveSelection(1); break;
    case Qt::Key_Left:
    case Qt::Key_Up: moveSelection(-1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (const DatabaseTable* table = tableById(m_selectedId))
            emit tableHeld(*table);
        break;
    // Other keys go to the base class and skip the accept below, so a parent widget can still
    // handle them.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

} // namespace velmora::database::views
