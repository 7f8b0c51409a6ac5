// The schema diagram with 200 tables: built, laid out and painted once into a 1200 x 800 window,
// as when it first shows. Target: under 100 ms. The baseline paints the same window of bare
// rounded boxes and lines with QPainter, the least any drawing of the same picture costs.
#include "../sites/BenchSupport.h"

#include "database/views/schema/DiagramCanvas.h"
#include "database/views/schema/DiagramLayout.h"
#include "database/views/schema/RelationshipDiagramView.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace velmora;
using namespace velmora::database::views;

// 200 tables of nine columns, most with a foreign key or two to earlier tables.
std::vector<DatabaseTable> schema() {
    std::vector<DatabaseTable> tables;
    for (int i = 0; i < 200; ++i) {
        DatabaseTable table;
        table.name = QStringLiteral("table_%1").arg(i);
        for (const char* name : {"id", "name", "account_id", "owner_id", "status", "notes", "position", "created_at",
                                 "updated_at"}) {
            TableColumn column;
            column.name = QString::fromLatin1(name);
            column.dataType = column.name.endsWith(u"id") ? QStringLiteral("integer") : QStringLiteral("string");
            table.columns.push_back(column);
        }
        for (int target : {i / 2, i / 3}) {
            if (target == i)
                continue;
            ForeignKey key;
            key.fromTable = table.name;
            key.fromColumn = QStringLiteral("account_id");
            key.toTable = QStringLiteral("table_%1").arg(target);
            key.toColumn = QStringLiteral("id");
            table.foreignKeys.push_back(key);
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

void BM_Diagram200_Baseline(benchmark::State& state) {
    const auto tables = schema();
    for (auto _ : state) {
        const auto positions = diagram::gridLayout(tables);
        QImage image(QSize(1200, 800), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const DiagramRelationship& line : diagram::relationships(tables))
            painter.drawLine(positions.value(line.fromTable->name), positions.value(line.toTable->name));
        for (const DatabaseTable& table : tables) {
            const QPointF centre = positions.value(table.name);
            painter.drawRoundedRect(QRectF(centre - QPointF(100, 60), diagram::nodeSize), 8, 8);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_Diagram200_LayoutAndFirstPaint(benchmark::State& state) {
    const auto tables = schema();
    for (auto _ : state) {
        RelationshipDiagramView view(tables);
        view.resize(1200, 800);
        DiagramCanvas* canvas = view.canvas();
        canvas->setPositions(diagram::gridLayout(view.tables()), false);
        QImage image(QSize(1200, 800), QImage::Format_ARGB32_Premultiplied);
        canvas->render(&image, QPoint(), QRegion(0, 0, 1200, 800));
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["target_ms"] = 100;
}

// The real first appearance: the grid is laid out on show and the first frame of the glide draws
// every node still at its starting point.
void BM_Diagram200_FirstShowFrame(benchmark::State& state) {
    const auto tables = schema();
    for (auto _ : state) {
        RelationshipDiagramView view(tables);
        view.resize(1200, 800);
        view.show();
        QImage image(QSize(1200, 800), QImage::Format_ARGB32_Premultiplied);
        view.canvas()->render(&image, QPoint(), QRegion(0, 0, 1200, 800));
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["target_ms"] = 100;
}

BENCHMARK(BM_Diagram200_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Diagram200_LayoutAndFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Diagram200_FirstShowFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    return velmora::bench::runWidgetBenchmarks(argc, argv, [] { return 0; });
}
