/*
 * Loads a document from its file or, when there is none, from a key in the user defaults, and
 * saves new contents in the background. write() leaves the newest contents in m_pending and queues
 * one writePending() for them, which takes them under m_mutex and does the disk work with the lock
 * released.
 */
#include "platform/StoredDocument.h"

#include "platform/AtomicFile.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>

namespace velmora {

Result<std::optional<QByteArray>, QString> readStoredDocument(const QString& path, UserDefaults& defaults,
                                                              const QString& legacyKey) {
    using Read = Result<std::optional<QByteArray>, QString>;
    // An existing file settles it: the key is not looked at, even when the file fails to open.
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Read::failure(path + QStringLiteral(": ") + file.errorString());
        return std::optional<QByteArray>(file.readAll());
    }
    if (!defaults.contains(legacyKey))
        return std::optional<QByteArray>();
    const QByteArray stored = defaults.data(legacyKey);
    // The key goes only once the file holds its value; until then it is read from the key again.
    if (auto written = writeFileAtomically(path, stored, QFileDevice::ReadOwner | QFileDevice::WriteOwner); written)
        defaults.remove(legacyKey);
    else
        SystemLog::log(QStringLiteral("Could not move ") + legacyKey + QStringLiteral(" to its own file: ") +
                       written.error());
    return std::optional<QByteArray>(stored);
}

StoredDocument::StoredDocument(QString path)
    : m_path(std::move(path))
    , m_writer(QStringLiteral("com.velmora.document.") + QFileInfo(m_path).fileName()) {}

StoredDocument::~StoredDocument() {
    // Must run before m_writer is destroyed, which drops blocks that have not started.
    flush();
}

void StoredDocument::write(QByteArray contents) {
    QMutexLocker lock(&m_mutex);
    m_pending = std::move(contents);
    // A set flag means a queued block has yet to take m_pending: A, B and C given before it runs
    // cost one write, of C.
    if (std::exchange(m_scheduled, true))
        return;
    m_writer.async([this] { writePending(); });
}

void StoredDocument::writePending() {
    QByteArray contents;
    {
        QMutexLocker lock(&m_mutex);
        // Cleared in the same locked step that takes the contents, so a write() during the disk
        // work queues a block of its own.
        m_scheduled = false;
        if (!m_pending)
            return;
        contents = std::move(*m_pending);
        m_pending.reset();
    }
    if (auto written = writeFileAtomically(m_path, contents, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        !written)
        SystemLog::log(QStringLiteral("Failed to save ") + QFileInfo(m_path).fileName() + QStringLiteral(": ") +
                       written.error());
}

bool StoredDocument::flush(std::chrono::milliseconds timeout) {
    return m_writer.waitIdle(timeout);
}

} // namespace velmora
