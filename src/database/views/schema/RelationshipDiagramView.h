#pragma once

#include "database/views/schema/DiagramLayout.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QScrollArea;
class QToolButton;

namespace velmora::database::views {

class DiagramCanvas;
class TableDetailSheet;

// The tables of one parsed schema file as a diagram of nodes and foreign-key lines, laid out as a
// grid, a circle or rows by dependency, with zoom buttons and a legend. The selection belongs to
// the host: the diagram shows it and reports clicks through tableSelected().
class RelationshipDiagramView : public QWidget {
    Q_OBJECT
public:
    explicit RelationshipDiagramView(std::vector<DatabaseTable> tables, QWidget* parent = nullptr);

    // New tables keep the stored centres; new tables sit at (100, 100) until the next layout.
    void setTables(std::vector<DatabaseTable> tables);
    // The same for tables shared with their owner, which are not copied (null: none).
    void setTables(std::shared_ptr<const std::vector<DatabaseTable>> tables);
    const std::vector<DatabaseTable>& tables() const;
    void setSelectedTable(const std::optional<DatabaseTable>& table);

    double zoomLevel() const;
    const TablePositions& tablePositions() const;
    DiagramCanvas* canvas() const { return m_canvas; }
    TableDetailSheet* detailSheet() const;
    QToolButton* button(const QString& accessibleName) const;

    void applyGridLayout();
    void applyCircularLayout();
    void applyHierarchicalLayout();
    void zoomIn();
    void zoomOut();
    void resetZoom();
    // Opens the table sheet; the selection stays as it is.
    void showTableDetails(const DatabaseTable& table);

signals:
    void tableSelected(const DatabaseTable& table);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeToolbar();
    QWidget* makeLegend();
    void placeOverlays();

    QScrollArea* m_scroll;
    DiagramCanvas* m_canvas;
    QWidget* m_toolbar;
    QWidget* m_legend;
    QPointer<TableDetailSheet> m_sheet;
    bool m_laidOut = false;
};

} // namespace velmora::database::views
