#pragma once

#include <QByteArray>
#include <QMutex>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

namespace velmora {

// The user defaults: a key-value store of the documented keys over QSettings. Keys are used as
// they stand; records are stored as JSON text. Thread-safe.
class UserDefaults {
public:
    // The application's defaults live at HomePaths::settingsFile(); tests point it at a file of
    // their own.
    explicit UserDefaults(const QString& filePath);

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    bool boolValue(const QString& key, bool fallback = false) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    QByteArray data(const QString& key) const;

    void set(const QString& key, const QVariant& value);
    // Several keys written with one save of the file.
    void set(const QList<std::pair<QString, QVariant>>& values);
    void remove(const QString& key);
    void sync();
    QString filePath() const;

    // While a batch lives, what is set or removed is not saved yet; the end of the last batch saves
    // it all at once. Reads through this object see the changes at once.
    class Batch {
    public:
        explicit Batch(UserDefaults& defaults);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        UserDefaults& m_defaults;
    };

private:
    void saveUnlessBatched(); // with the mutex held

    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    int m_batches = 0;
};

} // namespace velmora
