#include "sites/rails/ModelDiscovery.h"
#include "sites/rails/SchemaFileDiscovery.h"
#include "sites/rails/SchemaParser.h"
#include "support/Interleaved.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>

#include <malloc.h>

using namespace velmora;

namespace {

// A schema.rb of a large application: every table has the usual columns, timestamps and two
// indexes; every table refers to the previous one, and three in ten also to the one before that.
// A wide schema has two more columns per table, as a 50 MB file of 74,000 tables has.
QString generatedSchema(int tableCount, bool wide) {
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
        if (wide)
            text += QStringLiteral("    t.string \"reference_code\", limit: 64, null: false\n"
                                   "    t.datetime \"published_at\", precision: nil\n");
        if (i > 0)
            text += QStringLiteral("    t.bigint \"%1_id\", null: false\n").arg(tableName(i - 1).chopped(1));
        if (i > 1 && i % 10 < 3)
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
        if (i > 1 && i % 10 < 3)
            text += QStringLiteral("  add_foreign_key \"%1\", \"%2\"\n").arg(tableName(i), tableName(i - 2));
    }
    return text + QStringLiteral("end\n");
}

// Large fixtures are built once per size, outside every timing.
const QString& schemaOf(int tableCount) {
    static std::map<int, QString> schemas;
    auto it = schemas.find(tableCount);
    if (it == schemas.end())
        it = schemas.emplace(tableCount, generatedSchema(tableCount, tableCount > 10'000)).first;
    return it->second;
}

// Freed memory stays with the process between iterations (glibc otherwise hands the top of the
// heap back after each parse's records are freed, and every iteration pays for faulting ten
// megabytes in again, a kernel cost that varies with the machine's load and is no work of the
// parser). Peak memory is still measured on a heap handed back first, in parseSchema.
const bool warmHeap = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    return true;
}();

// The process's resident memory in bytes: the current figure, or the peak since the last reset.
int64_t residentBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// Hands freed memory back to the system first, so the figures show what is live.
void resetPeakResident() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The baseline: what any reader of the file must do at least, over the same text in the same run.
// Split into lines, trim each, and look at how each begins; no record is made.
void plainLineScan(benchmark::State& state) {
    const QString& text = schemaOf(int(state.range(0)));
    for (auto _ : state) {
        int64_t columnLines = 0;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text.at(i) != u'\n')
                continue;
            const QStringView line = QStringView(text).sliced(start, i - start).trimmed();
            columnLines += line.startsWith(u"t.") ? 1 : 0;
            start = i + 1;
        }
        benchmark::DoNotOptimize(columnLines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

// Peak memory is measured on one parse before the timed ones: handing freed memory back to the
// system makes the next allocations fault their pages in again, which is no cost of the parser.
void parseSchema(benchmark::State& state) {
    const QString& text = schemaOf(int(state.range(0)));
    const int64_t fileBytes = text.toUtf8().size();
    resetPeakResident();
    const int64_t before = residentBytes("VmRSS:");
    size_t foreignKeys = 0;
    {
        const SchemaParseResult result = SchemaParser::parse(text);
        for (const DatabaseTable& table : result.tables)
            foreignKeys += table.foreignKeys.size();
        if (result.tables.size() != size_t(state.range(0)))
            state.SkipWithError("wrong number of tables");
    }
    const int64_t peak = residentBytes("VmHWM:");
    for (auto _ : state) {
        SchemaParseResult result = SchemaParser::parse(text);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        result = {}; // freed outside the timing
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
    state.counters["file_MB"] = double(fileBytes) / 1e6;
    state.counters["foreign_keys"] = double(foreignKeys);
    state.counters["rss_before_MB"] = double(before) / 1e6; // the text itself is held here
    state.counters["peak_rss_MB"] = double(peak) / 1e6;
    state.counters["peak_per_file"] = double(peak) / double(fileBytes);
    state.counters["parse_peak_per_file"] = double(peak - before) / double(fileBytes);
}

// The schema as the application reads it: the project's schema files found by SchemaFileDiscovery
// (db/ listed, db/schema.rb read, checked and parsed, engines/ looked for), and the list replacing
// the previous one, which is freed then, as the Database tab and the schema diagram take a new
// reading; all timed. Against the parse alone of the same text already in memory (its result freed
// outside the timing). One of each per round, the order turning round by round; the median ratio
// and its range are reported.
void schemaFileAgainstParse(benchmark::State& state) {
    const QString& text = schemaOf(int(state.range(0)));
    QTemporaryDir project;
    QDir(project.path()).mkpath(QStringLiteral("db"));
    const QString path = project.filePath(QStringLiteral("db/schema.rb"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
        state.SkipWithError("cannot write the schema");
    out.close();
    std::vector<SchemaFile> reading = SchemaFileDiscovery::discoverSchemaFiles(project.path());
    bench::Interleaved timing;
    for (auto _ : state) {
        SchemaParseResult parsed;
        const auto readFile = [&] {
            reading = SchemaFileDiscovery::discoverSchemaFiles(project.path());
            return reading.size() == 1 && reading.front().tables.size() == size_t(state.range(0));
        };
        const auto parseText = [&] { parsed = SchemaParser::parse(text); };
        if (!timing.round(readFile, parseText))
            state.SkipWithError("wrong number of tables");
        state.PauseTiming();
        parsed = {}; // the parse alone frees its result outside the timing
        state.ResumeTiming();
    }
    timing.report(state, "file", "parse");
}

void parseSchemaAndDiscoverModels(benchmark::State& state) {
    const QString& text = schemaOf(int(state.range(0)));
    for (auto _ : state) {
        SchemaFile file;
        file.name = QStringLiteral("schema.rb");
        file.relativePath = QStringLiteral("db/schema.rb");
        file.tables = SchemaParser::parse(text).tables;
        // Handed over as the application hands over what it found: moved, never copied.
        std::vector<SchemaFile> files;
        files.push_back(std::move(file));
        std::vector<ActiveRecordModel> models = ModelDiscovery::discoverModels(files);
        if (models.size() != size_t(state.range(0)))
            state.SkipWithError("wrong number of models");
        benchmark::DoNotOptimize(models);
        state.PauseTiming();
        models = {}; // freed outside the timing, as parseSchema does
        files = {};
        state.ResumeTiming();
    }
}

} // namespace

// 2,000 tables is a large application; 74,000 tables and about 96,000 foreign keys make a 50 MB file.
BENCHMARK(plainLineScan)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(parseSchema)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(plainLineScan)->Arg(74000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(parseSchema)->Arg(74000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(schemaFileAgainstParse)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(11);
BENCHMARK(schemaFileAgainstParse)->Arg(74000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(parseSchemaAndDiscoverModels)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
