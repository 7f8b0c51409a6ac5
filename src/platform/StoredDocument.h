#pragma once

#include "platform/Result.h"
#include "platform/TaskOwner.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <chrono>
#include <optional>

namespace velmora {

class UserDefaults;

// Reads a document that a component keeps in a file of its own. An older installation kept it in
// the user defaults under `legacyKey`: when the file does not exist yet, the key's value is
// written to the file (through the atomic writer) and the key removed, so it moves once. Nothing
// when neither holds anything; a file that cannot be read is an error.
Result<std::optional<QByteArray>, QString> readStoredDocument(const QString& path, UserDefaults& defaults,
                                                              const QString& legacyKey);

// A document written through the atomic writer on a worker of its own, so the caller never waits
// for the disk: contents given while a write runs are written after it, the latest winning.
// flush() and the destructor wait, bounded, until the file holds the last contents given.
class StoredDocument {
public:
    explicit StoredDocument(QString path);
    ~StoredDocument();
    StoredDocument(const StoredDocument&) = delete;
    StoredDocument& operator=(const StoredDocument&) = delete;

    const QString& path() const { return m_path; }
    void write(QByteArray contents);
    bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    void writePending(); // on the worker

    const QString m_path;
    QMutex m_mutex;
    std::optional<QByteArray> m_pending;
    bool m_scheduled = false;
    TaskOwner m_writer; // last: goes first
};

} // namespace velmora
