/*
 * Wraps the canvas in a scroll area and floats a toolbar and a legend over it. Toolbar clicks call
 * the layout and zoom methods, which compute new values with the diagram functions and hand them
 * to the canvas; tables, selection, positions and zoom are all kept there, and the getters read
 * them back. Canvas clicks select a node and are passed on as tableSelected(), while a hold opens
 * a detail sheet. The first show applies the grid layout. Resizes of the view or of the scroll
 * area's viewport put the overlays back in their corners.
 */
#include "database/views/schema/RelationshipDiagramView.h"

#include "database/views/schema/DiagramCanvas.h"
#include "database/views/schema/TableDetailSheet.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Widgets.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::database::views {

namespace {

// A small drawn mark of the legend.
class LegendMark : public QWidget {
public:
    enum class Kind { Line, Dot, Outline };
    LegendMark(Kind kind, QWidget* parent)
        : QWidget(parent)
        , m_kind(kind) {
        // The coordinates in paintEvent() are absolute and rely on this size.
        setFixedSize(20, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        switch (m_kind) {
        case Kind::Line: painter.fillRect(QRectF(0, 5, 20, 2), ui::namedColor(ui::NamedColor::Blue)); break;
        case Kind::Dot:
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::namedColor(ui::NamedColor::Green));
            painter.drawEllipse(QRectF(6, 2, 8, 8));
            break;
        case Kind::Outline:
            // The pen is 2 wide and centred on the rectangle's edge, so the outline reaches from y
            // 0 to y 12 and just fits the widget's height.
            painter.setPen(QPen(ui::namedColor(ui::NamedColor::Orange), 2));
            painter.drawRect(QRectF(3, 1, 14, 10));
            break;
        }
    }

private:
    Kind m_kind;
};

// Common frame of the toolbar and the legend. It isn't added to a layout, so the caller has to
// size it and placeOverlays() has to position it.
QWidget* makePanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    // The style sheet selects by this name, which keeps the background and rounded corners off the
    // buttons and labels inside the panel.
    panel->setObjectName(QStringLiteral("diagramPanel"));
    panel->setStyleSheet(QStringLiteral("#diagramPanel { background: %1; border-radius: 8px; }")
                             .arg(ui::withOpacity(ui::currentColors().controlBackground, 0.9).name(QColor::HexArgb)));
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 84));
    panel->setGraphicsEffect(shadow);
    return panel;
}

} // namespace

// Builds the scroll area and canvas first, then the overlays. The overlays are children of the
// view itself and not of the scroll area, so they stay put while the diagram scrolls.
RelationshipDiagramView::RelationshipDiagramView(std::vector<DatabaseTable> tables, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(QStringLiteral("Relationship diagram"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setAccessibleName(QStringLiteral("Diagram canvas"));
    m_canvas = new DiagramCanvas;
    m_canvas->setTables(std::move(tables));
    // The canvas is created without a parent because the scroll area takes ownership here. The
    // scroll area isn't told to resize its widget, so the canvas keeps its own size and learns the
    // viewport's through eventFilter().
    m_scroll->setWidget(m_canvas);
    m_scroll->viewport()->installEventFilter(this);
    layout->addWidget(m_scroll);
    // The selection is set before the signal goes out, so a host that answers with
    // setSelectedTable() has the last word.
    connect(m_canvas, &DiagramCanvas::tableClicked, this, [this](const DatabaseTable& table) {
        m_canvas->setSelectedId(table.id);
        emit tableSelected(table);
    });
    connect(m_canvas, &DiagramCanvas::tableHeld, this, &RelationshipDiagramView::showTableDetails);
    m_toolbar = makeToolbar();
    m_legend = makeLegend();
}

// Builds the buttons from a table of symbol, name and member function, so a new action needs only
// one more entry. The name doubles as the key for button(), and changing it breaks such lookups.
QWidget* RelationshipDiagramView::makeToolbar() {
    QWidget* panel = makePanel(this);
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(8);
    struct Entry {
        const char* symbol;
        const char* name;
        void (RelationshipDiagramView::*action)();
        bool groupEnd;
    };
    const Entry entries[] = {
        {"plus.magnifyingglass", "Zoom In", &RelationshipDiagramView::zoomIn, false},
        {"minus.magnifyingglass", "Zoom Out", &RelationshipDiagramView::zoomOut, false},
        {"arrow.up.left.and.arrow.down.right", "Reset Zoom", &RelationshipDiagramView::resetZoom, true},
        {"grid", "Grid Layout", &RelationshipDiagramView::applyGridLayout, false},
        {"circle", "Circular Layout", &RelationshipDiagramView::applyCircularLayout, false},
        {"tree", "Hierarchical Layout", &RelationshipDiagramView::applyHierarchicalLayout, false},
    };
    for (const Entry& entry : entries) {
        auto* button = new QToolButton(panel);
        button->setIcon(SymbolIcons::icon(QString::fromLatin1(entry.symbol)));
        button->setIconSize(QSize(20, 20));
        button->setAccessibleName(QString::fromLatin1(entry.name));
        // Only the three layout buttons get a tooltip; the zoom buttons carry just the accessible
        // name.
        if (entry.action == &RelationshipDiagramView::applyGridLayout ||
            entry.action == &RelationshipDiagramView::applyCircularLayout ||
            entry.action == &RelationshipDiagramView::applyHierarchicalLayout)
            button->setToolTip(QString::fromLatin1(entry.name));
        connect(button, &QToolButton::clicked, this, entry.action);
        column->addWidget(button);
        // Sets the zoom buttons apart from the layout buttons with an extra gap after Reset Zoom.
        if (entry.groupEnd)
            column->addSpacing(8);
    }
    // No outer layout gives the panel a size, and placeOverlays() reads its width and height.
    panel->adjustSize();
    return panel;
}

QWidget* RelationshipDiagramView::makeLegend() {
    QWidget* panel = makePanel(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto* title = ui::makeLabel(QStringLiteral("Legend"), ui::TextStyle::Caption, panel);
    QFont medium = title->font();
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    column->addWidget(title);
    const std::pair<LegendMark::Kind, const char*> rows[] = {{LegendMark::Kind::Line, "Foreign Key"},
                                                             {LegendMark::Kind::Dot, "Primary Key"},
                                                             {LegendMark::Kind::Outline, "Selected Table"}};
    for (const auto& [kind, text] : rows) {
        auto* row = new QHBoxLayout;
        row->addWidget(new LegendMark(kind, panel));
        row->addWidget(ui::makeLabel(QString::fromLatin1(text), ui::TextStyle::Caption, panel));
        column->addLayout(row);
    }
    panel->adjustSize();
    return panel;
}

// Toolbar to the top right, legend to the bottom left, each 12 from the edges and clear of a
// visible scroll bar. In a view 800 wide, a toolbar 40 wide goes to x 748 without a scroll bar.
void RelationshipDiagramView::placeOverlays() {
    const int margin = 12;
    const int scrollbar = m_scroll->verticalScrollBar()->isVisible() ? m_scroll->verticalScrollBar()->width() : 0;
    m_toolbar->move(width() - m_toolbar->width() - margin - scrollbar, margin);
    const int bottom = m_scroll->horizontalScrollBar()->isVisible() ? m_scroll->horizontalScrollBar()->height() : 0;
    m_legend->move(margin, height() - m_legend->height() - margin - bottom);
    // Both are siblings of the scroll area and must stay above it to be seen and clicked.
    m_toolbar->raise();
    m_legend->raise();
}

// Only the tables are handed over; no layout runs here, so the caller applies one if the nodes
// should be rearranged.
void RelationshipDiagramView::setTables(std::vector<DatabaseTable> tables) {
    m_canvas->setTables(std::move(tables));
}

void RelationshipDiagramView::setTables(std::shared_ptr<const std::vector<DatabaseTable>> tables) {
    m_canvas->setTables(std::move(tables));
}

const std::vector<DatabaseTable>& RelationshipDiagramView::tables() const {
    return m_canvas->tables();
}

void RelationshipDiagramView::setSelectedTable(const std::optional<DatabaseTable>& table) {
    // A null id stands for no selection.
    m_canvas->setSelectedId(table ? table->id : QUuid());
}

double RelationshipDiagramView::zoomLevel() const {
    return m_canvas->zoom();
}

const TablePositions& RelationshipDiagramView::tablePositions() const {
    return m_canvas->positions();
}

// Compares the full name exactly, as in "Zoom In", and returns null when no toolbar button has it.
QToolButton* RelationshipDiagramView::button(const QString& accessibleName) const {
    for (QToolButton* button : m_toolbar->findChildren<QToolButton*>())
        if (button->accessibleName() == accessibleName)
            return button;
    return nullptr;
}

void RelationshipDiagramView::applyGridLayout() {
    m_canvas->setPositions(diagram::gridLayout(tables()), true);
}

void RelationshipDiagramView::applyCircularLayout() {
    // Without tables there is no result, and the canvas is left untouched.
    if (auto positions = diagram::circularLayout(tables()))
        m_canvas->setPositions(std::move(*positions), true);
}

void RelationshipDiagramView::applyHierarchicalLayout() {
    m_canvas->setPositions(diagram::hierarchicalLayout(tables()), true);
}

void RelationshipDiagramView::zoomIn() {
    // zoom() returns the level being eased to, not the one drawn at the moment. Two quick clicks
    // from 1.0 therefore reach 1.44 even if the first 200 ms have not passed.
    m_canvas->setZoom(diagram::zoomIn(m_canvas->zoom()), 200);
}

void RelationshipDiagramView::zoomOut() {
    m_canvas->setZoom(diagram::zoomOut(m_canvas->zoom()), 200);
}

void RelationshipDiagramView::resetZoom() {
    m_canvas->setZoom(1.0, 300);
}

TableDetailSheet* RelationshipDiagramView::detailSheet() const {
    return m_sheet;
}

// At most one sheet is kept: an open one is closed before the next is made. open() returns at
// once, so the sheet outlives this call.
void RelationshipDiagramView::showTableDetails(const DatabaseTable& table) {
    if (m_sheet)
        m_sheet->close();
    m_sheet = new TableDetailSheet(table, this);
    // The sheet deletes itself when closed. m_sheet is a QPointer and turns null by then, so the
    // check above never sees a deleted sheet.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->open();
}

void RelationshipDiagramView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs for the first show only. Hiding and showing the view again keeps the layout chosen
    // since.
    if (!m_laidOut) {
        m_laidOut = true;
        applyGridLayout();
    }
}

void RelationshipDiagramView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

// The viewport can change size while the view doesn't, for example when a scroll bar appears, so
// resizeEvent() alone would miss it. The event is only observed: the base call returns false and
// it goes on to the viewport.
bool RelationshipDiagramView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        m_canvas->setViewportSize(m_scroll->viewport()->size());
        placeOverlays();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora::database::views
