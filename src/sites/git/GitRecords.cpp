/*
 * Builds the git records and turns them into JSON and back. Writing leaves out an optional field
 * that has no value. Reading goes through one FieldReader per object: the fromJson functions read
 * their fields first, check ok() once at the end and only then call the ordinary constructor. A
 * commit nested in a branch or repository is written and read by the commit's own functions, and
 * the date form is handed down to them so that the dates in one document agree.
 */
#include "sites/git/GitRecords.h"

#include <QHashFunctions>
#include <QJsonValue>

namespace velmora::sites {

namespace {

// 2001-01-01T00:00:00Z in seconds since 1970.
constexpr double kReferenceDateOffset = 978307200.0;

// Gives the id in upper case without braces for the "id" key, which the fromJson functions do not
// read back.
QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// With SinceReferenceDate, ten seconds past the start of 2001 is 978307210 - 978307200 = 10; with
// SinceEpoch it stays 978307210. Dividing by 1000.0 keeps the milliseconds as a fraction.
double dateNumber(const QDateTime& date, GitDateForm form) {
    const double seconds = double(date.toMSecsSinceEpoch()) / 1000.0;
    return form == GitDateForm::SinceReferenceDate ? seconds - kReferenceDateOffset : seconds;
}

// Undoes dateNumber, provided the same form is passed: the number 0 is the start of 2001 in one
// form and of 1970 in the other. The cast drops anything below a millisecond.
QDateTime dateFromNumber(double number, GitDateForm form) {
    const double seconds = form == GitDateForm::SinceReferenceDate ? number + kReferenceDateOffset : number;
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
}

// Reads the fields of one JSON object and remembers the first missing key or type mismatch.
class FieldReader {
public:
    // Keeps a reference to the object and the caller's pointer, so both must outlive the reader. A
    // null pointer means that failures are tracked but no message is written.
    FieldReader(const QJsonObject& object, QString* error)
        : m_object(object)
        , m_error(error) {}

    bool ok() const { return m_ok; }

    // After a failure this gives an empty string, and boolean() and number() give false and 0,
    // because require() hands back a null value. Reading can therefore go on, but nothing read may
    // be used until ok() has been checked.
    QString string(const QString& key) {
        const QJsonValue v = require(key, QJsonValue::String);
        return v.toString();
    }
    bool boolean(const QString& key) { return require(key, QJsonValue::Bool).toBool(); }
    double number(const QString& key) { return require(key, QJsonValue::Double).toDouble(); }

    std::optional<QString> optionalString(const QString& key) {
        const QJsonValue v = m_object.value(key);
        // An absent key and an explicit JSON null both count as "no value" and leave ok()
        // untouched; any other type but a string is a failure.
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString()) {
            fail(QStringLiteral("Type mismatch for key \"") + key + QStringLiteral("\": expected a string"));
            return std::nullopt;
        }
        return v.toString();
    }

    std::optional<GitCommit> optionalCommit(const QString& key, GitDateForm form) {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isObject()) {
            fail(QStringLiteral("Type mismatch for key \"") + key + QStringLiteral("\": expected an object"));
            return std::nullopt;
        }
        // The nested message goes into its own string first, so that fail() can decide whether to
        // keep it. Handing m_error straight down would overwrite the message of an earlier field.
        QString nested;
        auto commit = GitCommit::fromJson(v.toObject(), &nested, form);
        if (!commit)
            fail(nested);
        return commit;
    }

private:
    // Unlike the optional readers, this treats an explicit JSON null as a type mismatch, since the
    // key is there but its type is not the one asked for.
    QJsonValue require(const QString& key, QJsonValue::Type type) {
        const QJsonValue v = m_object.value(key);
        if (v.isUndefined())
            fail(QStringLiteral("Missing key \"") + key + QLatin1Char('"'));
        else if (v.type() != type)
            fail(QStringLiteral("Type mismatch for key \"") + key + QLatin1Char('"'));
        else
            return v;
        return {};
    }
    void fail(const QString& message) {
        // The first failure wins: once m_ok is false, later messages are dropped. The flag is
        // cleared even when the caller gave no place for a message.
        if (m_ok && m_error)
            *m_error = message;
        m_ok = false;
    }

    const QJsonObject& m_object;
    QString* m_error;
    bool m_ok = true;
};

} // namespace

// The short hash is taken from m_hash because the parameter has already been moved from. This
// relies on m_hash being declared before m_shortHash in the class. A hash of fewer than seven
// characters is kept whole.
GitCommit::GitCommit(QString hash, QString message, QString author, QDateTime date,
                     std::optional<QString> branch)
    : m_id(QUuid::createUuid())
    , m_hash(std::move(hash))
    , m_shortHash(m_hash.left(7))
    , m_message(std::move(message))
    , m_author(std::move(author))
    , m_date(std::move(date))
    , m_branch(std::move(branch)) {}

QJsonObject GitCommit::toJson(GitDateForm form) const {
    QJsonObject o{
        {QStringLiteral("id"), uuidText(m_id)},     {QStringLiteral("hash"), m_hash},
        {QStringLiteral("shortHash"), m_shortHash}, {QStringLiteral("message"), m_message},
        {QStringLiteral("author"), m_author},       {QStringLiteral("date"), dateNumber(m_date, form)}};
    if (m_branch)
        o.insert(QStringLiteral("branch"), *m_branch);
    return o;
}

// The order of the reads decides which problem is reported: if both "hash" and "date" are missing,
// the error names "hash".
std::optional<GitCommit> GitCommit::fromJson(const QJsonObject& object, QString* error, GitDateForm form) {
    FieldReader r(object, error);
    QString hash = r.string(QStringLiteral("hash"));
    r.string(QStringLiteral("shortHash")); // required, but always derived again from the hash
    QString message = r.string(QStringLiteral("message"));
    QString author = r.string(QStringLiteral("author"));
    const double date = r.number(QStringLiteral("date"));
    auto branch = r.optionalString(QStringLiteral("branch"));
    if (!r.ok())
        return std::nullopt;
    return GitCommit(std::move(hash), std::move(message), std::move(author), dateFromNumber(date, form),
                     std::move(branch));
}

GitBranch::GitBranch(QString name, bool isRemote, std::optional<GitCommit> lastCommit, bool isCurrentBranch)
    : m_id(QUuid::createUuid())
    , m_name(std::move(name))
    , m_isRemote(isRemote)
    , m_lastCommit(std::move(lastCommit))
    , m_isCurrentBranch(isCurrentBranch) {}

QJsonObject GitBranch::toJson(GitDateForm form) const {
    QJsonObject o{{QStringLiteral("id"), uuidText(m_id)},
                  {QStringLiteral("name"), m_name},
                  {QStringLiteral("isRemote"), m_isRemote},
                  {QStringLiteral("isCurrentBranch"), m_isCurrentBranch}};
    // Branches made by parseBranchList carry no last commit, so their JSON has no such key.
    if (m_lastCommit)
        o.insert(QStringLiteral("lastCommit"), m_lastCommit->toJson(form));
    return o;
}

std::optional<GitBranch> GitBranch::fromJson(const QJsonObject& object, QString* error, GitDateForm form) {
    FieldReader r(object, error);
    QString name = r.string(QStringLiteral("name"));
    const bool isRemote = r.boolean(QStringLiteral("isRemote"));
    // A missing commit is fine, but one that is present and malformed makes the whole branch fail
    // instead of loading without it.
    auto lastCommit = r.optionalCommit(QStringLiteral("lastCommit"), form);
    const bool isCurrent = r.boolean(QStringLiteral("isCurrentBranch"));
    if (!r.ok())
        return std::nullopt;
    return GitBranch(std::move(name), isRemote, std::move(lastCommit), isCurrent);
}

GitRepository::GitRepository(QString path, QString name, std::optional<QString> remoteURL,
                             QString currentBranch, std::optional<GitCommit> lastCommit, bool isClean)
    : m_id(QUuid::createUuid())
    , m_path(std::move(path))
    , m_name(std::move(name))
    , m_remoteURL(std::move(remoteURL))
    , m_currentBranch(std::move(currentBranch))
    , m_lastCommit(std::move(lastCommit))
    , m_isClean(isClean) {}

QJsonObject GitRepository::toJson(GitDateForm form) const {
    QJsonObject o{{QStringLiteral("id"), uuidText(m_id)},
                  {QStringLiteral("path"), m_path},
                  {QStringLiteral("name"), m_name},
                  {QStringLiteral("currentBranch"), m_currentBranch},
                  {QStringLiteral("isClean"), m_isClean}};
    if (m_remoteURL)
        o.insert(QStringLiteral("remoteURL"), *m_remoteURL);
    if (m_lastCommit)
        o.insert(QStringLiteral("lastCommit"), m_lastCommit->toJson(form));
    return o;
}

std::optional<GitRepository> GitRepository::fromJson(const QJsonObject& object, QString* error,
                                                     GitDateForm form) {
    FieldReader r(object, error);
    QString path = r.string(QStringLiteral("path"));
    QString name = r.string(QStringLiteral("name"));
    auto remote = r.optionalString(QStringLiteral("remoteURL"));
    QString branch = r.string(QStringLiteral("currentBranch"));
    auto lastCommit = r.optionalCommit(QStringLiteral("lastCommit"), form);
    const bool isClean = r.boolean(QStringLiteral("isClean"));
    // Checked before anything is built, so a caller gets either a complete repository or nothing,
    // never one filled with the reader's fallback values.
    if (!r.ok())
        return std::nullopt;
    return GitRepository(std::move(path), std::move(name), std::move(remote), std::move(branch),
                         std::move(lastCommit), isClean);
}

// Uses the same two fields as operator==, as a hash container needs equal values to have equal
// hashes. Change one and the other must follow; the same holds for the two overloads below.
size_t qHash(const GitCommit& commit, size_t seed) {
    return qHashMulti(seed, commit.id(), commit.hash());
}
size_t qHash(const GitBranch& branch, size_t seed) {
    return qHashMulti(seed, branch.id(), branch.name());
}
size_t qHash(const GitRepository& repository, size_t seed) {
    return qHashMulti(seed, repository.id(), repository.path());
}

} // namespace velmora::sites
