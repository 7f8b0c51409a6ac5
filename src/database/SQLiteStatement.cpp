/*
 * Runs one SQL statement on an open SQLite connection and gathers its whole result, as rows of
 * QVariant or as a CompactResult. Both runners take one path: hold the connection's mutex, watch
 * the cancellation flag, prepare, arm the interrupt, step to the end, then read the change count.
 * The guards are locals, so their order of declaration is part of the design: on return the
 * interrupt is disarmed first, then the statement is finalized, the progress handler removed and
 * the mutex left. Error messages are read before that unwinding starts.
 */
#include "database/SQLiteAdapter.h"

#include <QElapsedTimer>

#include <sqlite3.h>

namespace velmora::database {

namespace {

// SQLite keeps one message per connection and the next call may overwrite it, so this must run
// straight after the failing call, with the mutex still held. The text is copied into the QString.
DatabaseAdapterError errorOf(sqlite3* db) {
    return DatabaseAdapterError::queryFailed(QString::fromUtf8(sqlite3_errmsg(db)));
}

// Keeps the connection to one statement from prepare to finalize: the change count and the error
// message read afterwards belong to this statement, not to one that another thread ran meanwhile.
class ConnectionLock {
public:
    explicit ConnectionLock(sqlite3* db)
        : m_mutex(sqlite3_db_mutex(db)) {
        // The mutex is recursive, so the sqlite3 calls made while it is held can enter it again on
        // the same thread. In a threading mode without a connection mutex the pointer is null, and
        // entering or leaving it does nothing.
        sqlite3_mutex_enter(m_mutex);
    }
    ~ConnectionLock() { sqlite3_mutex_leave(m_mutex); }
    // A copy would leave the mutex a second time.
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    sqlite3_mutex* m_mutex;
};

// SQLite takes a non-zero return as a request to stop: sqlite3_step then fails with
// SQLITE_INTERRUPT, which the runners report like other errors.
int stopWhenCancelled(void* flag) {
    return static_cast<std::atomic_bool*>(flag)->load() ? 1 : 0;
}

// Watches the cancellation flag while the statement steps.
class ProgressWatch {
public:
    ProgressWatch(sqlite3* db, const QueryControl& control)
        : m_db(db) {
        // SQLite calls back about every 1000 virtual machine instructions. It receives a bare
        // pointer, so `control` must keep the flag alive until the destructor removes the handler.
        // A connection has one handler; this replaces whichever was set before.
        sqlite3_progress_handler(db, 1000, stopWhenCancelled, control.cancelled.get());
    }
    ~ProgressWatch() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    ProgressWatch(const ProgressWatch&) = delete;
    ProgressWatch& operator=(const ProgressWatch&) = delete;

private:
    sqlite3* m_db;
};

// Lets QueryControl::cancel() stop the statement at once through sqlite3_interrupt, also inside a
// long sort where the progress handler is seldom called. Armed after the statement is prepared and
// disarmed before it is finalized, both while the connection is held, so a cancel that arrives
// late reaches nobody else's statement.
class InterruptWatch {
public:
    // The shared pointer is copied so that the object armed here still exists to be disarmed, even
    // if the caller lets go of its QueryControl.
    InterruptWatch(sqlite3* db, const QueryControl& control)
        : m_interrupt(control.interrupt) {
        // The callback holds a bare `db`, valid because the guard disarms before the runner
        // returns. sqlite3_interrupt may be called from another thread without the connection
        // mutex, which the running statement holds.
        if (m_interrupt)
            m_interrupt->arm([db] { sqlite3_interrupt(db); });
    }
    ~InterruptWatch() {
        if (m_interrupt)
            m_interrupt->disarm();
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    std::shared_ptr<QueryInterrupt> m_interrupt;
};

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    // Finalizing null does nothing, so the early returns after a failed or empty prepare need no
    // special case.
    ~Statement() { sqlite3_finalize(stmt); }
};

// Binds by the variant's own type, so that SQLite stores and compares a number as a number and not
// as text. `index` counts from 1. The result is an SQLite code, which bindAll checks.
int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
        // SQLite has no boolean type; without this case true would reach the default branch and be
        // bound as the text "true".
        return sqlite3_bind_int64(stmt, index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy; `bytes` is gone when this function
        // returns, long before the statement steps.
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                   SQLITE_TRANSIENT);
    }
    default: {
        // Text, and any other kind in its text form.
        const QByteArray utf8 = value.toString().toUtf8();
        return sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

// Asks for the type before reading the value, since reading a column in another form can convert
// it and leave its type undefined. The results own their data: SQLite's pointers last only until
// the next step.
QVariant columnValue(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        // The byte count is asked after sqlite3_column_text, so it measures the UTF-8 form: "é"
        // gives 2. Passing it also keeps text that contains a zero character whole.
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
        // A zero-length blob has no data pointer; it is still an empty value, not a NULL.
        const void* data = sqlite3_column_blob(stmt, column);
        const int size = sqlite3_column_bytes(stmt, column);
        return QVariant(data ? QByteArray(static_cast<const char*>(data), size) : QByteArray("", 0));
    }
    default:
        // NULL becomes an invalid QVariant, which bindValue turns back into NULL.
        return {};
    }
}

// A statement that returns no rows by nature, such as a plain UPDATE, has no columns; the runners
// use the empty list to choose how affectedRows is counted.
std::vector<ColumnInfo> resultColumns(sqlite3_stmt* stmt) {
    std::vector<ColumnInfo> columns;
    const int count = sqlite3_column_count(stmt);
    columns.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Null for an expression such as count(*), which has no declared type; it is then treated
        // as TEXT.
        const char* declared = sqlite3_column_decltype(stmt, i);
        ColumnInfo column;
        column.name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        column.dataType =
            normalizedColumnType(declared ? QString::fromUtf8(declared) : QStringLiteral("TEXT"));
        columns.push_back(std::move(column));
    }
    return columns;
}

DatabaseResult<void> bindAll(sqlite3* db, sqlite3_stmt* stmt, const QVariantList& values) {
    const int placeholders = sqlite3_bind_parameter_count(stmt);
    // SQLite would leave a placeholder without a value as NULL and run anyway, so a mismatch is
    // refused here. The count is the highest parameter number: a statement using ?1 twice takes
    // one value.
    if (placeholders != values.size())
        return DatabaseResult<void>::failure(DatabaseAdapterError::queryFailed(
            QStringLiteral("the statement has %1 placeholders but %2 values were given")
                .arg(placeholders)
                .arg(values.size())));
    for (int i = 0; i < values.size(); ++i)
        if (bindValue(stmt, i + 1, values.at(i)) != SQLITE_OK)
            return DatabaseResult<void>::failure(errorOf(db));
    return {};
}

} // namespace

DatabaseResult<QueryResult> runSqliteStatement(sqlite3* db, const QString& sql, const QVariantList& values,
                                               const QueryControl& control) {
    using R = DatabaseResult<QueryResult>;
    // Started before the lock, so executionTime includes any wait for the connection.
    QElapsedTimer timer;
    timer.start();
    ConnectionLock lock(db);
    ProgressWatch watch(db, control);
    // Catches a cancel that came during the wait for the connection, before anything is prepared.
    if (control.isCancelled())
        return R::failure(DatabaseAdapterError::queryFailed(QStringLiteral("interrupted")));
    // The total also counts rows changed by triggers. With 40 before and 43 after, the statement
    // changed 3; the held mutex keeps other threads' changes out of the difference.
    const int64_t changesBefore = sqlite3_total_changes64(db);

    Statement st;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st.stmt, nullptr) != SQLITE_OK)
        return R::failure(errorOf(db));
    if (!st.stmt) // the text holds no statement, only blanks or comments
        return QueryResult{};
    if (auto bound = bindAll(db, st.stmt, values); !bound)
        return R::failure(bound.error());

    InterruptWatch interruptible(db, control);
    // A cancel that came before the interrupt was armed had nothing to fire, so the flag is read
    // again before the first step.
    if (control.isCancelled())
        return R::failure(DatabaseAdapterError::queryFailed(QStringLiteral("interrupted")));
    QueryResult result;
    result.columns = resultColumns(st.stmt);
    const int columnCount = int(result.columns.size());
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
        QueryResult::Row row;
        row.reserve(columnCount);
        for (int i = 0; i < columnCount; ++i)
            row.append(columnValue(st.stmt, i));
        result.rows.push_back(std::move(row));
    }
    // Any end other than SQLITE_DONE, an interrupt included, fails the run, and the rows gathered
    // so far are dropped.
    if (rc != SQLITE_DONE)
        return R::failure(errorOf(db));
    // A statement with columns reports the rows it returned, even INSERT ... RETURNING; one
    // without reports the rows it changed.
    result.affectedRows =
        columnCount > 0 ? int64_t(result.rows.size()) : sqlite3_total_changes64(db) - changesBefore;
    result.executionTime = double(timer.nsecsElapsed()) / 1e9;
    return result;
}

namespace {

// Takes the same cases as columnValue but writes straight into the result, without a QVariant per
// cell. Each branch adds exactly one cell, NULL included, so that a row stays aligned with its
// columns.
void appendCell(CompactResult& result, sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        result.addInteger(sqlite3_column_int64(stmt, column));
        return;
    case SQLITE_FLOAT:
        result.addReal(sqlite3_column_double(stmt, column));
        return;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        result.addText(text, size_t(sqlite3_column_bytes(stmt, column)));
        return;
    }
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(stmt, column);
        result.addBlob(data, size_t(sqlite3_column_bytes(stmt, column)));
        return;
    }
    default:
        result.addNull();
    }
}

} // namespace

// The counterpart of runSqliteStatement for statements without values: nothing is bound, so a
// placeholder in `sql` would count as NULL. Cancellation is checked once, after arming.
DatabaseResult<CompactResult> runCompactSqliteStatement(sqlite3* db, const QString& sql, const QueryControl& control) {
    using R = DatabaseResult<CompactResult>;
    QElapsedTimer timer;
    timer.start();
    ConnectionLock lock(db);
    ProgressWatch watch(db, control);
    const int64_t changesBefore = sqlite3_total_changes64(db);

    Statement st;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st.stmt, nullptr) != SQLITE_OK)
        return R::failure(errorOf(db));
    // Blank or comment-only text succeeds with an empty result.
    if (!st.stmt)
        return CompactResult{};
    InterruptWatch interruptible(db, control);
    if (control.isCancelled())
        return R::failure(DatabaseAdapterError::queryFailed(QStringLiteral("interrupted")));

    CompactResult result;
    result.columns = resultColumns(st.stmt);
    const int columnCount = result.columnCount();
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
        // Cells carry no column number, so they go in from left to right between beginRow and
        // endRow.
        result.beginRow();
        for (int i = 0; i < columnCount; ++i)
            appendCell(result, st.stmt, i);
        result.endRow();
    }
    if (rc != SQLITE_DONE)
        return R::failure(errorOf(db));
    result.squeeze();
    result.affectedRows =
        columnCount > 0 ? int64_t(result.rowCount()) : sqlite3_total_changes64(db) - changesBefore;
    result.executionTime = double(timer.nsecsElapsed()) / 1e9;
    return result;
}

} // namespace velmora::database
