/*
 * Serves settings from memory and writes changes to an INI file on a worker. The constructor fills
 * m_values from the file, and reads are answered from there. Setters go through record(), which
 * updates m_values at once and notes the change in m_pending; scheduleUnlessBatched() then queues
 * writePending() unless a Batch is open. m_mutex guards this state and is not held during file
 * work.
 */
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace velmora {

UserDefaults::UserDefaults(const QString& filePath, const QString& dataFolder)
    : m_filePath(filePath)
    , m_dataFolder(dataFolder.isEmpty() ? QFileInfo(filePath).absolutePath() : dataFolder)
    , m_writer(QStringLiteral("com.velmora.defaults.writer")) {
    const QSettings file(filePath, QSettings::IniFormat);
    for (const QString& key : file.allKeys())
        m_values.insert(key, file.value(key));
}

UserDefaults::~UserDefaults() {
    sync();
}

bool UserDefaults::contains(const QString& key) const {
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

QVariant UserDefaults::value(const QString& key) const {
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const {
    const QVariant v = value(key);
    if (!v.isValid())
        return fallback;
    // An INI file gives a stored bool back as text. Only "true" and "1" count here, so "yes" is
    // false, where QVariant's own conversion would make it true.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        return s == QStringLiteral("true") || s == QStringLiteral("1");
    }
    return v.toBool();
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<double> UserDefaults::number(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Text that is no number, such as "abc", counts as absent and not as 0.
    if (!ok)
        return std::nullopt;
    return d;
}

QByteArray UserDefaults::data(const QString& key) const {
    const QVariant v = value(key);
    return v.isValid() ? v.toByteArray() : QByteArray();
}

void UserDefaults::set(const QString& key, const QVariant& value) {
    QMutexLocker lock(&m_mutex);
    record(key, value);
    scheduleUnlessBatched();
}

void UserDefaults::set(const QList<std::pair<QString, QVariant>>& values) {
    // One lock for the whole list, so no reader or write sees part of it.
    QMutexLocker lock(&m_mutex);
    for (const auto& [key, value] : values)
        record(key, value);
    scheduleUnlessBatched();
}

void UserDefaults::remove(const QString& key) {
    QMutexLocker lock(&m_mutex);
    record(key, std::nullopt);
    scheduleUnlessBatched();
}

// The caller holds m_mutex. No value means removal.
void UserDefaults::record(const QString& key, std::optional<QVariant> value) {
    if (value) {
        m_values.insert(key, *value);
    } else {
        // The slash keeps neighbours: removing "a" takes "a" and "a/b" but leaves "ab".
        const QString below = key + QLatin1Char('/');
        m_values.removeIf([&](const auto& entry) { return entry.key() == key || entry.key().startsWith(below); });
    }
    // A removal also covers the keys below it that were set before, so only the same key gives way.
    std::erase_if(m_pending, [&key](const Change& change) { return change.first == key; });
    // Goes to the end, as order matters: set "a/b", remove "a", set "a/b" again leaves the removal
    // first and the new value after it, so the value survives in the file.
    m_pending.emplace_back(key, std::move(value));
}

void UserDefaults::scheduleUnlessBatched() {
    if (m_batches > 0 || m_scheduled || m_pending.empty())
        return;
    m_scheduled = true;
    m_writer.async([this] { writePending(); });
}

void UserDefaults::writePending() {
    std::vector<Change> changes;
    {
        QMutexLocker lock(&m_mutex);
        // Taken together with clearing the flag, so a change made during the file work queues
        // another block.
        changes.swap(m_pending);
        m_scheduled = false;
    }
    if (changes.empty())
        return;
    // Made, used and let go of on this thread (a QSettings belongs to the thread that made it).
    QSettings file(m_filePath, QSettings::IniFormat);
    for (const auto& [key, value] : changes) {
        if (value)
            file.setValue(key, *value);
        else
            file.remove(key);
    }
    file.sync();
}

bool UserDefaults::sync(std::chrono::milliseconds timeout) {
    {
        QMutexLocker lock(&m_mutex);
        // Open batches are not consulted, so their changes so far are written too. With
        // m_scheduled set, the block already queued will take them.
        if (!m_scheduled && !m_pending.empty()) {
            m_scheduled = true;
            m_writer.async([this] { writePending(); });
        }
    }
    // Waits with the lock released, since writePending() needs it to finish.
    return m_writer.waitIdle(timeout);
}

UserDefaults::Batch::Batch(UserDefaults& defaults)
    : m_defaults(defaults) {
    QMutexLocker lock(&m_defaults.m_mutex);
    // A count, so batches can nest: closing the inner one goes from 2 to 1 and queues nothing, and
    // the last one out queues a single write.
    ++m_defaults.m_batches;
}

UserDefaults::Batch::~Batch() {
    QMutexLocker lock(&m_defaults.m_mutex);
    --m_defaults.m_batches;
    m_defaults.scheduleUnlessBatched();
}

QString UserDefaults::filePath() const {
    return m_filePath;
}

QString UserDefaults::dataFolder() const {
    return m_dataFolder;
}

} // namespace velmora
