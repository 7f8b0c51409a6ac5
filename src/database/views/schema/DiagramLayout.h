#pragma once

#include "sites/rails/SchemaRecords.h"

#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QUuid>

#include <optional>
#include <vector>

// The geometry of the schema relationship diagram: which foreign keys become lines, where the
// three layouts put the nodes, where a line leaves a node, and the zoom steps. Pure functions.
namespace velmora::database::views {

using TablePositions = QHash<QString, QPointF>; // table name -> centre of its node

// One foreign key drawn between two tables of the diagram.
struct DiagramRelationship {
    QUuid id = QUuid::createUuid();
    const DatabaseTable* fromTable = nullptr;
    const DatabaseTable* toTable = nullptr;
    const ForeignKey* foreignKey = nullptr;
};

namespace diagram {

inline constexpr QSizeF nodeSize{200, 120};
inline constexpr double spacing = 250;
inline constexpr QPointF unplacedCentre{100, 100};
inline constexpr double minZoom = 0.3;
inline constexpr double maxZoom = 2.0;

// One entry per foreign key whose target is among the tables (first table of that name); the
// entries point into `tables`, which must outlive them.
std::vector<DiagramRelationship> relationships(const std::vector<DatabaseTable>& tables);

TablePositions gridLayout(const std::vector<DatabaseTable>& tables);
// None for no tables: the positions stay as they are.
std::optional<TablePositions> circularLayout(const std::vector<DatabaseTable>& tables);
TablePositions hierarchicalLayout(const std::vector<DatabaseTable>& tables);

// Where the line from the centre of a node toward `toward` leaves the node; none when the two
// points coincide (the line has no direction).
std::optional<QPointF> edgePoint(QPointF centre, QPointF toward, QSizeF size = nodeSize);
// The two arm ends of the open arrow head at `tip` pointing along `angle` (radians).
std::pair<QPointF, QPointF> arrowArms(QPointF tip, double angle);

// The canvas before zoom: 800 x 600 without positions, else the furthest centre plus a node and 100.
QSizeF contentSize(const TablePositions& positions);

double zoomIn(double level);
double zoomOut(double level);

// The node's column groups, in table order: key columns (constraint "PRIMARY KEY" or named "id")
// and the others without created_at and updated_at.
std::vector<const TableColumn*> keyColumns(const DatabaseTable& table);
std::vector<const TableColumn*> otherColumns(const DatabaseTable& table);
bool isKeyColumn(const TableColumn& column);
// The "... N more" count of a node: all columns minus the 7 a node can list, when positive.
std::optional<int> nodeMoreCount(const DatabaseTable& table);

} // namespace diagram
} // namespace velmora::database::views
