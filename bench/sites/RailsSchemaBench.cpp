#include "platform/ReleaseOnWorker.h"
#include "platform/TaskOwner.h"
#include "sites/rails/ModelDiscovery.h"
#include "sites/rails/SchemaFileDiscovery.h"
#include "sites/rails/SchemaParser.h"
#include "support/Interleaved.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>

#include <malloc.h>
#include <time.h>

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

// The CPU time of the calling thread in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// What freeing a replaced reading on the worker cost: wall and CPU time of that thread.
struct ReleaseCost {
    double wallMs = 0;
    double cpuMs = 0;
};

// A replaced reading as the screens hand it to their worker, timing its own destruction there.
struct TimedReading {
    std::vector<SchemaFile> files;
    std::shared_ptr<ReleaseCost> cost;

    TimedReading(std::vector<SchemaFile> f, std::shared_ptr<ReleaseCost> c)
        : files(std::move(f))
        , cost(std::move(c)) {}
    TimedReading(TimedReading&&) = default;
    ~TimedReading() {
        if (!cost)
            return; // moved from
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuMs();
        files = {};
        cost->cpuMs = threadCpuMs() - cpu;
        cost->wallMs = double(clock.nsecsElapsed()) / 1e6;
    }
};

// The schema as the application reads it: the project's schema files found by SchemaFileDiscovery
// (db/ listed, db/schema.rb read, checked and parsed, engines/ looked for), the new list put in
// place of the previous one, and the previous one handed to a worker to be freed there, as the
// Database tab, the schema diagram and the model registry do (releaseOnWorker); all of that timed
// on the calling thread, which stands for the main thread. The freeing itself no longer runs
// there: it is waited for outside the timing before the other side runs and reported on its own
// (release_ms and release_cpu_ms: wall and CPU time on the worker). file_cpu_ms and parse_cpu_ms
// are the CPU time of the calling thread on each side; cpu_ratio sets all the CPU time a reading
// costs, the release on the worker included, against the parse's (whose own free stays untimed).
// Against the parse alone of the same text already in memory (its result freed outside the
// timing). One of each per round after two untimed rounds, the order turning round by round;
// the median ratio and its range are reported, for wall time and for CPU time (cpu_ratio).
void schemaFileAgainstParse(benchmark::State& state) {
    const QString& text = schemaOf(int(state.range(0)));
    QTemporaryDir project;
    QDir(project.path()).mkpath(QStringLiteral("db"));
    const QString path = project.filePath(QStringLiteral("db/schema.rb"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
        state.SkipWithError("cannot write the schema");
    out.close();
    TaskOwner worker(QStringLiteral("bench.schema"), TaskOwner::Kind::Concurrent);
    std::vector<SchemaFile> reading;
    std::vector<double> releaseMs;
    std::vector<double> releaseCpu;
    std::vector<double> cpuRatio;
    std::vector<double> fileCpu;
    std::vector<double> parseCpu;
    // One round of each side in the order `timing` gives, its figures kept when `keep`.
    const auto oneRound = [&](bench::Interleaved& timing, bool keep) {
        SchemaParseResult parsed;
        auto cost = std::make_shared<ReleaseCost>();
        double readCpu = 0;
        double parsedCpu = 0;
        const auto readFile = [&] {
            const double cpu = threadCpuMs();
            std::vector<SchemaFile> files = SchemaFileDiscovery::discoverSchemaFiles(project.path());
            releaseOnWorker(worker, TimedReading(std::exchange(reading, std::move(files)), cost));
            readCpu = threadCpuMs() - cpu;
            return reading.size() == 1 && reading.front().tables.size() == size_t(state.range(0));
        };
        const auto parseText = [&] {
            const double cpu = threadCpuMs();
            parsed = SchemaParser::parse(text);
            parsedCpu = threadCpuMs() - cpu;
        };
        // The release ends before the other side starts, so that the parse never shares the heap
        // with it, and it is timed on its own.
        bool released = true;
        const auto settle = [&] { released = worker.waitIdle(std::chrono::minutes(1)) && released; };
        if (!timing.settledRound(readFile, parseText, settle))
            state.SkipWithError("wrong number of tables");
        if (!released)
            state.SkipWithError("the release did not end");
        parsed = {}; // the parse alone frees its result outside the timing
        if (!keep)
            return;
        releaseMs.push_back(cost->wallMs);
        releaseCpu.push_back(cost->cpuMs);
        fileCpu.push_back(readCpu);
        parseCpu.push_back(parsedCpu);
        cpuRatio.push_back(parsedCpu > 0 ? (readCpu + cost->cpuMs) / parsedCpu : 0);
    };
    // Two untimed rounds first, one in each order: until then each side's reading is made while
    // the heap still grows to hold the readings a round keeps at once (the previous one, the new
    // one and the parse's), and its fresh pages are faulted in, which is no cost of either side
    // once the heap is the size that repeated readings keep it at.
    bench::Interleaved warmUp;
    oneRound(warmUp, false);
    oneRound(warmUp, false);
    bench::Interleaved timing;
    for (auto _ : state)
        oneRound(timing, true); // the counters come from the round's own timings
    timing.report(state, "file", "parse");
    state.counters["release_ms"] = bench::Interleaved::median(releaseMs);
    state.counters["release_cpu_ms"] = bench::Interleaved::median(releaseCpu);
    state.counters["file_cpu_ms"] = bench::Interleaved::median(fileCpu);
    state.counters["parse_cpu_ms"] = bench::Interleaved::median(parseCpu);
    bench::Interleaved::reportRange(state, "cpu_ratio", cpuRatio);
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
BENCHMARK(schemaFileAgainstParse)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(schemaFileAgainstParse)->Arg(74000)->Unit(benchmark::kMillisecond)->Iterations(11);
BENCHMARK(parseSchemaAndDiscoverModels)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
