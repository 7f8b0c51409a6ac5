/*
 * Describes how the records are laid out in SQLite: one table for each record type, built from
 * columns that know how to read, bind and locate one member. column() takes a member pointer and
 * picks the readValue() and bindValue() overloads by the member's type, so a new member type needs
 * such a pair. Variants of column() swap in readers that reuse recently decoded text, since many
 * rows repeat the same few values. Those caches are kept per thread. createSql() joins the tables'
 * statements with the link table between sites and environments.
 */
#include "models/StoreSchema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

// Codecs from a member's type to a column's value. Times are seconds since 1970 as REAL; ids are
// upper-case text; enumerations their raw text; lists JSON arrays of strings.
void readValue(const SqliteStatement& s, int i, QString& out) {
    out = s.text(i);
}
void bindValue(SqliteStatement& s, int i, const QString& v) {
    s.bind(i, v);
}
// NULL and empty text stay distinct: the first reads as no value, the second as a value that is an
// empty string.
void readValue(const SqliteStatement& s, int i, std::optional<QString>& out) {
    out = s.isNull(i) ? std::nullopt : std::optional<QString>(s.text(i));
}
void bindValue(SqliteStatement& s, int i, const std::optional<QString>& v) {
    v ? s.bind(i, *v) : s.bindNull(i);
}
void readValue(const SqliteStatement& s, int i, int& out) {
    out = int(s.int64(i));
}
void bindValue(SqliteStatement& s, int i, int v) {
    s.bind(i, v);
}
// Any non-zero integer reads as true.
void readValue(const SqliteStatement& s, int i, bool& out) {
    out = s.int64(i) != 0;
}
void bindValue(SqliteStatement& s, int i, bool v) {
    s.bind(i, v);
}
void readValue(const SqliteStatement& s, int i, double& out) {
    out = s.real(i);
}
void bindValue(SqliteStatement& s, int i, double v) {
    s.bind(i, v);
}
void readValue(const SqliteStatement& s, int i, QByteArray& out) {
    out = s.blob(i);
}
void bindValue(SqliteStatement& s, int i, const QByteArray& v) {
    s.bindBlob(i, v);
}
void readValue(const SqliteStatement& s, int i, QUuid& out) {
    out = s.uuid(i);
}
void bindValue(SqliteStatement& s, int i, const QUuid& v) {
    s.bind(i, v);
}
void readValue(const SqliteStatement& s, int i, QDateTime& out) {
    // Rounded rather than truncated, because a decimal fraction of a second is seldom exact in
    // binary: a product of 1000.9999 must give 1001 ms, not 1000. The result is in UTC, whatever
    // zone the bound time had.
    out = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(s.real(i) * 1000.0)), Qt::UTC);
}
void bindValue(SqliteStatement& s, int i, const QDateTime& v) {
    s.bind(i, double(v.toMSecsSinceEpoch()) / 1000.0);
}
void readValue(const SqliteStatement& s, int i, std::optional<QDateTime>& out) {
    if (s.isNull(i)) {
        out.reset();
        return;
    }
    // emplace() makes an empty time inside the optional and returns a reference to it, which
    // selects the plain QDateTime overload to fill it in.
    readValue(s, i, out.emplace());
}
void bindValue(SqliteStatement& s, int i, const std::optional<QDateTime>& v) {
    // The QDateTime overload returns void, so the other branch is cast to void to give the
    // conditional a single type.
    v ? bindValue(s, i, *v) : void(s.bindNull(i));
}

// Aliases are a JSON array of strings. Domain names need no escapes, so the common forms are read
// without a JSON parser; anything else goes through one.
QStringList decodeList(QByteArrayView json) {
    if (json == "[]" || json.isEmpty())
        return {};
    // Four bytes is the shortest array that holds a string, [""]. A backslash anywhere rules out
    // this path, since an escaped quote would look like the end of a string.
    if (json.size() >= 4 && json.front() == '[' && json.back() == ']' &&
        !std::memchr(json.data(), '\\', std::size_t(json.size()))) {
        // The strings are found first, so that the list is made at its final size.
        QVarLengthArray<QByteArrayView, 8> strings;
        const QByteArrayView inner = json.sliced(1, json.size() - 2);
        qsizetype at = 0;
        // For ["a.test","b.test"] the inner text has 17 bytes. The first string ends at the quote
        // at 7, the comma at 8 is stepped over, and the second ends at 16. That moves the position
        // to 17, the end, and the list is built.
        while (at < inner.size()) {
            // Whatever breaks the strict pattern, such as a space, a number or a trailing comma,
            // leaves the loop. The strings found so far are then discarded and the parser starts
            // over on the whole text.
            if (inner[at] != '"')
                break;
            const qsizetype end = std::find(inner.begin() + at + 1, inner.end(), '"') - inner.begin();
            if (end == inner.size())
                break;
            // Only a view into the column's text; nothing is copied until the whole array has been
            // accepted.
            strings.append(inner.sliced(at + 1, end - at - 1));
            at = end + 1;
            if (at == inner.size()) {
                QStringList list;
                list.reserve(strings.size());
                for (const QByteArrayView s : strings)
                    list.append(QString::fromUtf8(s));
                return list;
            }
            if (inner[at] != ',')
                break;
            ++at;
        }
    }
    // Malformed text yields a null document, whose array is empty, so the result is an empty list
    // rather than an error. An element that is not a string becomes an empty string.
    QStringList list;
    for (const QJsonValue& v : QJsonDocument::fromJson(json.toByteArray()).array())
        list.append(v.toString());
    return list;
}
void readValue(const SqliteStatement& s, int i, QStringList& out) {
    out = decodeList(s.textView(i));
}
void bindValue(SqliteStatement& s, int i, const QStringList& v) {
    // Compact form matters for reading back: it puts no spaces between elements, which keeps lists
    // without escapes on the fast path of decodeList(). An empty list is written as "[]".
    s.bind(i, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(v)).toJson(QJsonDocument::Compact)));
}

// The value a column of few distinct texts (a type, a kind, a state) decodes to, kept with the text
// of the last row read: a row that repeats that text takes the value without decoding it again. The
// UTF-8 bytes are compared, which costs far less than comparing them with a decoded string. Each
// Key (a column, or a type of value) keeps its own.
template <auto Key, typename V, V (*decode)(QByteArrayView)> const V& lastDecoded(QByteArrayView text) {
    // Being thread-local, the pair needs no lock. The two start out consistent, with empty text
    // beside the value that empty text decodes to. The reference returned holds its value only
    // until the next call with the same arguments on this thread, so callers copy it.
    thread_local QByteArray lastText;
    thread_local V last = decode(QByteArrayView());
    // Only the directly preceding text is remembered: the sequence x, x, y, x decodes three times.
    if (text != lastText) {
        lastText = text.toByteArray();
        last = decode(text);
    }
    return last;
}

// The fallback does two jobs: it is the value for text that fromRaw does not recognise, and it is
// the cache key. Since the key carries the enumeration's type, different enumerations never share
// a cache, but two columns of the same enumeration with the same fallback would.
template <typename E, std::optional<E> (*fromRaw)(const QString&), E fallback> struct EnumCodec {
    static E decode(QByteArrayView text) { return fromRaw(QString::fromUtf8(text)).value_or(fallback); }
    static void read(const SqliteStatement& s, int i, E& out) {
        out = lastDecoded<fallback, E, decode>(s.textView(i));
    }
    static void bind(SqliteStatement& s, int i, E v) { s.bind(i, rawValue(v)); }
};
// Unrecognised text reads as Ruby here, and in the overloads below as Velmora, Installed and
// Downloading. The fallback is an ordinary value, so saving that member afterwards stores the
// fallback's text.
void readValue(const SqliteStatement& s, int i, RuntimeType& out) {
    EnumCodec<RuntimeType, runtimeTypeFromRaw, RuntimeType::Ruby>::read(s, i, out);
}
void bindValue(SqliteStatement& s, int i, RuntimeType v) {
    EnumCodec<RuntimeType, runtimeTypeFromRaw, RuntimeType::Ruby>::bind(s, i, v);
}
void readValue(const SqliteStatement& s, int i, VersionManager& out) {
    EnumCodec<VersionManager, versionManagerFromRaw, VersionManager::Velmora>::read(s, i, out);
}
void bindValue(SqliteStatement& s, int i, VersionManager v) {
    EnumCodec<VersionManager, versionManagerFromRaw, VersionManager::Velmora>::bind(s, i, v);
}
void readValue(const SqliteStatement& s, int i, InstallationStatus& out) {
    EnumCodec<InstallationStatus, installationStatusFromRaw, InstallationStatus::Installed>::read(s, i, out);
}
void bindValue(SqliteStatement& s, int i, InstallationStatus v) {
    EnumCodec<InstallationStatus, installationStatusFromRaw, InstallationStatus::Installed>::bind(s, i, v);
}
void readValue(const SqliteStatement& s, int i, InstallationPhase& out) {
    EnumCodec<InstallationPhase, installationPhaseFromRaw, InstallationPhase::Downloading>::read(s, i, out);
}
void bindValue(SqliteStatement& s, int i, InstallationPhase v) {
    EnumCodec<InstallationPhase, installationPhaseFromRaw, InstallationPhase::Downloading>::bind(s, i, v);
}

// The column of a member, read and written through the codec of the member's type.
template <typename> struct MemberTraits;
// Splits a member pointer's type into record and member: &Organization::m_name is a QString
// Organization::*, so Record is Organization.
template <typename T, typename V> struct MemberTraits<V T::*> { using Record = T; };

// The member is a template argument, so the functions below capture nothing. The pointers are
// named inside StoreSchema, which RuntimeEnvironment makes a friend; the code here can then reach
// private members without being a friend itself.
template <auto Member>
Column<typename MemberTraits<decltype(Member)>::Record> column(const char* name, const char* declaration) {
    using T = typename MemberTraits<decltype(Member)>::Record;
    return Column<T>{name, declaration,
                     [](T& r, const SqliteStatement& s, int i) { readValue(s, i, r.*Member); },
                     [](const T& r, SqliteStatement& s, int i) { bindValue(s, i, r.*Member); },
                     [](const T& r) -> const void* { return &(r.*Member); }};
}

QString decodeText(QByteArrayView text) {
    return QString::fromUtf8(text);
}

// A text column that takes few distinct values (a type, a kind): a row that repeats the value of
// the row before shares its string instead of making another.
template <auto Member>
Column<typename MemberTraits<decltype(Member)>::Record> repeatedTextColumn(const char* name,
                                                                           const char* declaration) {
    using T = typename MemberTraits<decltype(Member)>::Record;
    Column<T> c = column<Member>(name, declaration);
    // Only the reader is replaced; the binder and the address function from column() stay.
    // Assigning the remembered QString shares its data, which is what saves the allocation.
    c.read = [](T& r, const SqliteStatement& s, int i) {
        r.*Member = lastDecoded<Member, QString, decodeText>(s.textView(i));
    };
    return c;
}

// The text of a column that holds one of a few ids (the organization a site belongs to): a row
// whose text is one of the last few distinct ones read shares that one's string instead of making
// another. Sites of a few organizations come in any order, so one remembered value is not enough.
template <auto Key> QString recentText(QByteArrayView text) {
    // The remembered texts form a ring of eight slots, with values[i] the decoded form of
    // texts[i].
    constexpr int kKept = 8;
    thread_local QByteArray texts[kKept];
    thread_local QString values[kKept];
    thread_local int next = 0;
    // Handled before the search, because an unused slot also holds empty text. A view without data
    // gives a null string, and one with data gives an empty string that is not null.
    if (text.isEmpty())
        return text.data() ? QString::fromUtf8(text) : QString();
    for (int i = 0; i < kKept; ++i)
        if (!values[i].isNull() && texts[i] == text)
            return values[i];
    // The slot filled longest ago is overwritten, however recently it was matched: the ninth
    // distinct text replaces the first.
    texts[next] = text.toByteArray();
    values[next] = QString::fromUtf8(text);
    const QString& value = values[next];
    // Wraps from 7 back to 0.
    next = (next + 1) % kKept;
    return value;
}

template <auto Member>
Column<typename MemberTraits<decltype(Member)>::Record> recentOptionalTextColumn(const char* name,
                                                                                 const char* declaration) {
    using T = typename MemberTraits<decltype(Member)>::Record;
    Column<T> c = column<Member>(name, declaration);
    c.read = [](T& r, const SqliteStatement& s, int i) {
        // NULL is tested first so that it stays apart from empty text, which reads as a value.
        if (s.isNull(i))
            r.*Member = std::nullopt;
        else
            r.*Member = recentText<Member>(s.textView(i));
    };
    return c;
}

} // namespace

const Table<Organization>& StoreSchema::organizations() {
    using O = Organization;
    // The columns and the table are function-local statics: they are built once, on the first
    // call, and the reference returned stays valid from then on.
    static const Column<O> columns[] = {
        column<&O::m_id>("id", "TEXT PRIMARY KEY NOT NULL"),
        column<&O::m_name>("name", "TEXT NOT NULL"),
        column<&O::m_color>("color", "TEXT NOT NULL"),
        column<&O::m_isExpanded>("is_expanded", "INTEGER NOT NULL DEFAULT 1"),
        column<&O::m_createdAt>("created_at", "REAL NOT NULL"),
        column<&O::m_updatedAt>("updated_at", "REAL NOT NULL"),
    };
    static const Table<O> table{"organizations", columns};
    return table;
}

// The record's lists of sites and installation tasks have no column here. Those links are stored
// on the other side, in site_environments and in the tasks' environment_ref.
const Table<RuntimeEnvironment>& StoreSchema::environments() {
    using E = RuntimeEnvironment;
    static const Column<E> columns[] = {
        column<&E::m_id>("id", "TEXT PRIMARY KEY NOT NULL"),
        column<&E::m_name>("name", "TEXT NOT NULL"),
        column<&E::m_runtimeType>("runtime_type", "TEXT NOT NULL"),
        column<&E::m_version>("version", "TEXT NOT NULL"),
        column<&E::m_versionManager>("version_manager", "TEXT NOT NULL"),
        column<&E::m_projectPath>("project_path", "TEXT"),
        column<&E::m_isActive>("is_active", "INTEGER NOT NULL DEFAULT 0"),
        column<&E::m_createdAt>("created_at", "REAL NOT NULL"),
        column<&E::m_updatedAt>("updated_at", "REAL NOT NULL"),
        column<&E::m_installationStatus>("installation_status", "TEXT NOT NULL"),
        column<&E::m_installationStartedAt>("installation_started_at", "REAL"),
        column<&E::m_installationCompletedAt>("installation_completed_at", "REAL"),
        column<&E::m_installationError>("installation_error", "TEXT"),
        column<&E::m_configurationData>("configuration_data", "BLOB NOT NULL"),
    };
    static const Table<E> table{"runtime_environments", columns};
    return table;
}

// The environment appears twice: environment_id stores the task's own member and must be present,
// while environment_ref is a foreign key that may be NULL and is written from the linked object.
// Reading environment_ref does nothing.
const Table<InstallationTask>& StoreSchema::tasks() {
    using T = InstallationTask;
    // The owning environment is resolved by the context once every environment is loaded.
    static const Column<T> columns[] = {
        column<&T::m_id>("id", "TEXT PRIMARY KEY NOT NULL"),
        column<&T::m_environmentId>("environment_id", "TEXT NOT NULL"),
        column<&T::m_currentPhase>("current_phase", "TEXT NOT NULL"),
        column<&T::m_progress>("progress", "REAL NOT NULL DEFAULT 0"),
        column<&T::m_currentMessage>("current_message", "TEXT NOT NULL"),
        column<&T::m_startedAt>("started_at", "REAL NOT NULL"),
        column<&T::m_completedAt>("completed_at", "REAL"),
        column<&T::m_errorMessage>("error_message", "TEXT"),
        column<&T::m_stepsData>("steps_data", "BLOB NOT NULL"),
        {"environment_ref", "TEXT REFERENCES runtime_environments(id) ON DELETE CASCADE",
         [](T&, const SqliteStatement&, int) {},
         [](const T& t, SqliteStatement& s, int i) {
             // A task that is not linked to an environment stores NULL, which a foreign key
             // accepts.
             t.m_environment ? void(s.bind(i, t.m_environment->id())) : void(s.bindNull(i));
         },
         [](const T& t) -> const void* { return &t.m_environment; }},
    };
    // SQLite does not index a referencing column by itself. Without this index, deleting an
    // environment would scan all tasks to find the rows to cascade to.
    static const Table<T> table{"installation_tasks", columns, "",
                                "CREATE INDEX installation_tasks_by_environment "
                                "ON installation_tasks(environment_ref);\n"};
    return table;
}

namespace {
// Tokens that an earlier store kept in its own columns: read so that they still work, and moved
// to the secure store by the context; never written again.
template <auto Member> Column<ProjectSite> oldTokenColumn(const char* name) {
    return {name,
            "TEXT NOT NULL DEFAULT ''",
            [](ProjectSite& p, const SqliteStatement& s, int i) {
                const QByteArrayView text = s.textView(i);
                // Empty text means that no token was kept here, so the secret keeps its initial
                // state instead of being marked as known with an empty value.
                if (text.isEmpty())
                    return;
                auto& secret = p.*Member;
                secret.state = SecretState::Known;
                secret.value = QString::fromUtf8(text);
                // Remembers where the value came from, which tells it apart from a token that is
                // known from elsewhere.
                secret.inOldColumn = true;
            },
            [](const ProjectSite&, SqliteStatement&, int) {},
            [](const ProjectSite& p) -> const void* { return &(p.*Member); },
            false};
}
} // namespace

const Table<ProjectSite>& StoreSchema::sites() {
    using P = ProjectSite;
    // The organization is stored as plain text without REFERENCES, so deleting an organization's
    // row does not make the database clear or check this column. The status is stored as its
    // integer, while the project and deployment types are text and use the reader that remembers
    // the last row.
    static const Column<P> columns[] = {
        column<&P::m_id>("id", "TEXT PRIMARY KEY NOT NULL"),
        column<&P::m_name>("name", "TEXT NOT NULL"),
        column<&P::m_projectPath>("project_path", "TEXT NOT NULL"),
        column<&P::m_domain>("domain", "TEXT NOT NULL"),
        column<&P::m_aliases>("aliases", "TEXT NOT NULL DEFAULT '[]'"),
        column<&P::m_httpPort>("http_port", "INTEGER NOT NULL"),
        column<&P::m_httpsPort>("https_port", "INTEGER NOT NULL"),
        column<&P::m_hasSSL>("has_ssl", "INTEGER NOT NULL DEFAULT 0"),
        column<&P::m_autoStart>("auto_start", "INTEGER NOT NULL DEFAULT 0"),
        column<&P::m_createdAt>("created_at", "REAL NOT NULL"),
        column<&P::m_updatedAt>("updated_at", "REAL NOT NULL"),
        column<&P::m_statusRawValue>("status_raw_value", "INTEGER NOT NULL DEFAULT 0"),
        recentOptionalTextColumn<&P::m_organizationId>("organization_id", "TEXT"),
        repeatedTextColumn<&P::m_projectTypeRawValue>("project_type_raw_value",
                                                      "TEXT NOT NULL DEFAULT 'generic'"),
        repeatedTextColumn<&P::m_deploymentType>("deployment_type", "TEXT NOT NULL DEFAULT 'none'"),
        column<&P::m_hatchboxAppId>("hatchbox_app_id", "TEXT NOT NULL DEFAULT ''"),
        column<&P::m_hatchboxAccountId>("hatchbox_account_id", "TEXT NOT NULL DEFAULT ''"),
        oldTokenColumn<&P::m_deployToken>("hatchbox_deploy_token"),
        oldTokenColumn<&P::m_bearerToken>("hatchbox_bearer_token"),
        column<&P::m_hatchboxEnabled>("hatchbox_enabled", "INTEGER NOT NULL DEFAULT 0"),
        column<&P::m_kamalEnabled>("kamal_enabled", "INTEGER NOT NULL DEFAULT 0"),
        column<&P::m_customCaddyConfig>("custom_caddy_config", "TEXT NOT NULL DEFAULT ''"),
        column<&P::m_useCustomCaddyConfig>("use_custom_caddy_config", "INTEGER NOT NULL DEFAULT 0"),
    };
    static const Table<P> table{"project_sites", columns};
    return table;
}

// The statements create their tables unconditionally, so this is meant for a database that does
// not have them yet; SQLite reports an error for a table that exists.
QString StoreSchema::createSql() {
    // Tables that others reference come first: site_environments follows sites and environments,
    // and tasks come after environments. The link table's primary key allows an environment only
    // once per site and also serves lookups by site. Since that key begins with site_id, lookups
    // by environment, including the cascade when one is deleted, need the separate index.
    return organizations().createSql() + environments().createSql() + sites().createSql() +
           QStringLiteral(
               "CREATE TABLE site_environments(\n"
               "  site_id TEXT NOT NULL REFERENCES project_sites(id) ON DELETE CASCADE,\n"
               "  environment_id TEXT NOT NULL REFERENCES runtime_environments(id) ON DELETE CASCADE,\n"
               "  position INTEGER NOT NULL,\n"
               "  PRIMARY KEY(site_id, environment_id));\n"
               "CREATE INDEX site_environments_by_environment ON site_environments(environment_id);\n") +
           tasks().createSql();
}

} // namespace velmora
