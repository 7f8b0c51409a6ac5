/*
 * Ties debugged processes to their sessions, input pipes and output. A started process is entered
 * in both tables from whichever thread started it, then a hop to the main thread lists and
 * announces it. Commands go the other way: the main thread marks them as begun, a background task
 * writes them, and the result comes back to commit or drop them. Output is gathered under a lock
 * on the reading thread and handed to the session in one hop, tagged with the count of writes
 * begun so that it reaches the command it answers. Each table has its own lock, while the list,
 * the decoders and the announced session belong to the main thread and have none.
 */
#include "debug/DebugManager.h"

#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"

#include <QPointer>

namespace velmora::debug {

namespace {

QString idText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

DebugManager::DebugManager(NotificationCenter& notifications)
    : m_notifications(notifications) {
    ignoreBrokenPipeSignal();
}

DebugManager::~DebugManager() {
    // A write may be waiting on a pipe that nobody empties; the cancelled flag handed to it in
    // sendCommand lets it give up at its next look.
    m_writer.cancel();
}

// Compares addresses without dereferencing `object`, so an unknown pointer gives null. The table
// is searched too, because a new session is there before the main thread has put it in the list.
SessionPtr DebugManager::sessionFor(const QObject* object) const {
    for (const SessionPtr& session : m_active)
        if (session.get() == object)
            return session;
    std::shared_lock lock(m_sessionsLock);
    for (const SessionPtr& session : m_sessionsByProcessId)
        if (session.get() == object)
            return session;
    return nullptr;
}

SessionPtr DebugManager::session(qint32 processId) const {
    std::shared_lock lock(m_sessionsLock);
    return m_sessionsByProcessId.value(processId);
}

std::shared_ptr<DebugPipe> DebugManager::pipe(qint32 processId) const {
    std::shared_lock lock(m_pipesLock);
    return m_pipes.value(processId);
}

void DebugManager::removePipe(qint32 processId) {
    std::unique_lock lock(m_pipesLock);
    m_pipes.remove(processId);
}

SessionPtr DebugManager::registerSession(const DebugSessionInfo& info, int inputFd) {
    auto pipe = std::make_shared<DebugPipe>(inputFd);
    // A QObject goes on the main thread, also when the last holder lets go elsewhere.
    SessionPtr session(new DebugSession(info, pipe), [](DebugSession* s) { s->deleteLater(); });
    {
        std::unique_lock lock(m_pipesLock);
        // The pipe is entered before the session, so a thread that finds the new session in the
        // table can find its pipe as well. An earlier entry under the same process id is replaced.
        m_pipes.insert(info.pid, pipe);
    }
    {
        std::unique_lock lock(m_sessionsLock);
        m_sessionsByProcessId.insert(info.pid, session);
    }
    SystemLog::log(QStringLiteral("Started debug session for ") + info.processName + QStringLiteral(" (PID: ") +
                   QString::number(info.pid) + QStringLiteral(")"));
    postToMain(QPointer<DebugManager>(this), [this, session] { addToList(session); });
    return session;
}

void DebugManager::addToList(const SessionPtr& session) {
    if (!session->isActive())
        return; // ended before the main thread saw it
    m_active.append(session);
    m_isDebugging = true;
    emit sessionsChanged();
    // Set before the notification is posted, since a screen built in response to it asks
    // takeAnnouncedSession for this session. The weak pointer does not keep an ended session
    // alive.
    m_announced = session;
    m_notifications.post(debugBreakpointHitNotification(), QVariant::fromValue<QObject*>(session.get()));
}

SessionPtr DebugManager::takeAnnouncedSession() {
    // The exchange clears the mark even when the session turns out to have ended, so a second call
    // gives null.
    SessionPtr announced = std::exchange(m_announced, {}).lock();
    return announced && announced->isActive() && m_active.contains(announced) ? announced : nullptr;
}

SessionPtr DebugManager::takeSession(qint32 processId, const QUuid& sessionId) {
    std::unique_lock lock(m_sessionsLock);
    // The entry under the id goes, whichever session it holds (it may be a later one).
    SessionPtr held = m_sessionsByProcessId.take(processId);
    return held && held->id() == sessionId ? held : nullptr;
}

void DebugManager::removeFromList(const QUuid& sessionId) {
    m_active.removeIf([&sessionId](const SessionPtr& s) { return s->id() == sessionId; });
    m_isDebugging = !m_active.isEmpty();
    std::shared_lock lock(m_sessionsLock);
    // Decoders go with their sessions: one may still hold the first bytes of an unfinished
    // character, which mean nothing without the rest of that output.
    for (auto it = m_decoders.begin(); it != m_decoders.end();)
        it = m_sessionsByProcessId.contains(it.key()) ? std::next(it) : m_decoders.erase(it);
    // Released before the signal, because a slot may call back into the manager and take the same
    // lock, which is not recursive.
    lock.unlock();
    emit sessionsChanged();
}

void DebugManager::endSession(const SessionPtr& session) {
    if (!session)
        return;
    // The tables are cleared first, so other threads stop finding the session before its pipe
    // closes. The list entry follows on the main thread, found by id, so the queued call need not
    // hold the session.
    takeSession(session->pid(), session->id());
    removePipe(session->pid());
    const QUuid id = session->id();
    postToMain(QPointer<DebugManager>(this), [this, id] { removeFromList(id); });
    session->close();
    SystemLog::log(QStringLiteral("Ended debug session for ") + session->processName());
}

std::optional<QString> DebugManager::endSession(qint64 processId) {
    // This reference keeps the session alive after it leaves the table, so that it can still be
    // closed and asked for its name.
    const SessionPtr found = session(qint32(processId));
    if (!found)
        return std::nullopt;
    // The process manager logs the ending itself, once.
    takeSession(found->pid(), found->id());
    removePipe(found->pid());
    const QUuid id = found->id();
    postToMain(QPointer<DebugManager>(this), [this, id] { removeFromList(id); });
    found->close();
    return found->processName();
}

void DebugManager::setDebugInput(const QUuid& siteId, bool on) {
    std::lock_guard lock(m_armedLock);
    if (on)
        m_armed.insert(siteId);
    else
        m_armed.remove(siteId);
}

bool DebugManager::wantsDebugInput(const QUuid& siteId) {
    // Asking does not clear the mark; it stays until setDebugInput turns it off.
    std::lock_guard lock(m_armedLock);
    return m_armed.contains(siteId);
}

void DebugManager::processStarted(const DebugLaunch& launch) {
    registerSession({launch.processName, launch.site.name, qint32(launch.pid), launch.site.projectPath},
                    launch.inputFd);
}

// Neighbouring reads with the same count of writes share one piece; a new count opens another, so
// a piece never mixes the answers of two commands.
void DebugManager::PendingOutput::add(quint64 written, const char* data, qsizetype count) {
    if (pieces.isEmpty() || pieces.last().first != written)
        pieces.append({written, QByteArray()});
    pieces.last().second.append(data, count);
    size += count;
    // Beyond the bound the oldest bytes go: a screen keeps only the end of a long output anyway.
    while (size > kMaxPendingOutput) {
        // With 260 KB waiting, 4 KB must go. If the oldest piece holds 1 KB, it is removed whole
        // and the next round cuts the other 3 KB from the piece after it.
        QByteArray& oldest = pieces.first().second;
        const qsizetype cut = std::min(oldest.size(), size - kMaxPendingOutput);
        oldest.remove(0, cut);
        size -= cut;
        if (oldest.isEmpty())
            pieces.removeFirst();
    }
}

void DebugManager::processOutput(qint64 processId, const char* data, qsizetype size) {
    const std::shared_ptr<DebugPipe> input = pipe(qint32(processId));
    // Output read after two writes have begun is tagged 2 and goes to the second command. Tag 0,
    // from before any command, goes to the session's context text.
    const quint64 written = input ? input->writesBegun() : 0;
    bool post = false;
    {
        std::lock_guard lock(m_outputLock);
        m_pendingOutput[qint32(processId)].add(written, data, size);
        // Whoever finds the flag unset posts the hop; later reads just add to the store until
        // flushOutput resets it.
        post = !std::exchange(m_flushPosted, true);
    }
    // One hop carries whatever gathered until the main thread gets to it.
    if (post)
        postToMain(QPointer<DebugManager>(this), [this] { flushOutput(); });
}

void DebugManager::flushOutput() {
    QHash<qint32, PendingOutput> pending;
    {
        std::lock_guard lock(m_outputLock);
        // Store and flag change under one lock, so output arriving afterwards posts a hop of its
        // own. Decoding and the session's signals then run without holding up the reading threads.
        pending.swap(m_pendingOutput);
        m_flushPosted = false;
    }
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const SessionPtr target = session(it.key());
        if (!target)
            continue;
        // The decoder outlives one flush because a read can end inside a character: if one piece
        // ends with C3 and the next starts with A9, it holds the first byte and then yields "é".
        auto& decoder = m_decoders[it.key()];
        if (!decoder)
            decoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
        for (const auto& [written, bytes] : it.value().pieces)
            target->appendOutput((*decoder)(bytes), written);
    }
}

void DebugManager::sendCommand(const QString& text, const SessionPtr& session) {
    const std::shared_ptr<DebugPipe> found = pipe(session->pid());
    if (!found) {
        SystemLog::log(QStringLiteral("Cannot find input pipe for debug session ") + idText(session->id()) +
                       QStringLiteral(" (PID: ") + QString::number(session->pid()) + QStringLiteral(")"));
        return;
    }
    // Must come before the write: the answer can arrive before writeFinished runs, and
    // appendOutput then needs the command among those in flight. With one command in history and
    // this one begun, output tagged 2 lands here.
    session->beginCommand(text);
    const QByteArray bytes = text.toUtf8() + '\n';
    QPointer<DebugManager> guard(this);
    // A process that reads nothing fills its pipe: the write then waits, off the main thread,
    // until the pipe is closed or the manager goes.
    m_writer.async([found, bytes, session, text, guard, cancelled = m_writer.cancelledFlag()] {
        Result<void, PipeWriteError> written = found->write(bytes, cancelled.get());
        postTo(guard, [session, text, written](DebugManager& manager) {
            manager.writeFinished(session, text, written);
        });
    });
}

// commitCommand and dropCommand both take the oldest command in flight, so results have to arrive
// in the order in which sendCommand began them.
void DebugManager::writeFinished(const SessionPtr& session, const QString& text,
                                 const Result<void, PipeWriteError>& written) {
    if (written) {
        SystemLog::log(QStringLiteral("Sent debug command to ") + session->processName() + QStringLiteral(": ") +
                       text);
        session->commitCommand();
        return;
    }
    session->dropCommand();
    SystemLog::log(QStringLiteral("Failed to send debug command to ") + session->processName() +
                   QStringLiteral(": ") + written.error().description);
    // Other failures, such as a cancelled write, drop the command but leave the session live.
    if (!written.error().isBrokenPipe())
        return;
    SystemLog::log(QStringLiteral("Broken pipe detected for session ") + idText(session->id()) +
                   QStringLiteral(", ending debug session"));
    endSession(session);
    removePipe(session->pid());
}

} // namespace velmora::debug
