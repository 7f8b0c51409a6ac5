/*
 * Turns deployment runs, their targets and their results into JSON and back, and supplies the
 * texts that present target kinds, statuses and errors. Writing nests downwards: a history writes
 * its records, and a record writes its target, commit, repository and result. Reading takes the
 * same path upwards and stops at the first problem, leaving one message in the caller's error
 * string. The readers check keys and types through two small helpers before they take a value out,
 * because Qt's JSON conversions quietly return defaults on a mismatch. Nothing here keeps state
 * between calls.
 */
#include "deploy/DeploymentRecords.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QMetaType>

#include <array>

namespace velmora::deploy {

namespace {

constexpr double kReferenceDateOffset = 978307200.0; // 2001-01-01T00:00:00Z in seconds since 1970

// Pointers to UTF-16 literals rather than QString objects, so the table below stays a compile-time
// constant; the functions that return these texts build a QString on each call.
struct Presentation {
    const char16_t* raw;
    const char16_t* name;
    const char16_t* icon;
    const char16_t* color;
};

// The count has to match the rows: one too small does not compile, one too large leaves a last row
// of null pointers.
constexpr std::array<Presentation, 7> kKnownKinds{{
    {u"heroku", u"Heroku", u"cloud.fill", u"purple"},
    {u"digitalocean", u"DigitalOcean", u"cloud.fill", u"blue"},
    {u"aws", u"AWS", u"cloud.fill", u"orange"},
    {u"ssh", u"SSH/Custom", u"terminal.fill", u"green"},
    {u"docker", u"Docker Registry", u"shippingbox.fill", u"blue"},
    {u"kamal", u"Kamal", u"server.rack", u"red"},
    {u"hatchbox", u"Hatchbox", u"externaldrive.fill.badge.wifi", u"indigo"},
}};

// Compares the raw value exactly, so "aws" finds its row and "AWS" does not. The pointer leads
// into the static table and stays valid for the whole run; null means the kind is not listed, and
// each caller then supplies its own fallback.
const Presentation* known(const DeploymentType& type) {
    for (const Presentation& kind : kKnownKinds)
        if (type.rawValue == QString::fromUtf16(kind.raw))
            return &kind;
    return nullptr;
}

// The first letter of each blank-separated word upper case, the rest lower case.
QString capitalized(const QString& raw) {
    QString out = raw.toLower();
    // True at the start and after each blank, so the next non-blank character is raised. "MY-app
    // two" becomes "My-app Two": a hyphen does not start a new word.
    bool wordStart = true;
    for (QChar& c : out) {
        const bool blank = c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
                           c == QLatin1Char('\r');
        if (!blank && wordStart)
            c = c.toUpper();
        wordStart = blank;
    }
    return out;
}

// The order must follow the enumerators of DeploymentStatus, because a status is cast to an index
// here and an index back to a status. The texts are also the stored form, so changing one makes
// histories that hold the old text fail to read.
const std::array<QString, 5> kStatusNames{QStringLiteral("pending"), QStringLiteral("running"),
                                          QStringLiteral("success"), QStringLiteral("failed"),
                                          QStringLiteral("cancelled")};

// Always returns false, which lets the checks below report and leave in one statement. A null
// error pointer drops the message but the failure still counts.
bool fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

// A required member of the given type; sets the error when it is missing or of another type.
bool need(const QJsonObject& object, const QString& key, QJsonValue::Type type, QString* error) {
    const QJsonValue value = object.value(key);
    // A member that is present but null passes this test and is refused by the next one as a wrong
    // type, since null has a JSON type of its own.
    if (value.isUndefined())
        return fail(error, QStringLiteral("Missing key \"") + key + QStringLiteral("\""));
    if (value.type() != type)
        return fail(error, QStringLiteral("Wrong type for key \"") + key + QStringLiteral("\""));
    return true;
}

// An optional member: absent or null is none; another type than the given one is an error.
bool optional(const QJsonObject& object, const QString& key, QJsonValue::Type type, QString* error,
              bool& present) {
    const QJsonValue value = object.value(key);
    // Set before the type check, so it can be true on a failed call; callers give up on false and
    // look at it only after success.
    present = !value.isUndefined() && !value.isNull();
    if (present && value.type() != type)
        return fail(error, QStringLiteral("Wrong type for key \"") + key + QStringLiteral("\""));
    return true;
}

// These entries are left out when a target is written. The match is on the exact key, so a
// credential stored under a new key has to be added here or it will be written to the history.
bool isCredential(const QString& key) {
    return key == QStringLiteral("deploy_token") || key == QStringLiteral("bearer_token");
}

} // namespace

// A listed kind shows its table name, so "docker" gives "Docker Registry". Any other raw value is
// capitalized instead: "my server" gives "My Server".
QString displayName(const DeploymentType& type) {
    if (const Presentation* kind = known(type))
        return QString::fromUtf16(kind->name);
    return capitalized(type.rawValue);
}

QString iconName(const DeploymentType& type) {
    const Presentation* kind = known(type);
    return kind ? QString::fromUtf16(kind->icon) : QStringLiteral("gear");
}

QString colorName(const DeploymentType& type) {
    const Presentation* kind = known(type);
    return kind ? QString::fromUtf16(kind->color) : QStringLiteral("gray");
}

QString statusRawValue(DeploymentStatus status) {
    return kStatusNames[std::size_t(status)];
}

// Searches the same table in the other direction, case included: "failed" is found at index 3 and
// becomes Failed, while "Failed" gives none.
std::optional<DeploymentStatus> statusFromRawValue(const QString& raw) {
    for (std::size_t i = 0; i < kStatusNames.size(); ++i)
        if (kStatusNames[i] == raw)
            return DeploymentStatus(i);
    return std::nullopt;
}

// The initializer fills the fields by position, so it must follow the order in which the struct
// declares them.
DeploymentRecord DeploymentRecord::make(DeploymentTarget target, GitCommit commit,
                                        std::optional<GitRepository> repository) {
    return DeploymentRecord{QUuid::createUuid(), std::move(target), std::move(commit), std::move(repository),
                            QDateTime::currentDateTimeUtc(), std::nullopt, DeploymentStatus::Pending,
                            std::nullopt};
}

// Three kinds have fixed texts and ignore the payload. A failed checkout is the only one to use
// both fields: message "abc123" and detail "no such ref" give "Failed to checkout commit abc123:
// no such ref".
QString DeploymentError::description() const {
    switch (kind) {
    case Kind::DeploymentFailed:
        return QStringLiteral("Deployment failed: ") + message;
    case Kind::GitCheckoutFailed:
        return QStringLiteral("Failed to checkout commit ") + message + QStringLiteral(": ") + detail;
    case Kind::KamalSetupFailed:
        return QStringLiteral("Kamal setup failed: ") + message;
    case Kind::KamalDeploymentFailed:
        return QStringLiteral("Kamal deployment failed: ") + message;
    case Kind::HatchboxDeploymentFailed:
        return QStringLiteral("Hatchbox deployment failed: ") + message;
    case Kind::HatchboxConfigurationError:
        return QStringLiteral("Hatchbox configuration error: ") + message;
    case Kind::ConfigurationError:
        return QStringLiteral("Configuration error: ") + message;
    case Kind::NetworkError:
        return QStringLiteral("Network error: ") + message;
    case Kind::KamalCLINotInstalled:
        return QStringLiteral("Kamal CLI is not installed. Please install it with: gem install kamal");
    case Kind::TimeoutError:
        return QStringLiteral("Deployment timed out");
    case Kind::Cancelled:
        return QStringLiteral("Deployment cancelled");
    case Kind::Other:
        return message;
    }
    // Reached only for a value outside the enumerators. With no default label in the switch,
    // compilers can warn when a new kind has no case.
    return message;
}

// Works from milliseconds since 1970 and keeps them as a fraction: 978307201500 ms becomes
// 978307201.5 s and then 1.5. Dates before 2001 come out negative.
double referenceSeconds(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

// The reverse step: 1.5 gives 978307201.5 s, then 978307201500 ms, as a UTC date. The cast to
// qint64 drops any part of a millisecond.
QDateTime fromReferenceSeconds(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(qint64((seconds + kReferenceDateOffset) * 1000.0), Qt::UTC);
}

std::optional<QString> configText(const QVariantMap& configuration, const QString& key) {
    const QVariant value = configuration.value(key);
    // Tests the stored type instead of converting, so a number 5 is not returned as "5". A missing
    // key yields an invalid QVariant, which fails the same test.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QJsonObject targetToJson(const DeploymentTarget& target) {
    QJsonObject configuration;
    // Entries that are not text are left out without an error, which keeps the output readable by
    // targetFromJson, where a single non-text value fails the whole target.
    for (auto it = target.configuration.cbegin(); it != target.configuration.cend(); ++it)
        if (!isCredential(it.key()) && it.value().typeId() == QMetaType::QString)
            configuration.insert(it.key(), it.value().toString());
    return QJsonObject{{QStringLiteral("name"), target.name},
                       {QStringLiteral("type"), target.type.rawValue},
                       {QStringLiteral("configuration"), configuration}};
}

// The target's id is not part of the JSON, so each read creates a new one and ids cannot be used
// to match a target with its stored copy. The type may be any text, since unknown kinds are
// allowed.
std::optional<DeploymentTarget> targetFromJson(const QJsonObject& object, QString* error) {
    if (!need(object, QStringLiteral("name"), QJsonValue::String, error) ||
        !need(object, QStringLiteral("type"), QJsonValue::String, error) ||
        !need(object, QStringLiteral("configuration"), QJsonValue::Object, error))
        return std::nullopt;
    QVariantMap configuration;
    const QJsonObject members = object.value(QStringLiteral("configuration")).toObject();
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (!it.value().isString()) {
            fail(error, QStringLiteral("Configuration value of \"") + it.key() + QStringLiteral("\" is not text"));
            return std::nullopt;
        }
        configuration.insert(it.key(), it.value().toString());
    }
    return DeploymentTarget{QUuid::createUuid(), object.value(QStringLiteral("name")).toString(),
                            DeploymentType{object.value(QStringLiteral("type")).toString()}, configuration};
}

QJsonObject resultToJson(const DeploymentResult& result) {
    QJsonObject object{{QStringLiteral("success"), result.success},
                       {QStringLiteral("logs"), QJsonArray::fromStringList(result.logs)},
                       {QStringLiteral("duration"), result.duration}};
    // Unset optional fields get no key at all rather than a null; the reader accepts both forms as
    // none.
    if (result.deploymentURL)
        object.insert(QStringLiteral("deploymentURL"), *result.deploymentURL);
    if (result.error)
        object.insert(QStringLiteral("error"), *result.error);
    return object;
}

std::optional<DeploymentResult> resultFromJson(const QJsonObject& object, QString* error) {
    bool hasUrl = false;
    bool hasError = false;
    // The chain stops at the first failed check, so the error names that key and is not
    // overwritten by a later one. The conversions further down rely on these types having been
    // checked.
    if (!need(object, QStringLiteral("success"), QJsonValue::Bool, error) ||
        !need(object, QStringLiteral("logs"), QJsonValue::Array, error) ||
        !need(object, QStringLiteral("duration"), QJsonValue::Double, error) ||
        !optional(object, QStringLiteral("deploymentURL"), QJsonValue::String, error, hasUrl) ||
        !optional(object, QStringLiteral("error"), QJsonValue::String, error, hasError))
        return std::nullopt;
    DeploymentResult result;
    for (const QJsonValue& line : object.value(QStringLiteral("logs")).toArray()) {
        if (!line.isString()) {
            fail(error, QStringLiteral("A log line is not text"));
            return std::nullopt;
        }
        result.logs.append(line.toString());
    }
    result.success = object.value(QStringLiteral("success")).toBool();
    result.duration = object.value(QStringLiteral("duration")).toDouble();
    if (hasUrl)
        result.deploymentURL = object.value(QStringLiteral("deploymentURL")).toString();
    if (hasError)
        result.error = object.value(QStringLiteral("error")).toString();
    return result;
}

QJsonObject recordToJson(const DeploymentRecord& record) {
    // The id is written as upper-case text without braces. It is output only: recordFromJson
    // neither requires nor reads it.
    QJsonObject object{{QStringLiteral("id"), record.id.toString(QUuid::WithoutBraces).toUpper()},
                       {QStringLiteral("target"), targetToJson(record.target)},
                       {QStringLiteral("commit"), record.commit.toJson()},
                       {QStringLiteral("startedAt"), referenceSeconds(record.startedAt)},
                       {QStringLiteral("status"), statusRawValue(record.status)}};
    if (record.repository)
        object.insert(QStringLiteral("repository"), record.repository->toJson());
    if (record.completedAt)
        object.insert(QStringLiteral("completedAt"), referenceSeconds(*record.completedAt));
    if (record.result)
        object.insert(QStringLiteral("result"), resultToJson(*record.result));
    return object;
}

// Checks the shape of the members first, then the status text, and only then reads the nested
// objects. Any failure gives none, never a half-filled record.
std::optional<DeploymentRecord> recordFromJson(const QJsonObject& object, QString* error) {
    bool hasRepository = false;
    bool hasCompleted = false;
    bool hasResult = false;
    if (!need(object, QStringLiteral("target"), QJsonValue::Object, error) ||
        !need(object, QStringLiteral("commit"), QJsonValue::Object, error) ||
        !need(object, QStringLiteral("startedAt"), QJsonValue::Double, error) ||
        !need(object, QStringLiteral("status"), QJsonValue::String, error) ||
        !optional(object, QStringLiteral("repository"), QJsonValue::Object, error, hasRepository) ||
        !optional(object, QStringLiteral("completedAt"), QJsonValue::Double, error, hasCompleted) ||
        !optional(object, QStringLiteral("result"), QJsonValue::Object, error, hasResult))
        return std::nullopt;
    const auto status = statusFromRawValue(object.value(QStringLiteral("status")).toString());
    if (!status) {
        fail(error, QStringLiteral("Unknown deployment status \"") + object.value(QStringLiteral("status")).toString() +
                        QStringLiteral("\""));
        return std::nullopt;
    }
    auto target = targetFromJson(object.value(QStringLiteral("target")).toObject(), error);
    // The commit is read only once the target has succeeded; otherwise a commit error could
    // replace the message that explains the target's failure.
    auto commit = target ? GitCommit::fromJson(object.value(QStringLiteral("commit")).toObject(), error)
                         : std::nullopt;
    if (!target || !commit)
        return std::nullopt;
    std::optional<GitRepository> repository;
    // The assignment inside the condition stores the repository and tests it at once. An absent
    // repository skips the read and stays none, while one that is present but unreadable fails the
    // record.
    if (hasRepository && !(repository = GitRepository::fromJson(
                               object.value(QStringLiteral("repository")).toObject(), error)))
        return std::nullopt;
    std::optional<DeploymentResult> result;
    if (hasResult && !(result = resultFromJson(object.value(QStringLiteral("result")).toObject(), error)))
        return std::nullopt;
    // Starts from a new record to get a fresh id, then replaces the start time and the pending
    // status that make() filled in with the stored ones.
    DeploymentRecord record = DeploymentRecord::make(std::move(*target), std::move(*commit), std::move(repository));
    record.startedAt = fromReferenceSeconds(object.value(QStringLiteral("startedAt")).toDouble());
    if (hasCompleted)
        record.completedAt = fromReferenceSeconds(object.value(QStringLiteral("completedAt")).toDouble());
    record.status = *status;
    record.result = std::move(result);
    return record;
}

// An empty array is a valid history and gives an empty list, so callers must tell that apart from
// none, which means the read failed.
std::optional<QList<DeploymentRecord>> historyFromJson(const QByteArray& bytes, QString* error) {
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        fail(error, parse.errorString());
        return std::nullopt;
    }
    if (!document.isArray()) {
        fail(error, QStringLiteral("The history is not a list of records"));
        return std::nullopt;
    }
    QList<DeploymentRecord> records;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject()) {
            fail(error, QStringLiteral("A history entry is not a record"));
            return std::nullopt;
        }
        auto record = recordFromJson(value.toObject(), error);
        if (!record)
            return std::nullopt;
        records.append(std::move(*record));
    }
    return records;
}

QByteArray historyToJson(const QList<DeploymentRecord>& records) {
    QJsonArray array;
    for (const DeploymentRecord& record : records)
        array.append(recordToJson(record));
    // Compact form, with no indentation or line breaks. An empty list is written as "[]", which
    // historyFromJson reads back as an empty list.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace velmora::deploy
