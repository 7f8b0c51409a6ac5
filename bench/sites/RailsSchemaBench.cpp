#include "sites/rails/ModelDiscovery.h"
#include "sites/rails/SchemaParser.h"

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// A schema.rb of a large application: every table has the usual columns, timestamps and two
// indexes; every table refers to the previous one, and every fifth is a two-key join table.
QString generatedSchema(int tableCount) {
    QString text = QStringLiteral("ActiveRecord::Schema[7.1].define(version: 2024_03_18_101500) do\n"
                                  "  enable_extension \"plpgsql\"\n\n");
    auto tableName = [](int i) { return QStringLiteral("table_%1s").arg(i); };
    for (int i = 0; i < tableCount; ++i) {
        text += QStringLiteral("  create_table \"%1\", force: :cascade do |t|\n").arg(tableName(i));
        text += QStringLiteral("    t.string \"name\", limit: 120, null: false\n"
                               "    t.text \"description\"\n"
                               "    t.string \"email\", default: \"\", null: false\n"
                               "    t.boolean \"is_active\", default: true, null: false\n"
                               "    t.decimal \"amount\", precision: 10, scale: 2\n"
                               "    t.jsonb \"settings\", default: {}\n");
        if (i > 0)
            text += QStringLiteral("    t.bigint \"%1_id\", null: false\n").arg(tableName(i - 1).chopped(1));
        if (i % 5 == 4)
            text += QStringLiteral("    t.bigint \"%1_id\"\n").arg(tableName(i - 2).chopped(1));
        text += QStringLiteral("    t.timestamps null: false\n"
                               "    t.index [\"email\"], name: \"index_%1_on_email\", unique: true\n"
                               "    t.index [\"settings\"], using: :gin\n"
                               "  end\n\n")
                    .arg(tableName(i));
    }
    for (int i = 1; i < tableCount; ++i) {
        text += QStringLiteral("  add_foreign_key \"%1\", \"%2\", on_delete: :cascade\n")
                    .arg(tableName(i), tableName(i - 1));
        if (i % 5 == 4)
            text += QStringLiteral("  add_foreign_key \"%1\", \"%2\"\n").arg(tableName(i), tableName(i - 2));
    }
    return text + QStringLiteral("end\n");
}

void parseSchema(benchmark::State& state) {
    const QString text = generatedSchema(int(state.range(0)));
    for (auto _ : state) {
        SchemaParseResult result = SchemaParser::parse(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

void parseSchemaAndDiscoverModels(benchmark::State& state) {
    const QString text = generatedSchema(int(state.range(0)));
    for (auto _ : state) {
        SchemaFile file;
        file.name = QStringLiteral("schema.rb");
        file.relativePath = QStringLiteral("db/schema.rb");
        file.tables = SchemaParser::parse(text).tables;
        std::vector<ActiveRecordModel> models = ModelDiscovery::discoverModels({file});
        if (models.size() != size_t(state.range(0)))
            state.SkipWithError("wrong number of models");
        benchmark::DoNotOptimize(models);
    }
}

} // namespace

BENCHMARK(parseSchema)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(parseSchemaAndDiscoverModels)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
