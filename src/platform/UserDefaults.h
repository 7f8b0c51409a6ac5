#pragma once

#include "platform/TaskOwner.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

// The user defaults: a key-value store of the documented keys over a QSettings file. Keys are used
// as they stand; records are stored as JSON text. Thread-safe. Reads are served from memory; a
// change is seen at once and written to the file by a worker of its own, so that no caller waits
// for the disk: changes made while a write runs are written together after it, the latest value of
// a key winning. sync() and the destructor wait, bounded, until the file holds every change.
class UserDefaults {
public:
    // The application's defaults live at HomePaths::settingsFile(); tests point it at a file of
    // their own. `dataFolder` is where components keep larger documents of their own (see
    // dataFolder()); by default the folder of the file.
    explicit UserDefaults(const QString& filePath, const QString& dataFolder = {});
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    bool boolValue(const QString& key, bool fallback = false) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    QByteArray data(const QString& key) const;

    void set(const QString& key, const QVariant& value);
    // Several keys, written to the file together.
    void set(const QList<std::pair<QString, QVariant>>& values);
    // Removes the key and the keys below it ("key/...").
    void remove(const QString& key);
    // Waits until the file holds every change made so far, at most `timeout`; true when it does.
    bool sync(std::chrono::milliseconds timeout = kFlushBound);
    QString filePath() const;
    // The folder for the documents that components keep beside the defaults (histories), each in a
    // file of its own rather than in a key that every write of the defaults rewrites.
    QString dataFolder() const;

    // How long a quit waits for the last changes to reach the file.
    static constexpr std::chrono::milliseconds kFlushBound{5000};

    // While a batch lives, what is set or removed is not written yet; the end of the last batch
    // writes it all at once. Reads through this object see the changes at once.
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
    using Change = std::pair<QString, std::optional<QVariant>>; // no value: removed
    void record(const QString& key, std::optional<QVariant> value); // with the mutex held
    void scheduleUnlessBatched();                                   // with the mutex held
    void writePending();                                            // on the worker

    const QString m_filePath;
    const QString m_dataFolder;
    mutable QMutex m_mutex;
    QHash<QString, QVariant> m_values;
    std::vector<Change> m_pending; // in order, one entry per key
    bool m_scheduled = false;
    int m_batches = 0;
    TaskOwner m_writer;                // last: goes first
};

} // namespace velmora
