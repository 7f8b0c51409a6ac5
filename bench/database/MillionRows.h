/*
 * Builds a temporary project folder holding a SQLite table of 1,000,000 rows, and opens it three
 * ways for comparison. The constructor writes the config, fills the table through the plain
 * connection, then opens the read-only one and lastly connects the manager, blocking until that
 * finishes. A QCoreApplication must exist first, because the wait runs its event loop.
 */
#pragma once

// The 1,000,000-row table the database benchmarks share, in a project folder made once per run.
#include "database/DatabaseConnectionManager.h"
#include "platform/TaskOwner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>

namespace velmora::database {

// The project folder with its database, made once per run.
struct MillionRows {
    // Declared first so it is destroyed last: the folder is removed only after the manager and
    // queue are gone.
    QTemporaryDir dir;
    QString database;
    TaskOwner queue{QStringLiteral("bench.database"), TaskOwner::Kind::Concurrent};
    std::unique_ptr<DatabaseConnectionManager> manager;
    sqlite3* plain = nullptr;
    sqlite3* tuned = nullptr; // the plain library with the service's connection setting

    MillionRows() {
        database = dir.filePath(QStringLiteral("db/development.sqlite3"));
        QDir().mkpath(dir.filePath(QStringLiteral("db")));
        QDir().mkpath(dir.filePath(QStringLiteral("config")));
        QFile yml(dir.filePath(QStringLiteral("config/database.yml")));
        yml.open(QIODevice::WriteOnly);
        yml.write("development:\n  adapter: sqlite3\n  database: db/development.sqlite3\n");
        yml.close();
        sqlite3_open(database.toUtf8().constData(), &plain);
        // Values derive from i, so each run gets the same rows: i = 127 gives 'name 5710' (1005713
        // % 1000003), and each category gets 50,000 rows.
        sqlite3_exec(
            plain,
            "CREATE TABLE records (id INTEGER PRIMARY KEY, name TEXT NOT NULL, score REAL, "
            "category TEXT, created_at TEXT, updated_at TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
            "INSERT INTO records SELECT i, 'name ' || (i * 7919 % 1000003), (i * 7907 % 100003) / 10.0, "
            "'cat' || (i % 20), '2024-01-15 10:30:00', '2024-01-15 10:30:00' FROM n;",
            nullptr, nullptr, nullptr);
        // A read-only open creates no file, so this must follow the fill.
        sqlite3_open_v2(database.toUtf8().constData(), &tuned, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(tuned, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
        manager = std::make_unique<DatabaseConnectionManager>([this] { return dir.path(); }, queue);
        bool done = false;
        // The callback writes to a local by reference, so the constructor must not return before
        // it has run.
        manager->connect([&done](const DatabaseResult<void>& r) {
            if (!r)
                qFatal("%s", qPrintable(r.error().message()));
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    ~MillionRows() {
        sqlite3_close(plain);
        sqlite3_close(tuned);
    }
};

} // namespace velmora::database
