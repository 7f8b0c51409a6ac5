#pragma once

#include "platform/UserDefaults.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::settings {

// One entry of a settings table: the user-defaults key, the value a key never written reads as,
// and what a reset writes (nothing for a setting that a reset leaves alone).
template <typename T> struct SettingKey {
    QString key;
    T defaultValue;
    std::optional<T> resetValue;
};

// A list setting: a UTF-8 JSON array of strings stored as bytes.
struct ListSettingKey {
    QString key;
    QStringList defaultValue;
};

// Typed reads. A stored value of the wrong type (text where a number belongs, a list where a
// flag belongs) reads as the default; nothing is rewritten on a read, so the stored value stays
// until the user changes the setting.
bool readSetting(const UserDefaults& defaults, const SettingKey<bool>& key);
int readSetting(const UserDefaults& defaults, const SettingKey<int>& key);
QString readSetting(const UserDefaults& defaults, const SettingKey<QString>& key);

// The list of a list setting: the decoded array, or the default when the bytes are not a JSON
// array of strings or the array is empty.
QStringList readList(const UserDefaults& defaults, const ListSettingKey& key);
QByteArray encodeList(const QStringList& list);
std::optional<QStringList> decodeList(const QByteArray& bytes);

// Stores the value when the key does not already hold exactly it. Returns whether the value the
// setting reads as changed, so a setter can signal only on a real change.
template <typename T> bool writeSetting(UserDefaults& defaults, const SettingKey<T>& key, const T& value) {
    const T before = readSetting(defaults, key);
    const QVariant stored = defaults.value(key.key);
    if (!stored.isValid() || stored != QVariant::fromValue(value))
        defaults.set(key.key, QVariant::fromValue(value));
    return before != value;
}

bool writeList(UserDefaults& defaults, const ListSettingKey& key, const QStringList& list);

} // namespace velmora::settings
