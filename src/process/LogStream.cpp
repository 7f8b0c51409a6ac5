#include "process/LogStream.h"

#include "platform/FreshMemory.h"

#include <QJsonValue>
#include <QMetaObject>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

#include <cstring>
#include <deque>
#include <limits>
#include <type_traits>

namespace velmora {

QString rawValue(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARN");
    case LogLevel::Error:
        return QStringLiteral("ERROR");
    }
    return {};
}

std::optional<LogLevel> logLevelFromRaw(const QString& raw) {
    for (LogLevel level : allLogLevels())
        if (rawValue(level) == raw)
            return level;
    return std::nullopt;
}

QList<LogLevel> allLogLevels() {
    return {LogLevel::Info, LogLevel::Warning, LogLevel::Error};
}

namespace {

// A random (version 4) id, as QUuid::createUuid() makes, from a generator of the calling thread
// seeded once from the system's source. A chatty process makes an entry per read, and asking the
// system's source every time costs a hardware random instruction or a system call each.
QUuid newEntryId() {
    thread_local QRandomGenerator generator = [] {
        std::array<quint32, 8> seed{};
        QRandomGenerator::system()->fillRange(seed.data(), qsizetype(seed.size()));
        return QRandomGenerator(seed.data(), qsizetype(seed.size()));
    }();
    std::array<quint32, 4> bits{};
    generator.fillRange(bits.data(), qsizetype(bits.size()));
    const auto byte = [&bits](int at) { return uchar(bits[size_t(at / 4)] >> (8 * (at % 4))); };
    return QUuid(bits[0], ushort(bits[1]), ushort((bits[1] >> 16 & 0x0FFF) | 0x4000),
                 uchar((byte(8) & 0x3F) | 0x80), byte(9), byte(10), byte(11), byte(12), byte(13),
                 byte(14), byte(15));
}

} // namespace

LogMessage LogMessage::fromAscii(QByteArray bytes, std::shared_ptr<const void> keeper) {
    LogMessage message;
    message.m_ascii = std::move(bytes);
    message.m_keeper = std::move(keeper);
    message.m_isAscii = true;
    return message;
}

bool LogMessage::contains(QStringView text, Qt::CaseSensitivity cs) const {
    return m_isAscii ? ascii().contains(text, cs) : m_text.contains(text, cs);
}

bool LogMessage::endsWith(QStringView text, Qt::CaseSensitivity cs) const {
    return m_isAscii ? ascii().endsWith(text, cs) : m_text.endsWith(text, cs);
}

bool operator==(const LogMessage& a, const LogMessage& b) {
    if (a.m_isAscii && b.m_isAscii)
        return a.m_ascii == b.m_ascii;
    if (a.m_isAscii)
        return b.m_text == a.ascii();
    return b == a.m_text;
}

bool operator==(const LogMessage& a, const QString& b) {
    return a.m_isAscii ? b == a.ascii() : a.m_text == b;
}

LogEntry LogEntry::make(QString processName, LogMessage message, LogLevel level) {
    return LogEntry{newEntryId(), QDateTime::currentDateTimeUtc(), std::move(processName), std::move(message),
                    level};
}

QJsonObject LogEntry::toJson() const {
    return QJsonObject{{QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
                       {QStringLiteral("timestamp"), timestamp.toString(Qt::ISODateWithMs)},
                       {QStringLiteral("processName"), processName},
                       {QStringLiteral("message"), message.toString()},
                       {QStringLiteral("level"), rawValue(level)}};
}

std::optional<LogEntry> LogEntry::fromJson(const QJsonObject& json) {
    const QJsonValue timestamp = json.value(QStringLiteral("timestamp"));
    const QJsonValue processName = json.value(QStringLiteral("processName"));
    const QJsonValue message = json.value(QStringLiteral("message"));
    const QJsonValue level = json.value(QStringLiteral("level"));
    if (!timestamp.isString() || !processName.isString() || !message.isString() || !level.isString())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(timestamp.toString(), Qt::ISODateWithMs);
    const auto parsedLevel = logLevelFromRaw(level.toString());
    if (!time.isValid() || !parsedLevel)
        return std::nullopt;
    return LogEntry{QUuid::createUuid(), time, processName.toString(), message.toString(), *parsedLevel};
}

namespace {

// Pieces at least this long reuse kept buffers, or have their fresh pages mapped in one go.
constexpr qsizetype kStreamedPiece = 16 * 1024;

// Copies ASCII bytes into UTF-16 units or bytes in one pass; false (with `out` partly written) at
// the first byte that is not ASCII. A plain loop: the compiler widens it as well as hand-written
// vector code did.
template <typename Unit> bool copyAscii(const char* data, qsizetype size, Unit* out) {
    qsizetype at = 0;
    for (; at < size; ++at) {
        if (uchar(data[at]) >= 0x80)
            return false;
        out[at] = Unit(uchar(data[at]));
    }
    return true;
}

// Where the text lies without the white space that QString::trimmed() takes from ASCII.
std::pair<qsizetype, qsizetype> trimmedRange(const char* data, qsizetype size) {
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    qsizetype begin = 0;
    qsizetype end = size;
    while (begin < end && isSpace(data[begin]))
        ++begin;
    while (end > begin && isSpace(data[end - 1]))
        --end;
    return {begin, end};
}

// A text of `size` units (UTF-16 or ASCII) about to be written whole. A long one reuses the buffer
// of an entry that left a stream where there is one; otherwise its memory is usually fresh from
// the system and is mapped in one go first, since the reading thread would else stop for a page
// fault every few kilobytes.
template <typename Text> struct FreshText {
    Text text;
};
template <typename Text> FreshText<Text> uninitializedText(qsizetype size, LogTextBuffers* kept) {
    if (size < kStreamedPiece)
        return {Text(size, Qt::Uninitialized)};
    // A kept buffer was written before, so it is mapped.
    Text reused;
    if (kept) {
        if constexpr (std::is_same_v<Text, QString>)
            reused = kept->take(size);
        else
            reused = kept->takeBytes(size);
    }
    if (!reused.isNull())
        return {std::move(reused)};
    FreshText<Text> fresh{Text(size, Qt::Uninitialized)};
    prepareForWriting(fresh.text.data(), size_t(size) * sizeof(typename Text::value_type));
    return fresh;
}

} // namespace

std::optional<QString> Utf8ChunkDecoder::decode(const char* data, qsizetype size) {
    // Process output is mostly ASCII, which widens to UTF-16 several times faster in one pass
    // than through the stateful decoder. Only when no character is half-read.
    if (m_holdsNothing) {
        FreshText fresh = uninitializedText<QString>(size, m_textBuffers.get());
        if (copyAscii(data, size, reinterpret_cast<char16_t*>(fresh.text.data())))
            return std::move(fresh.text);
    }
    return decodeStatefully(data, size);
}

std::optional<QString> Utf8ChunkDecoder::decodeStatefully(const char* data, qsizetype size) {
    // A long piece is decoded into the buffer of an entry that left a stream where there is one.
    FreshText fresh = uninitializedText<QString>(m_decoder.requiredSpace(size), m_textBuffers.get());
    const QChar* end = m_decoder.appendToBuffer(fresh.text.data(), QByteArrayView(data, size));
    if (m_decoder.hasError()) {
        m_decoder.resetState();
        m_holdsNothing = true;
        return std::nullopt;
    }
    fresh.text.truncate(end - fresh.text.constData());
    // A piece that ends in an ASCII byte leaves nothing waiting; otherwise it may.
    if (size > 0)
        m_holdsNothing = uchar(data[size - 1]) < 0x80;
    return std::move(fresh.text);
}

std::optional<QString> Utf8ChunkDecoder::decodeTrimmed(const char* data, qsizetype size) {
    std::optional<LogMessage> message = decodeMessage(data, size);
    if (!message)
        return std::nullopt;
    return message->toString();
}

bool Utf8ChunkDecoder::inFlood(qsizetype size) {
    if (size < kStreamedPiece) {
        m_longPieces = 0;
        m_arena.release();
        return false;
    }
    m_longPieces = std::min(m_longPieces + 1, floodAfter);
    return m_longPieces == floodAfter;
}

std::optional<LogMessage> Utf8ChunkDecoder::decodeMessage(const char* data, qsizetype size) {
    // Plain ASCII keeps its bytes, half the memory of its UTF-16 form.
    const bool flood = inFlood(size);
    if (m_holdsNothing && size > 0) {
        const auto [begin, end] = trimmedRange(data, size);
        const qsizetype length = end - begin;
        SliceArena::Slice slice = flood ? m_arena.take(std::size_t(length)) : SliceArena::Slice{};
        if (slice.data) {
            if (!slice.mapped)
                prepareForWriting(slice.data, std::size_t(length));
            if (copyAscii(data + begin, length, slice.data))
                return LogMessage::fromAscii(QByteArray::fromRawData(slice.data, length), std::move(slice.keeper));
            m_arena.giveBack(slice, std::size_t(length));
        } else {
            FreshText fresh = uninitializedText<QByteArray>(length, m_textBuffers.get());
            if (copyAscii(data + begin, length, fresh.text.data()))
                return LogMessage::fromAscii(std::move(fresh.text));
        }
    }
    // Not plain ASCII, or a character is half-read.
    std::optional<QString> text = decodeStatefully(data, size);
    if (!text || text->isEmpty())
        return std::nullopt;
    return LogMessage(std::move(*text).trimmed()); // in place, no copy
}

void LogTextBuffers::recycle(LogEntry&& entry) {
    if (entry.message.m_isAscii)
        recycle(std::move(entry.message.m_ascii));
    else
        recycle(std::move(entry.message.m_text));
}

template <typename Text> void LogTextBuffers::keep(QList<Text>& kept, Text&& text) {
    Text released = std::move(text); // freed here, after the lock below, unless it is kept
    if (released.capacity() < minimumLength || !released.isDetached())
        return;
    QMutexLocker lock(&m_mutex);
    if (m_openStreams > 0 && kept.size() < maximumKept)
        kept.append(std::move(released));
}

template <typename Text> Text LogTextBuffers::takeFitting(QList<Text>& kept, qsizetype size) {
    if (size < minimumLength)
        return {};
    Text text;
    {
        QMutexLocker lock(&m_mutex);
        // The newest first. A buffer at most an eighth longer than needed: a long read is about
        // as long as the one before it, and a short text never holds on to a long buffer.
        for (qsizetype i = kept.size(); i-- > 0;) {
            const qsizetype capacity = kept.at(i).capacity();
            if (capacity >= size && size >= capacity - capacity / 8) {
                text = std::move(kept[i]);
                kept.remove(i);
                break;
            }
        }
    }
    if (!text.isNull())
        text.resize(size); // in place: the buffer is long enough and no one else holds it
    return text;
}

void LogTextBuffers::recycle(QString&& text) {
    keep(m_kept, std::move(text));
}

void LogTextBuffers::recycle(QByteArray&& bytes) {
    keep(m_keptBytes, std::move(bytes));
}

QString LogTextBuffers::take(qsizetype size) {
    return takeFitting(m_kept, size);
}

QByteArray LogTextBuffers::takeBytes(qsizetype size) {
    return takeFitting(m_keptBytes, size);
}

void LogTextBuffers::streamOpened() {
    QMutexLocker lock(&m_mutex);
    ++m_openStreams;
}

void LogTextBuffers::streamClosed() {
    QList<QString> released;
    QList<QByteArray> releasedBytes;
    QMutexLocker lock(&m_mutex);
    if (--m_openStreams == 0) { // freed once the lock is released
        released.swap(m_kept);
        releasedBytes.swap(m_keptBytes);
    }
}

// Shared by the stream (written on pipe threads) and the subscription (read on its own thread).
// `announced` stays set from an announcement until a hand-over interval passes with nothing new,
// so pushes in between cost no wake-up of the subscriber's thread.
struct LogSubscription::Buffer {
    QMutex mutex;
    std::deque<LogEntry> entries;
    LogSubscription* owner = nullptr; // cleared under the mutex when the subscription goes
    std::shared_ptr<LogTextBuffers> textBuffers; // where dropped entries' long texts go
    bool announced = false;
    size_t keepNewest = std::numeric_limits<size_t>::max();

    void push(const LogEntry& entry) {
        LogEntry dropped; // let go after the lock is released, which the consumer's thread waits for
        {
            QMutexLocker lock(&mutex);
            if (!owner)
                return;
            entries.push_back(entry);
            if (entries.size() > keepNewest) {
                dropped = std::move(entries.front());
                entries.pop_front();
            }
            if (!announced)
                announceLocked();
        }
        textBuffers->recycle(std::move(dropped));
    }
    void announceLocked() {
        announced = true;
        LogSubscription* target = owner;
        QMetaObject::invokeMethod(
            target, [target] { emit target->entriesAvailable(); }, Qt::QueuedConnection);
    }
    void ended() {
        QMutexLocker lock(&mutex);
        if (LogSubscription* target = owner)
            QMetaObject::invokeMethod(target, [target] { target->announceEnd(); }, Qt::QueuedConnection);
    }
};

LogSubscription::LogSubscription(LogStreamTable* table, QUuid siteId, std::shared_ptr<Buffer> buffer,
                                 std::shared_ptr<LogStream> stream)
    : m_table(table)
    , m_siteId(siteId)
    , m_buffer(std::move(buffer))
    , m_stream(std::move(stream)) {
    m_handOver.setSingleShot(true);
    m_handOver.setInterval(defaultHandOverInterval);
    connect(&m_handOver, &QTimer::timeout, this, &LogSubscription::intervalEnded);
}

LogSubscription::~LogSubscription() {
    cancel();
}

void LogSubscription::cancel() {
    if (!m_stream)
        return;
    m_table->removeIfHeld(m_siteId, m_stream);
    m_stream.reset();
    {
        QMutexLocker lock(&m_buffer->mutex);
        m_buffer->owner = nullptr;
    }
    m_buffer->textBuffers->streamClosed();
}

void LogSubscription::setHandOverInterval(std::chrono::milliseconds interval) {
    m_handOver.setInterval(interval);
}

void LogSubscription::setKeepNewest(qsizetype count) {
    QMutexLocker lock(&m_buffer->mutex);
    m_buffer->keepNewest = size_t(std::max<qsizetype>(count, 1));
    while (m_buffer->entries.size() > m_buffer->keepNewest)
        m_buffer->entries.pop_front();
}

QList<LogEntry> LogSubscription::takeEntries(qsizetype max) {
    QMutexLocker lock(&m_buffer->mutex);
    QList<LogEntry> taken;
    const qsizetype count = std::min<qsizetype>(max, qsizetype(m_buffer->entries.size()));
    taken.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        taken.append(std::move(m_buffer->entries.front()));
        m_buffer->entries.pop_front();
    }
    if (!m_buffer->entries.empty() && m_buffer->owner)
        m_buffer->announceLocked();
    else if (m_buffer->announced && !m_handOver.isActive())
        m_handOver.start();
    return taken;
}

void LogSubscription::intervalEnded() {
    QMutexLocker lock(&m_buffer->mutex);
    if (m_buffer->entries.empty() || !m_buffer->owner) {
        m_buffer->announced = false;
        return;
    }
    lock.unlock();
    emit entriesAvailable();
}

void LogSubscription::announceEnd() {
    emit outputEnded();
    // For a consumer that has not taken what waits on hearing of the end.
    if (m_stream && pending() > 0)
        emit entriesAvailable();
}

qsizetype LogSubscription::pending() const {
    QMutexLocker lock(&m_buffer->mutex);
    return qsizetype(m_buffer->entries.size());
}

std::unique_ptr<LogSubscription> LogStreamTable::subscribe(const QUuid& siteId) {
    auto buffer = std::make_shared<LogSubscription::Buffer>();
    auto stream = std::make_shared<LogStream>();
    stream->siteId = siteId;
    std::weak_ptr<LogSubscription::Buffer> weakBuffer = buffer;
    stream->onLogEntry = [weakBuffer](const LogEntry& entry) {
        if (auto b = weakBuffer.lock())
            b->push(entry);
    };
    stream->onOutputEnded = [weakBuffer] {
        if (auto b = weakBuffer.lock())
            b->ended();
    };
    std::unique_ptr<LogSubscription> subscription(new LogSubscription(this, siteId, buffer, stream));
    buffer->owner = subscription.get();
    buffer->textBuffers = m_textBuffers;
    m_textBuffers->streamOpened(); // until the subscription is cancelled
    QWriteLocker lock(&m_lock);
    m_streams.insert(siteId, std::move(stream));
    return subscription;
}

void LogStreamTable::remove(const QUuid& siteId) {
    QWriteLocker lock(&m_lock);
    m_streams.remove(siteId);
}

void LogStreamTable::removeIfHeld(const QUuid& siteId, const std::shared_ptr<LogStream>& stream) {
    QWriteLocker lock(&m_lock);
    const auto it = m_streams.constFind(siteId);
    if (it != m_streams.cend() && it.value() == stream)
        m_streams.erase(it);
}

bool LogStreamTable::hasStream(const QUuid& siteId) const {
    QReadLocker lock(&m_lock);
    return m_streams.contains(siteId);
}

void LogStreamTable::deliver(const QUuid& siteId, const QString& processName, LogMessage message,
                             LogLevel level) {
    std::shared_ptr<LogStream> stream;
    {
        QReadLocker lock(&m_lock);
        if (m_streams.isEmpty())
            return;
        stream = m_streams.value(siteId);
    }
    if (stream)
        stream->onLogEntry(LogEntry::make(processName, std::move(message), level));
}

void LogStreamTable::outputEnded(const QUuid& siteId) {
    std::shared_ptr<LogStream> stream;
    {
        QReadLocker lock(&m_lock);
        stream = m_streams.value(siteId);
    }
    if (stream)
        stream->onOutputEnded();
}

} // namespace velmora
