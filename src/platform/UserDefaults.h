#pragma once

#include <QByteArray>
#include <QMutex>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace velmora {

// The user defaults: a key-value store of the documented keys over QSettings. Keys are used as
// they stand; records are stored as JSON text. Thread-safe.
class UserDefaults {
public:
    explicit UserDefaults(const QString& filePath);

    // The process-wide store at HomePaths::current().settingsFile(). A test that changes HOME calls
    // resetStandard() so the next standard() reads the new file.
    static UserDefaults& standard();
    static void resetStandard();

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    bool boolValue(const QString& key, bool fallback = false) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    QByteArray data(const QString& key) const;

    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void sync();
    QString filePath() const;

private:
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace velmora
