/*
 * Computes where the nodes and lines of the diagram go, without any drawing or stored state. The
 * three layouts turn a table list into a map from table name to node centre, so tables that share
 * a name also share one entry. The relationship, edge and arrow functions supply what a line
 * between two centres needs, and contentSize() derives the canvas size from the same centres. The
 * column helpers at the end split a table's columns into the groups listed in its node.
 */
#include "database/views/schema/DiagramLayout.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace velmora::database::views::diagram {

namespace {

// Linear search in table order, so the first of several tables with one name wins. The result
// points into `tables`.
const DatabaseTable* tableNamed(const std::vector<DatabaseTable>& tables, const QString& name) {
    for (const DatabaseTable& table : tables)
        if (table.name == name)
            return &table;
    return nullptr;
}

// A row of tables starting at the left edge, at height y.
void placeRow(const std::vector<const DatabaseTable*>& row, double y, TablePositions& into) {
    // Centres are 250 apart, starting at 0 + 100 + 50 = 150, then 400, then 650. The 50 is the
    // margin left of the first node.
    for (size_t i = 0; i < row.size(); ++i)
        into.insert(row[i]->name, QPointF(double(i) * spacing + nodeSize.width() / 2 + 50, y));
}

} // namespace

// A key that refers to its own table also yields an entry, with both table pointers equal. Ids are
// created anew on each call, so they can't be used to match entries from two calls.
std::vector<DiagramRelationship> relationships(const std::vector<DatabaseTable>& tables) {
    std::vector<DiagramRelationship> lines;
    for (const DatabaseTable& table : tables) {
        for (const ForeignKey& key : table.foreignKeys) {
            if (const DatabaseTable* target = tableNamed(tables, key.toTable))
                lines.push_back({QUuid::createUuid(), &table, target, &key});
        }
    }
    return lines;
}

TablePositions gridLayout(const std::vector<DatabaseTable>& tables) {
    TablePositions positions;
    // The smallest square that holds all tables: 5 tables give ceil(2.24) = 3 columns. With no
    // tables this is 0, but the loop below then never runs, so nothing divides by it.
    const auto columns = int(std::ceil(std::sqrt(double(tables.size()))));
    for (size_t i = 0; i < tables.size(); ++i) {
        const int column = int(i) % columns;
        const int row = int(i) / columns;
        // Index 4 in 3 columns is column 1, row 1, which puts its centre at (250 + 150, 250 + 110)
        // = (400, 360).
        positions.insert(tables[i].name, QPointF(column * spacing + nodeSize.width() / 2 + 50,
                                                 row * spacing + nodeSize.height() / 2 + 50));
    }
    return positions;
}

std::optional<TablePositions> circularLayout(const std::vector<DatabaseTable>& tables) {
    if (tables.empty())
        return std::nullopt;
    const double n = double(tables.size());
    // The circle grows with the number of tables so that neighbours keep some distance: up to 6
    // tables it stays at 200, and 7 give 210.
    const double radius = std::max(30 * n, 200.0);
    TablePositions positions;
    for (size_t i = 0; i < tables.size(); ++i) {
        const double angle = double(i) * 2 * M_PI / n;
        // The middle of the circle is moved by radius + 100, so no centre has an x or y below 100.
        // For 4 tables the middle is (300, 300); the first node sits to its right at (500, 300)
        // and the next below it at (300, 500), as y grows downwards.
        positions.insert(tables[i].name, QPointF(radius + 100 + radius * std::cos(angle),
                                                 radius + 100 + radius * std::sin(angle)));
    }
    return positions;
}

// Builds rows from the top: tables without foreign keys first, then repeatedly those whose targets
// have all been placed in earlier rows. If orders refers to users, users lands at y 50 and orders
// at 300.
TablePositions hierarchicalLayout(const std::vector<DatabaseTable>& tables) {
    TablePositions positions;
    std::vector<const DatabaseTable*> roots;
    QSet<QString> placed;
    QSet<QString> remaining;
    for (const DatabaseTable& table : tables) {
        if (table.foreignKeys.empty()) {
            roots.push_back(&table);
            placed.insert(table.name);
        }
    }
    placeRow(roots, 50, positions);
    for (const DatabaseTable& table : tables)
        if (!placed.contains(table.name))
            remaining.insert(table.name);
    double y = spacing + 50;
    // Each pass either removes at least one name from `remaining` or leaves by the break, so the
    // loop ends even when keys form a cycle.
    while (!remaining.isEmpty()) {
        std::vector<const DatabaseTable*> row;
        for (const DatabaseTable& table : tables) {
            const bool ready = std::all_of(table.foreignKeys.begin(), table.foreignKeys.end(),
                                           [&placed](const ForeignKey& key) { return placed.contains(key.toTable); });
            if (remaining.contains(table.name) && ready)
                row.push_back(&table);
        }
        // No table is ready when the rest form a cycle, refer to themselves, name a table that
        // isn't in the list, or depend on such tables. They all share one last row, and the break
        // is needed because `remaining` is not emptied here.
        if (row.empty()) {
            for (const DatabaseTable& table : tables)
                if (remaining.contains(table.name))
                    row.push_back(&table);
            placeRow(row, y, positions);
            break;
        }
        placeRow(row, y, positions);
        // Names count as placed only after the whole row is chosen. Marking them during the search
        // would let a table join the same row as the one it refers to.
        for (const DatabaseTable* table : row) {
            placed.insert(table->name);
            remaining.remove(table->name);
        }
        y += spacing;
    }
    return positions;
}

std::optional<QPointF> edgePoint(QPointF centre, QPointF toward, QSizeF size) {
    const QPointF d = toward - centre;
    const double length = std::hypot(d.x(), d.y());
    // The negated comparison also rejects NaN, which a plain `length <= 0` would let through.
    if (!(length > 0) || !std::isfinite(length))
        return std::nullopt;
    const QPointF u = d / length;
    const double w = size.width() / 2;
    const double h = size.height() / 2;
    // The larger component of the direction picks a vertical or a horizontal side, and is also the
    // divisor, so it can't be zero. From (0, 0) toward (300, 90) with the default size the result
    // is (100, 30). Equal components take the second return.
    if (std::abs(u.y()) < std::abs(u.x()))
        return QPointF(centre.x() + (u.x() > 0 ? w : -w), centre.y() + w * u.y() / std::abs(u.x()));
    return QPointF(centre.x() + h * u.x() / std::abs(u.y()), centre.y() + (u.y() > 0 ? h : -h));
}

// Steps back 10 units from the tip, turned 0.5 radians to either side. For angle 0 and tip (0, 0)
// the ends are about (-8.8, 4.8) and (-8.8, -4.8).
std::pair<QPointF, QPointF> arrowArms(QPointF tip, double angle) {
    return {tip - 10 * QPointF(std::cos(angle - 0.5), std::sin(angle - 0.5)),
            tip - 10 * QPointF(std::cos(angle + 0.5), std::sin(angle + 0.5))};
}

QSizeF contentSize(const TablePositions& positions) {
    if (positions.isEmpty())
        return {800, 600};
    // Starting below every number keeps the maximum right even if all centres are negative. A
    // single node at (150, 110) gives 450 x 330.
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = maxX;
    for (const QPointF& p : positions) {
        maxX = std::max(maxX, p.x());
        maxY = std::max(maxY, p.y());
    }
    return {maxX + nodeSize.width() + 100, maxY + nodeSize.height() + 100};
}

// Only the upper end is limited here, and zoomOut() limits the lower. After the limit cuts a step,
// the opposite step doesn't undo it: 1.8 goes to 2.0, then back to about 1.67.
double zoomIn(double level) {
    return std::min(level * 1.2, maxZoom);
}

double zoomOut(double level) {
    return std::max(level / 1.2, minZoom);
}

// Both tests are exact, so a column named "ID" counts as a key only through its constraint.
bool isKeyColumn(const TableColumn& column) {
    return column.constraints.contains(QStringLiteral("PRIMARY KEY")) || column.name == QStringLiteral("id");
}

std::vector<const TableColumn*> keyColumns(const DatabaseTable& table) {
    std::vector<const TableColumn*> keys;
    for (const TableColumn& column : table.columns)
        if (isKeyColumn(column))
            keys.push_back(&column);
    return keys;
}

std::vector<const TableColumn*> otherColumns(const DatabaseTable& table) {
    std::vector<const TableColumn*> others;
    for (const TableColumn& column : table.columns) {
        // The key test comes first: a created_at column that is the primary key is still listed by
        // keyColumns().
        if (!isKeyColumn(column) && column.name != QStringLiteral("created_at") &&
            column.name != QStringLiteral("updated_at"))
            others.push_back(&column);
    }
    return others;
}

std::optional<int> nodeMoreCount(const DatabaseTable& table) {
    // The size is converted before subtracting, as an unsigned result would wrap for fewer than 7
    // columns. Ten columns give 3; seven give none.
    const int more = int(table.columns.size()) - 7;
    return more > 0 ? std::optional<int>(more) : std::nullopt;
}

} // namespace velmora::database::views::diagram
