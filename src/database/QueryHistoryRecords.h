#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

// The SQL editor's remembered statements, stored as JSON with the property names as keys. Dates
// are seconds since 2001-01-01 00:00:00 UTC, ids upper-case hyphenated UUIDs.
namespace velmora::database {

struct QueryHistoryItem {
    QUuid id = QUuid::createUuid();
    QString query;
    QString database;
    QDateTime executedAt;
    double executionTime = 0; // seconds
    int64_t resultCount = 0;
    std::optional<QString> error;

    QString formattedExecutionTime() const; // "12 ms", "1.00 s"
    QString formattedResultCount() const;   // grouped for the user's locale

    QJsonObject toJson() const;
    static std::optional<QueryHistoryItem> fromJson(const QJsonObject& json);
    friend bool operator==(const QueryHistoryItem&, const QueryHistoryItem&) = default;
};

struct SavedQuery {
    QUuid id = QUuid::createUuid();
    QString name;
    QString query;
    QString description;
    QStringList tags;
    QDateTime createdAt;
    std::optional<QDateTime> lastUsed;

    // "Never", or the time since the last use in abbreviated units ("5 min. ago").
    QString formattedLastUsed(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    QJsonObject toJson() const;
    static std::optional<SavedQuery> fromJson(const QJsonObject& json);
    friend bool operator==(const SavedQuery&, const SavedQuery&) = default;
};

// A whole stored list, or none when any record in it lacks a required key.
template <typename T> std::optional<std::vector<T>> recordsFromJson(const QJsonArray& array) {
    std::vector<T> records;
    for (const auto& value : array) {
        if (!value.isObject())
            return std::nullopt;
        auto record = T::fromJson(value.toObject());
        if (!record)
            return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

template <typename T> QJsonArray recordsToJson(const std::vector<T>& records) {
    QJsonArray array;
    for (const T& r : records)
        array.append(r.toJson());
    return array;
}

} // namespace velmora::database
