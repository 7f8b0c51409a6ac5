/*
 * Turns values held in the user defaults into typed settings and back. Each read looks at the type
 * the value was stored with, converts the types it accepts and otherwise returns the key's
 * default, so callers never have to handle a failed read. Lists take a second path: encodeList
 * makes compact JSON, decodeList checks it strictly, and readList puts the default in place of a
 * failed or empty result. The functions keep no state of their own; everything lives in the
 * UserDefaults passed in.
 */
#include "settings/SettingKey.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velmora::settings {

namespace {
// The user defaults file keeps scalars as text, so a value read back after a restart is a string
// even when it was written as a number or a flag.
bool isText(const QVariant& v) {
    return v.typeId() == QMetaType::QString;
}
} // namespace

bool readSetting(const UserDefaults& defaults, const SettingKey<bool>& key) {
    const QVariant v = defaults.value(key.key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Only the exact lower-case words count: "true" and "false" are read, while "1", "TRUE" or an
    // empty string fall through to the default.
    if (isText(v)) {
        const QString s = v.toString();
        if (s == QStringLiteral("true"))
            return true;
        if (s == QStringLiteral("false"))
            return false;
    }
    return key.defaultValue;
}

int readSetting(const UserDefaults& defaults, const SettingKey<int>& key) {
    const QVariant v = defaults.value(key.key);
    bool ok = false;
    int result = 0;
    switch (v.typeId()) {
    case QMetaType::Int:
        return v.toInt();
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        result = v.toInt(&ok);
        break;
    // ok starts false and is set by the conversion: "42" gives 42, while "4x", an empty string or
    // "3000000000", which does not fit an int, give the default. Types without a case, a double
    // for instance, leave ok false too.
    case QMetaType::QString:
        result = v.toString().toInt(&ok);
        break;
    default:
        break;
    }
    return ok ? result : key.defaultValue;
}

QString readSetting(const UserDefaults& defaults, const SettingKey<QString>& key) {
    const QVariant v = defaults.value(key.key);
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return v.toString();
    default:
        return key.defaultValue;
    }
}

std::optional<QStringList> decodeList(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : doc.array()) {
        // One element that is not a string rejects the whole array, so ["a", 1] yields nullopt and
        // not a shortened list.
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

QByteArray encodeList(const QStringList& list) {
    return QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact);
}

QStringList readList(const UserDefaults& defaults, const ListSettingKey& key) {
    const QVariant v = defaults.value(key.key);
    if (v.typeId() != QMetaType::QByteArray && v.typeId() != QMetaType::QString)
        return key.defaultValue;
    const auto list = decodeList(v.toByteArray());
    return list && !list->isEmpty() ? *list : key.defaultValue;
}

// The old value must be read before the write. Both sides of the comparison are values as read, so
// storing an empty list over the default writes "[]" but returns false: the setting reads as the
// default before and after.
bool writeList(UserDefaults& defaults, const ListSettingKey& key, const QStringList& list) {
    const QStringList before = readList(defaults, key);
    defaults.set(key.key, encodeList(list));
    return readList(defaults, key) != before;
}

} // namespace velmora::settings
