/*
 * Wraps SQLite's C interface in owning, move-only objects that report failures as values. An open
 * connection compiles SQL into statements; a statement is bound, stepped, read column by column,
 * then reset for another round or finalized with its object. Multi-statement writes run inside a
 * transaction object that undoes them unless they were committed. Text crosses the boundary as
 * UTF-8, and ids are stored as 36-character text. Whether the connection has a mutex is noted in
 * each statement at preparation and decides how its text columns are read.
 */
#include "platform/Sqlite.h"

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <optional>


namespace velmora {

namespace {
// The connection's message describes its most recent call, so this has to run before anything else
// touches the connection. Without a connection, only the general text for the code is available.
SqliteError errorOf(sqlite3* db, int code) {
    return SqliteError{code,
                       db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code))};
}

// A connection's page cache takes memory page by page as it reads, instead of reserving twenty
// pages when it is first used (320 KB for the mail store's 16 KB pages, most of it never filled
// for a small store). Set once, before SQLite's first use in the process; where SQLite was started
// earlier by other code, its default stays.
void reservePageCacheOnDemand() {
    static const bool configured = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK;
    (void)configured;
}
} // namespace

SqliteDatabase::~SqliteDatabase() {
    close();
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : m_db(other.m_db) {
    // The source gives up the handle; otherwise both destructors would close the same connection.
    other.m_db = nullptr;
}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        close();
        m_db = other.m_db;
        other.m_db = nullptr;
    }
    return *this;
}

Result<SqliteDatabase, SqliteError> SqliteDatabase::open(const QString& path, Mode mode,
                                                         Threading threading) {
    int flags = threading == Threading::Shared ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    // Has to precede the open below: opening initializes SQLite, which refuses this setting from
    // then on.
    reservePageCacheOnDemand();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It carries the message, so
        // the error is copied out first, and it still has to be closed.
        SqliteError err = errorOf(db, rc);
        sqlite3_close_v2(db);
        return Result<SqliteDatabase, SqliteError>::failure(err);
    }
    // From here on, failures carry the detailed code, with the basic one in the low byte: 517
    // (SQLITE_BUSY_SNAPSHOT) is 5 (SQLITE_BUSY) + 2 * 256. Compare `code & 0xff` to test for the
    // basic kind.
    sqlite3_extended_result_codes(db, 1);
    // A call that meets another connection's lock retries for up to 5000 ms before it fails as
    // busy, blocking its thread meanwhile.
    sqlite3_busy_timeout(db, 5000);
    return SqliteDatabase(db);
}

void SqliteDatabase::close() {
    if (m_db) {
        // With statements still unfinalized, this form of close defers the real closing until the
        // last of them is finalized, so a statement may be destroyed after its database object.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

Result<void, SqliteError> SqliteDatabase::exec(const QString& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The message is SQLite's own allocation: it is copied into the error first, then released
        // with sqlite3_free, which accepts null.
        SqliteError err{rc, message ? QString::fromUtf8(message) : errorOf(m_db, rc).message};
        sqlite3_free(message);
        return Result<void, SqliteError>::failure(err);
    }
    return {};
}

// Only the first statement in the text is compiled, and whatever follows it is ignored; exec() is
// the one that runs several.
Result<SqliteStatement, SqliteError> SqliteDatabase::prepare(const QString& sql) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return Result<SqliteStatement, SqliteError>::failure(errorOf(m_db, rc));
    }
    // A connection opened with Threading::OneThread has no mutex, so a null one here tells
    // textView() that it may take its shorter path.
    return SqliteStatement(m_db, stmt, sqlite3_db_mutex(m_db) == nullptr);
}

Result<QVariant, SqliteError> SqliteDatabase::scalar(const QString& sql) {
    auto stmt = prepare(sql);
    if (!stmt)
        return Result<QVariant, SqliteError>::failure(stmt.error());
    auto step = stmt.value().step();
    if (!step)
        return Result<QVariant, SqliteError>::failure(step.error());
    if (step.value() == SqliteStatement::Step::Done)
        return QVariant();
    // value() copies text and bytes out of SQLite, so the result outlives the statement, which is
    // finalized on return. Further rows are never fetched.
    return stmt.value().value(0);
}

int64_t SqliteDatabase::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(m_db);
}
int SqliteDatabase::changes() const {
    return sqlite3_changes(m_db);
}
SqliteError SqliteDatabase::lastError() const {
    return errorOf(m_db, sqlite3_extended_errcode(m_db));
}

SqliteStatement::~SqliteStatement() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db)
    , m_stmt(other.m_stmt)
    , m_unlocked(other.m_unlocked) {
    // A null statement marks the moved-from object as empty; finalizing it would be harmless, but
    // the destructor skips it.
    other.m_stmt = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_unlocked = other.m_unlocked;
        other.m_stmt = nullptr;
    }
    return *this;
}

// Parameters can be set only before the first step or after reset(): SQLite refuses to bind on a
// statement that is under way. Returning the statement lets calls be chained.
SqliteStatement& SqliteStatement::bind(int index, int64_t value) {
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value) {
    sqlite3_bind_double(m_stmt, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which it must, as the buffer
    // dies on return.
    sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
    return *this;
}

SqliteStatement& SqliteStatement::bindText(int index, QByteArrayView utf8) {
    // A null view is still empty text, as an empty QString is: SQLite takes a null pointer for NULL.
    sqlite3_bind_text64(m_stmt, index, utf8.data() ? utf8.data() : "", sqlite3_uint64(utf8.size()), SQLITE_STATIC,
                        SQLITE_UTF8);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QUuid& id) {
    const std::array<char, 36> text = idText(id);
    // The array has no terminating zero, so its length is passed explicitly.
    sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}

std::array<char, 36> SqliteStatement::idText(const QUuid& id) {
    // Written without a QString, two digits a byte from a table: ids are bound on every save and
    // compared by the thousand at load.
    static constexpr std::array<char, 512> kPairs = [] {
        constexpr char kDigits[] = "0123456789ABCDEF";
        std::array<char, 512> pairs{};
        // Byte b has its two digits at 2 * b: for 0xA7 (167), entry 334 is 'A' and entry 335 is
        // '7'.
        for (std::size_t b = 0; b < 256; ++b) {
            pairs[2 * b] = kDigits[b >> 4];
            pairs[2 * b + 1] = kDigits[b & 0xf];
        }
        return pairs;
    }();
    std::array<char, 36> text;
    // Only the low eight bits count, so callers shift without masking: with data1 = 0x12345678,
    // `data1 >> 16` is 0x1234 and writes "34" at position 2.
    const auto put = [&text](std::size_t at, uint byte) {
        std::memcpy(&text[at], &kPairs[2 * (byte & 0xff)], 2);
    };
    put(0, id.data1 >> 24);
    put(2, id.data1 >> 16);
    put(4, id.data1 >> 8);
    put(6, id.data1);
    text[8] = '-';
    put(9, id.data2 >> 8);
    put(11, id.data2);
    text[13] = '-';
    put(14, id.data3 >> 8);
    put(16, id.data3);
    text[18] = '-';
    put(19, id.data4[0]);
    put(21, id.data4[1]);
    text[23] = '-';
    // The last six bytes fill positions 24 to 35: i = 2 writes at 24, i = 7 at 34.
    for (std::size_t i = 2; i < 8; ++i)
        put(24 + 2 * (i - 2), id.data4[i]);
    return text;
}

SqliteStatement& SqliteStatement::bindBlob(int index, const QByteArray& value) {
    sqlite3_bind_blob64(m_stmt, index, value.constData(), sqlite3_uint64(value.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return bindNull(index);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        // The cast picks the int64_t overload; where int64_t is `long`, a plain long long would
        // match several overloads equally well.
        return bind(index, int64_t(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(index, value.toDouble());
    case QMetaType::QByteArray:
        return bindBlob(index, value.toByteArray());
    default:
        return bind(index, value.toString());
    }
}

Result<SqliteStatement::Step, SqliteError> SqliteStatement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    return Result<Step, SqliteError>::failure(errorOf(m_db, rc));
}

// Rows that do come are stepped over unread. The statement is not reset afterwards, so call
// reset() before binding it again.
Result<void, SqliteError> SqliteStatement::run() {
    for (;;) {
        auto s = step();
        if (!s)
            return Result<void, SqliteError>::failure(s.error());
        if (s.value() == Step::Done)
            return {};
    }
}

void SqliteStatement::reset() {
    // Resetting alone keeps the old bindings. Clearing them makes a parameter that is not bound
    // next time NULL instead of last round's value.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int SqliteStatement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}
QString SqliteStatement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}
bool SqliteStatement::isNull(int column) const {
    // Ask this before reading the column as another type: after a conversion, the type SQLite
    // reports is undefined.
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}
int64_t SqliteStatement::int64(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}
double SqliteStatement::real(int column) const {
    return sqlite3_column_double(m_stmt, column);
}

// NULL becomes a null QString, while stored empty text becomes an empty one that is not null.
QString SqliteStatement::text(int column) const {
    const QByteArrayView utf8 = textView(column);
    return utf8.data() ? QString::fromUtf8(utf8) : QString();
}

QByteArrayView SqliteStatement::textView(int column) const {
    if (m_unlocked) {
        // Text and length from the column's value in one call into SQLite instead of two, each of
        // which would enter and leave the connection. The value is only safe to read this way on a
        // connection that no other thread uses, which is what a connection without a lock is.
        sqlite3_value* value = sqlite3_column_value(m_stmt, column);
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return p ? QByteArrayView(p, sqlite3_value_bytes(value)) : QByteArrayView();
    }
    // The text is fetched before its length, since fetching may convert the value to UTF-8 and so
    // change its byte count.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return p ? QByteArrayView(p, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
}

QUuid SqliteStatement::uuid(int column) const {
    return uuidOf(textView(column));
}

QUuid SqliteStatement::uuidOf(QByteArrayView text) {
    // QUuid reads the Latin-1 bytes as they stand, without a QString in between.
    return QUuid::fromString(QLatin1StringView(text));
}

QByteArray SqliteStatement::blob(int column) const {
    // SQLite returns a null pointer for a zero-length blob too, so this gives a null array for
    // both that and NULL; isNull() tells them apart.
    const void* p = sqlite3_column_blob(m_stmt, column);
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? QByteArray(static_cast<const char*>(p), n) : QByteArray();
}

QVariant SqliteStatement::value(int column) const {
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(int64(column));
    case SQLITE_FLOAT:
        return real(column);
    case SQLITE_TEXT:
        return text(column);
    case SQLITE_BLOB:
        return blob(column);
    default:
        return QVariant();
    }
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& db)
    : m_db(db) {
    // IMMEDIATE takes the write lock now, so contention with another writer shows up here and not
    // halfway through the work. A constructor returns nothing, so the outcome is kept for begun()
    // and commit().
    auto r = m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    m_begun = r.ok();
    if (!m_begun)
        m_beginError = r.error();
}

SqliteTransaction::~SqliteTransaction() {
    // A BEGIN that failed, for instance inside a transaction already open on this connection, must
    // not roll back that outer one.
    if (m_begun && !m_done)
        (void)m_db.exec(QStringLiteral("ROLLBACK"));
}

Result<void, SqliteError> SqliteTransaction::commit() {
    if (!m_begun)
        return Result<void, SqliteError>::failure(m_beginError);
    auto r = m_db.exec(QStringLiteral("COMMIT"));
    // After a failed COMMIT the flag stays false, so the caller may try again, and otherwise the
    // destructor rolls back.
    if (r)
        m_done = true;
    return r;
}

} // namespace velmora
