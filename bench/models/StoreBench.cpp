// The store's two hot paths beside the plain SQLite C API doing the same work on the same file in
// the same run: loading every record, and saving one changed site. Fixtures are built before the
// timing starts, and nothing they start keeps running.
#include "models/ModelStore.h"
#include "platform/MemorySecureStore.h"
#include "platform/SystemLog.h"
#include "process/PortManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {
// A store file with 1,000 sites and 100 environments, each site on two environments (2,000 links).
struct Fixture {
    // Declared first, so it is destroyed last: the directory holding the store file outlives the
    // other members.
    QTemporaryDir dir;
    QString path;
    MemorySecureStore secureStore;
    // The fixture's sites take ports 3000 to 3999, outside this range.
    PortManager ports{40000, 49999};

    Fixture() {
        SystemLog::setEcho(false);
        path = dir.filePath(QStringLiteral("velmora.store"));
        // This store lives only as long as the constructor, so the benchmarks open the saved file
        // afresh.
        auto store = std::move(ModelStore::open(path, secureStore, ports)).value();
        ModelContext& ctx = store->mainContext();
        QList<RuntimeEnvironment*> environments;
        for (int i = 0; i < 100; ++i) {
            auto* e = new RuntimeEnvironment(QStringLiteral("Env %1").arg(i),
                                             i % 2 ? RuntimeType::NodeJs : RuntimeType::Ruby,
                                             QStringLiteral("3.%1.0").arg(i));
            ctx.insert(e);
            // The pointers are kept by index so that the sites below can be linked to them before
            // anything is saved.
            environments.append(e);
        }
        for (int i = 0; i < 1000; ++i) {
            auto* s =
                new ProjectSite(QStringLiteral("Site %1").arg(i), QStringLiteral("/code/site%1").arg(i));
            s->setHttpPort(3000 + i); // no port manager work in the fixture
            // Site 0 gets environments 0 and 1, site 49 gets 98 and 99, and site 50 starts again
            // at 0 and 1. The first index is even and the second odd, so a site has two different
            // environments, one Ruby and one NodeJs, and each environment ends up with 20 sites.
            s->setEnvironments({environments[(2 * i) % 100], environments[(2 * i + 1) % 100]});
            s->setAliases({QStringLiteral("api.site%1.test").arg(i)});
            ctx.insert(s);
        }
        // Without a complete file every later figure would measure something else, so the run
        // stops here.
        if (!ctx.save().ok())
            std::abort();
    }
};

// Built on the first call and shared by every benchmark, so changes that one of them saves to the
// file are seen by those that run after it.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The plain-library baseline: the same rows into plain structs, links resolved by id, over a
// connection opened as the store opens its own (used by one thread, without SQLite's own lock).
struct PlainSite {
    // plainLoad fills this struct with a positional list, so the order of the fields is part of
    // its contract: a field added or moved here needs the same change there. The strings come
    // first, then the integers, flags and times.
    std::string id, name, path, domain, aliases, org, type, deployment, appId, accountId, caddy;
    long long http = 0, https = 0, status = 0;
    bool ssl = false, autoStart = false, hatchbox = false, kamal = false, useCaddy = false;
    double created = 0, updated = 0;
    std::vector<struct PlainEnvironment*> environments;
};
// Filled by position too, with `sites` last and left empty until the links are read.
struct PlainEnvironment {
    std::string id, name, type, version, manager, path, status, error, config;
    bool active = false;
    double created = 0, updated = 0, started = 0, completed = 0;
    std::vector<PlainSite*> sites;
};

// A NULL column gives an empty string. The byte count is asked for after the text, so it is the
// length of the UTF-8 form, and zero bytes inside the value are kept.
std::string textAt(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(s, i))) : std::string();
}

// The callback sees the live statement, so it must copy what it needs before the next step. If the
// prepare fails, the statement stays null, the first step does not return a row, and the callback
// is never called.
template <typename F> void eachRow(sqlite3* db, const char* sql, F row) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        row(s);
    sqlite3_finalize(s);
}

// Environments and sites must be read before the links, which are resolved through the two id
// maps. The vectors own the records and the maps only borrow them. Everything is freed on return,
// so a timed call includes that cost.
std::size_t plainLoad(const QByteArray& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::vector<std::unique_ptr<PlainEnvironment>> environments;
    std::vector<std::unique_ptr<PlainSite>> sites;
    std::unordered_map<std::string, PlainEnvironment*> environmentById;
    std::unordered_map<std::string, PlainSite*> siteById;
    // The rows are stepped through but not kept, so the baseline still pays for reading the table.
    eachRow(db, "SELECT id, name, color, is_expanded, created_at, updated_at FROM organizations",
            [](sqlite3_stmt*) {});
    eachRow(db,
            "SELECT id, name, runtime_type, version, version_manager, project_path, is_active, created_at, "
            "updated_at, installation_status, installation_started_at, installation_completed_at, "
            "installation_error, configuration_data FROM runtime_environments",
            [&](sqlite3_stmt* s) {
                // The list follows the struct, not the SELECT, so the column numbers jump: status,
                // error and configuration (9, 12, 13) come before the active flag (6).
                auto e = std::make_unique<PlainEnvironment>();
                *e = {textAt(s, 0),
                      textAt(s, 1),
                      textAt(s, 2),
                      textAt(s, 3),
                      textAt(s, 4),
                      textAt(s, 5),
                      textAt(s, 9),
                      textAt(s, 12),
                      textAt(s, 13),
                      sqlite3_column_int(s, 6) != 0,
                      sqlite3_column_double(s, 7),
                      sqlite3_column_double(s, 8),
                      sqlite3_column_double(s, 10),
                      sqlite3_column_double(s, 11),
                      {}};
                // The pointer is taken before the move empties `e`. It stays valid afterwards,
                // because moving a unique_ptr, or growing the vector of them, does not move the
                // record itself.
                environmentById.emplace(e->id, e.get());
                environments.push_back(std::move(e));
            });
    eachRow(db, "SELECT id FROM installation_tasks", [](sqlite3_stmt*) {});
    eachRow(
        db,
        "SELECT id, name, project_path, domain, aliases, http_port, https_port, has_ssl, auto_start, "
        "created_at, updated_at, status_raw_value, organization_id, project_type_raw_value, deployment_type, "
        "hatchbox_app_id, hatchbox_account_id, hatchbox_deploy_token, hatchbox_bearer_token, "
        "hatchbox_enabled, "
        "kamal_enabled, custom_caddy_config, use_custom_caddy_config FROM project_sites",
        [&](sqlite3_stmt* s) {
            // Again in struct order: after the first five columns come the other texts (12 to 16
            // and 21), then the integers, the flags and the two times.
            auto p = std::make_unique<PlainSite>();
            *p = {textAt(s, 0),
                  textAt(s, 1),
                  textAt(s, 2),
                  textAt(s, 3),
                  textAt(s, 4),
                  textAt(s, 12),
                  textAt(s, 13),
                  textAt(s, 14),
                  textAt(s, 15),
                  textAt(s, 16),
                  textAt(s, 21),
                  sqlite3_column_int64(s, 5),
                  sqlite3_column_int64(s, 6),
                  sqlite3_column_int64(s, 11),
                  sqlite3_column_int(s, 7) != 0,
                  sqlite3_column_int(s, 8) != 0,
                  sqlite3_column_int(s, 19) != 0,
                  sqlite3_column_int(s, 20) != 0,
                  sqlite3_column_int(s, 22) != 0,
                  sqlite3_column_double(s, 9),
                  sqlite3_column_double(s, 10),
                  {}};
            // These two token columns have no field in the struct. They are read and dropped so
            // that the baseline still pays for fetching them.
            textAt(s, 17), textAt(s, 18);
            siteById.emplace(p->id, p.get());
            sites.push_back(std::move(p));
        });
    // Each link is entered on both sides, as a site's environment and as an environment's site. A
    // link whose site or environment was not loaded is skipped.
    eachRow(db, "SELECT site_id, environment_id, position FROM site_environments", [&](sqlite3_stmt* s) {
        auto site = siteById.find(textAt(s, 0));
        auto env = environmentById.find(textAt(s, 1));
        if (site != siteById.end() && env != environmentById.end()) {
            site->second->environments.push_back(env->second);
            env->second->sites.push_back(site->second);
        }
    });
    // eachRow has finalized its statements by now, so the connection can close at once.
    sqlite3_close_v2(db);
    return sites.size();
}
} // namespace

static void BM_LoadStore(benchmark::State& state) {
    const QString path = fixture().path;
    for (auto _ : state) {
        // The store is destroyed at the end of each pass, so the time covers opening, fetching and
        // tearing down, as plainLoad's time covers freeing its records.
        auto store = ModelStore::open(path, fixture().secureStore, fixture().ports);
        benchmark::DoNotOptimize(store.value()->mainContext().fetch<ProjectSite>().size());
    }
}
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond);

static void BM_LoadStorePlainSqlite(benchmark::State& state) {
    // Converted once outside the loop, so that the encoding is not timed.
    const QByteArray path = fixture().path.toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainLoad(path));
}
BENCHMARK(BM_LoadStorePlainSqlite)->Unit(benchmark::kMillisecond);

// The two loads interleaved, one of each per iteration, so a change in the machine's load hits both
// alike; the counters are the medians and their ratio (the figure to read on a busy machine).
static void BM_LoadStoreAgainstPlainSqlite(benchmark::State& state) {
    const QByteArray plainPath = fixture().path.toUtf8();
    std::vector<double> store, plain;
    QElapsedTimer timer;
    for (auto _ : state) {
        // The inner block destroys the store before the timer is read, so its teardown counts and
        // its connection is not left open during the plain load.
        timer.start();
        {
            auto opened = ModelStore::open(fixture().path, fixture().secureStore, fixture().ports);
            benchmark::DoNotOptimize(opened.value()->mainContext().fetch<ProjectSite>().size());
        }
        store.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        benchmark::DoNotOptimize(plainLoad(plainPath));
        plain.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Takes a copy, so sorting leaves the samples in their order. For an even count it picks the
    // upper of the two middle values: with 200 samples, index 100.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.at(v.size() / 2);
    };
    state.counters["store_ms"] = median(store);
    state.counters["plain_ms"] = median(plain);
    // A ratio of the two medians, not a median of per-pass ratios; above 1 the store is the
    // slower.
    state.counters["ratio"] = median(store) / median(plain);
}
// The fixed count gives each side 200 samples for its median.
BENCHMARK(BM_LoadStoreAgainstPlainSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

static void BM_SaveOneChangedSite(benchmark::State& state) {
    // Opened outside the loop, so only the rename and the save are timed. The store must stay
    // alive as long as `ctx` and `site` are used.
    auto store = std::move(ModelStore::open(fixture().path, fixture().secureStore, fixture().ports)).value();
    ModelContext& ctx = store->mainContext();
    // Index 500 exists because the fixture saves 1,000 sites.
    ProjectSite* site = ctx.fetch<ProjectSite>()[500];
    const QString names[2] = {QStringLiteral("Renamed A"), QStringLiteral("Renamed B")};
    int n = 0;
    for (auto _ : state) {
        // The names alternate, B on the first pass and A on the second, so each pass changes the
        // name the pass before it set. Setting the same name again could leave nothing to save.
        site->setName(names[++n % 2]);
        if (!ctx.save().ok())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveOneChangedSite)->Unit(benchmark::kMicrosecond);

// The baseline: the same change as one prepared UPDATE of one row, kept prepared across saves.
static void BM_SaveOneChangedSitePlainSqlite(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(fixture().path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    sqlite3_stmt* id = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM project_sites LIMIT 1 OFFSET 500", -1, &id, nullptr);
    sqlite3_step(id);
    // textAt copies the id, which has to outlive the statement it was read from.
    const std::string siteId = textAt(id, 0);
    sqlite3_finalize(id);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE project_sites SET name = ? WHERE id = ?", -1, &update, nullptr);
    const char* names[2] = {"Renamed A", "Renamed B"};
    int n = 0;
    for (auto _ : state) {
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(update);
        // SQLITE_STATIC tells SQLite not to copy the text, which holds because the literals and
        // `siteId` outlive the statement.
        sqlite3_bind_text(update, 1, names[++n % 2], -1, SQLITE_STATIC);
        sqlite3_bind_text(update, 2, siteId.c_str(), int(siteId.size()), SQLITE_STATIC);
        // No transaction is open, so each UPDATE commits on its own, and the commit is part of the
        // time.
        if (sqlite3_step(update) != SQLITE_DONE)
            state.SkipWithError("update failed");
    }
    // Finalized before the close, since sqlite3_close_v2 would otherwise keep the connection alive
    // until its last statement is gone.
    sqlite3_finalize(update);
    sqlite3_close_v2(db);
}
BENCHMARK(BM_SaveOneChangedSitePlainSqlite)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fixture(); // built before any timing
    // Takes the benchmark library's own flags, such as a filter, out of the arguments. The fixture
    // is built whichever benchmarks are chosen.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
