/*
 * Stores executed and saved queries as JSON, reads them back, and formats their figures for
 * display. Dates travel as seconds counted from the start of 2001 in UTC, with milliseconds as the
 * fraction. On reading, a Reader fetches the required fields and records any failure in its ok
 * flag; fromJson() looks at that flag only at the end, so a caller gets a whole record or nothing.
 * Optional values are left out of the JSON when unset.
 */
#include "database/QueryHistoryRecords.h"

#include "database/DatabaseRecords.h"

#include <QLocale>
#include <QTimeZone>

namespace velmora::database {

namespace {

const QDateTime& referenceDate() {
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return reference;
}

// Half a second past 00:01:30 on the reference day gives 90.5; earlier dates give negative
// numbers.
double toReferenceSeconds(const QDateTime& dt) {
    return double(referenceDate().msecsTo(dt)) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds) {
    // Rounds because a decimal fraction is rarely exact in a double: a product of 289.9999 must
    // come back as 290 ms, not 289.
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The required fields of one record, read strictly: a missing key or a wrong type is no record.
struct Reader {
    // Held by reference, so the object must outlive the reader.
    const QJsonObject& json;
    // Only ever and-ed with new results, so one failure sticks through all later reads.
    bool ok = true;

    QString string(const char* key) {
        const auto v = json.value(QLatin1String(key));
        ok = ok && v.isString();
        // A failed read still returns a default, letting the caller go on; the value means nothing
        // unless ok is true at the end.
        return v.toString();
    }
    double number(const char* key) {
        const auto v = json.value(QLatin1String(key));
        ok = ok && v.isDouble();
        return v.toDouble();
    }
    QUuid uuid(const char* key) {
        const QUuid id(string(key));
        // Text that does not parse as a UUID gives a null id, which fails the record.
        ok = ok && !id.isNull();
        return id;
    }
    std::optional<QString> optionalString(const char* key) {
        const auto v = json.value(QLatin1String(key));
        // A missing key and an explicit null both mean no value; any other type that is not a
        // string fails the record.
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        ok = ok && v.isString();
        return v.toString();
    }
};

} // namespace

QString QueryHistoryItem::formattedExecutionTime() const {
    // The unit changes at one second: 0.25 shows as "250 ms" and 1.5 as "1.50 s".
    if (executionTime < 1.0)
        return QString::asprintf("%.0f ms", executionTime * 1000.0);
    return QString::asprintf("%.2f s", executionTime);
}

QString QueryHistoryItem::formattedResultCount() const {
    return groupedNumber(resultCount);
}

QJsonObject QueryHistoryItem::toJson() const {
    // The qint64 cast selects one QJsonValue constructor; where int64_t is long, the conversion
    // would otherwise be ambiguous.
    QJsonObject json{{QStringLiteral("id"), uuidText(id)},
                     {QStringLiteral("query"), query},
                     {QStringLiteral("database"), database},
                     {QStringLiteral("executedAt"), toReferenceSeconds(executedAt)},
                     {QStringLiteral("executionTime"), executionTime},
                     {QStringLiteral("resultCount"), qint64(resultCount)}};
    if (error)
        json.insert(QStringLiteral("error"), *error);
    return json;
}

std::optional<QueryHistoryItem> QueryHistoryItem::fromJson(const QJsonObject& json) {
    Reader r{json};
    QueryHistoryItem item;
    item.id = r.uuid("id");
    item.query = r.string("query");
    item.database = r.string("database");
    item.executedAt = fromReferenceSeconds(r.number("executedAt"));
    item.executionTime = r.number("executionTime");
    item.resultCount = int64_t(r.number("resultCount"));
    item.error = r.optionalString("error");
    return r.ok ? std::optional(item) : std::nullopt;
}

QString SavedQuery::formattedLastUsed(const QDateTime& now) const {
    if (!lastUsed)
        return QStringLiteral("Never");
    const int64_t seconds = lastUsed->secsTo(now);
    // The size is worked out without its sign, which only decides between "ago" and "in" at the
    // end: 7200 seconds ahead reads "in 2 hr.".
    const int64_t magnitude = std::abs(seconds);
    struct Unit {
        int64_t seconds;
        const char* name;
    };
    // Ordered from largest to smallest because the first unit that fits wins. Years count as 365
    // days and months as 30, and division drops the remainder: ten days read "1 wk. ago".
    static const Unit units[] = {{365 * 86400, "yr."}, {30 * 86400, "mo."}, {7 * 86400, "wk."},
                                 {86400, "day"},       {3600, "hr."},       {60, "min."}};
    QString amount = QString::number(magnitude) + QStringLiteral(" sec.");
    for (const Unit& unit : units) {
        if (magnitude >= unit.seconds) {
            const int64_t n = magnitude / unit.seconds;
            // Only "day" takes a plural s; the abbreviations stay the same for any number.
            const QString name =
                QLatin1String(unit.name) + (QLatin1String(unit.name) == QLatin1String("day") && n != 1
                                                ? QStringLiteral("s")
                                                : QString());
            amount = QString::number(n) + u' ' + name;
            break;
        }
    }
    return seconds >= 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}

QJsonObject SavedQuery::toJson() const {
    QJsonObject json{{QStringLiteral("id"), uuidText(id)},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("query"), query},
                     {QStringLiteral("description"), description},
                     {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
                     {QStringLiteral("createdAt"), toReferenceSeconds(createdAt)}};
    if (lastUsed)
        json.insert(QStringLiteral("lastUsed"), toReferenceSeconds(*lastUsed));
    return json;
}

std::optional<SavedQuery> SavedQuery::fromJson(const QJsonObject& json) {
    Reader r{json};
    SavedQuery saved;
    saved.id = r.uuid("id");
    saved.name = r.string("name");
    saved.query = r.string("query");
    saved.description = r.string("description");
    const auto tags = json.value(QStringLiteral("tags"));
    // The tags key is required, though its array may be empty. For any other type toArray() is
    // empty and the loop does nothing, so this check is what rejects the record.
    r.ok = r.ok && tags.isArray();
    for (const auto& tag : tags.toArray()) {
        r.ok = r.ok && tag.isString();
        saved.tags << tag.toString();
    }
    saved.createdAt = fromReferenceSeconds(r.number("createdAt"));
    // Read outside the Reader on purpose of leniency: a missing or non-numeric value leaves
    // lastUsed unset and the record still loads.
    if (const auto last = json.value(QStringLiteral("lastUsed")); last.isDouble())
        saved.lastUsed = fromReferenceSeconds(last.toDouble());
    return r.ok ? std::optional(saved) : std::nullopt;
}

} // namespace velmora::database
