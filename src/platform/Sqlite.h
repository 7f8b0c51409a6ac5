#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <array>
#include <cstdint>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {

struct SqliteError {
    int code = 0;
    QString message;
};

class SqliteStatement;

// An owned connection to one SQLite database file.
class SqliteDatabase {
public:
    enum class Mode { ReadWriteCreate, ReadWrite, ReadOnly };
    // Shared: every call on the connection takes the connection's lock, so threads may share it.
    // OneThread: the connection is only ever used by one thread at a time and takes no lock.
    enum class Threading { Shared, OneThread };

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    static Result<SqliteDatabase, SqliteError> open(const QString& path, Mode mode = Mode::ReadWriteCreate,
                                                    Threading threading = Threading::Shared);

    bool isOpen() const { return m_db != nullptr; }
    void close();

    // Runs one or more statements that take no parameters.
    Result<void, SqliteError> exec(const QString& sql);
    Result<SqliteStatement, SqliteError> prepare(const QString& sql);

    // The first column of the first row of a query, or an invalid QVariant when it yields no row.
    Result<QVariant, SqliteError> scalar(const QString& sql);

    int64_t lastInsertRowId() const;
    int changes() const;
    SqliteError lastError() const;
    sqlite3* handle() const { return m_db; }

private:
    explicit SqliteDatabase(sqlite3* db)
        : m_db(db) {}
    sqlite3* m_db = nullptr;
};

// A prepared statement. Parameters are bound with 1-based indexes; columns read 0-based.
class SqliteStatement {
public:
    enum class Step { Row, Done };

    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, int64_t value);
    SqliteStatement& bind(int index, int value) { return bind(index, int64_t(value)); }
    SqliteStatement& bind(int index, bool value) { return bind(index, int64_t(value ? 1 : 0)); }
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bind(int index, const QString& value);
    // Text already in UTF-8, bound without a copy: the bytes are read when the statement runs, so
    // they must stay as they are until it has run and been reset.
    SqliteStatement& bindText(int index, QByteArrayView utf8);
    SqliteStatement& bind(int index, const QUuid& id); // as its upper-case text
    SqliteStatement& bindBlob(int index, const QByteArray& value);
    SqliteStatement& bindNull(int index);
    SqliteStatement& bind(int index, const QVariant& value); // null, integer, real, text or bytes

    Result<Step, SqliteError> step();
    // Steps to completion, for statements that return no rows.
    Result<void, SqliteError> run();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    int64_t int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // The UTF-8 text of a column, valid until the next step or reset.
    QByteArrayView textView(int column) const;
    // A column holding the text of an id; a null id when it holds anything else.
    QUuid uuid(int column) const;
    // The id a column's text (from textView) holds, as uuid() reads it.
    static QUuid uuidOf(QByteArrayView text);
    // The text an id is bound as: its 8-4-4-4-12 upper-case hex digits.
    static std::array<char, 36> idText(const QUuid& id);
    QByteArray blob(int column) const;
    QVariant value(int column) const; // typed by the stored value's type

private:
    friend class SqliteDatabase;
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt, bool unlocked)
        : m_db(db)
        , m_stmt(stmt)
        , m_unlocked(unlocked) {}
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_unlocked = false; // the connection takes no lock of its own (Threading::OneThread)
};

// Begins a transaction; rolls back on destruction unless commit() succeeded.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool begun() const { return m_begun; }
    const SqliteError& beginError() const { return m_beginError; }
    Result<void, SqliteError> commit();

private:
    SqliteDatabase& m_db;
    bool m_begun = false;
    bool m_done = false;
    SqliteError m_beginError;
};

} // namespace velmora
