#pragma once

#include "platform/SliceArena.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

enum class LogLevel { Info, Warning, Error };

QString rawValue(LogLevel level);                            // "INFO", "WARN", "ERROR"
std::optional<LogLevel> logLevelFromRaw(const QString& raw); // exact and case-sensitive
QList<LogLevel> allLogLevels();

// The text of a log entry. Process output is nearly always plain ASCII, which is kept as its bytes,
// one per character, so sizes and positions are those of the text; any other text is kept as
// UTF-16.
class LogMessage {
public:
    LogMessage() = default;
    // Implicit both ways: a message reads and is written as a text.
    LogMessage(QString text)
        : m_text(std::move(text)) {}
    // Bytes that the caller knows to be ASCII only. Bytes that do not own their memory come with
    // `keeper`, which holds it for as long as the message or a copy of it lives.
    static LogMessage fromAscii(QByteArray bytes, std::shared_ptr<const void> keeper = {});

    bool isAscii() const { return m_isAscii; }
    // The characters of an ASCII message (empty otherwise).
    QLatin1StringView ascii() const { return QLatin1StringView(m_ascii); }
    // The characters of any other message (empty for an ASCII one).
    QStringView utf16() const { return m_text; }

    QString toString() const { return m_isAscii ? QString(ascii()) : m_text; }
    operator QString() const { return toString(); }
    qsizetype size() const { return m_isAscii ? m_ascii.size() : m_text.size(); }
    bool isEmpty() const { return size() == 0; }
    bool contains(QStringView text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    bool endsWith(QStringView text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    QString left(qsizetype n) const { return m_isAscii ? QString(ascii().left(n)) : m_text.left(n); }
    QString right(qsizetype n) const { return m_isAscii ? QString(ascii().right(n)) : m_text.right(n); }
    QStringList split(QChar separator, Qt::SplitBehavior behavior = Qt::KeepEmptyParts) const {
        return toString().split(separator, behavior);
    }

    friend bool operator==(const LogMessage& a, const LogMessage& b);
    friend bool operator==(const LogMessage& a, const QString& b);

private:
    friend class LogTextBuffers;
    QByteArray m_ascii;
    std::shared_ptr<const void> m_keeper; // the memory of m_ascii when it is not its own
    QString m_text;
    bool m_isAscii = false;
};

// One piece of a site process's output.
struct LogEntry {
    QUuid id;
    QDateTime timestamp;
    QString processName;
    LogMessage message;
    LogLevel level = LogLevel::Info;

    static LogEntry make(QString processName, LogMessage message, LogLevel level); // new id, now
    QJsonObject toJson() const;
    // Needs "timestamp", "processName", "message" and "level"; a read entry always gets a new id.
    static std::optional<LogEntry> fromJson(const QJsonObject& json);
    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// Decodes a byte stream that arrives in pieces: a character split between two pieces is kept for
// the next one. A piece that is not UTF-8 decodes to nothing and the decoder starts afresh.
class LogTextBuffers;
class Utf8ChunkDecoder {
public:
    // Long pieces are decoded into buffers kept in `textBuffers` when it has one that fits.
    explicit Utf8ChunkDecoder(std::shared_ptr<LogTextBuffers> textBuffers = {})
        : m_textBuffers(std::move(textBuffers)) {}

    std::optional<QString> decode(const char* data, qsizetype size);
    // The piece without white space at either end, as a message; nothing when the piece decodes
    // to nothing (a piece of white space only gives an empty text). A piece of plain ASCII keeps
    // its bytes.
    std::optional<LogMessage> decodeMessage(const char* data, qsizetype size);
    // The same as a text.
    std::optional<QString> decodeTrimmed(const char* data, qsizetype size);

    // After this many long pieces in a row, the decoder's stream is in a flood: its plain ASCII
    // pieces are then cut from the decoder's arena until a short piece comes.
    static constexpr int floodAfter = 32;

private:
    // Through the decoder, which keeps a character split between pieces.
    std::optional<QString> decodeStatefully(const char* data, qsizetype size);
    // Counts the piece of `size` bytes towards a flood; true while the stream is in one.
    bool inFlood(qsizetype size);

    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    std::shared_ptr<LogTextBuffers> m_textBuffers;
    SliceArena m_arena;
    int m_longPieces = 0;
    bool m_holdsNothing = true; // no part of a character is waiting for the next piece
};

// The buffers of long texts of entries that were dropped or disposed of, kept for the next long
// pieces the reading threads decode while any log stream is open. A chatty process makes a long
// entry per read, and the oldest leave as fast as new ones come: handing their memory straight to
// the next read spares the allocator from giving it back to the system and taking it again, which
// costs a page fault per page. At most `maximumKept` buffers of each kind (UTF-16 texts and ASCII
// bytes) are kept, some eight megabytes for whole reads, and none once no stream is open. The
// stream table owns one; its streams, the reading threads' decoders and the lists that show entries
// share it, so it lives as long as the last of them.
class LogTextBuffers {
public:
    // Keeps the text's buffer when it is long, no one else holds it and there is room; otherwise
    // the text is simply released here.
    void recycle(QString&& text);
    // The same for the buffer of an ASCII message.
    void recycle(QByteArray&& bytes);
    void recycle(LogEntry&& entry);
    // A text of `size` units, its contents undefined, in a kept buffer that fits it closely; a null
    // text when there is none.
    QString take(qsizetype size);
    // The same for an ASCII message of `size` bytes.
    QByteArray takeBytes(qsizetype size);

    // Kept buffers are handed out only while a stream is open; the last one to close frees them.
    void streamOpened();
    void streamClosed();

    // Texts shorter than this (in characters) are never kept.
    static constexpr qsizetype minimumLength = 16 * 1024;
    static constexpr qsizetype maximumKept = 128;

private:
    template <typename Text> void keep(QList<Text>& kept, Text&& text);
    template <typename Text> Text takeFitting(QList<Text>& kept, qsizetype size);

    QMutex m_mutex;
    QList<QString> m_kept;
    QList<QByteArray> m_keptBytes;
    int m_openStreams = 0;
};

class LogSubscription;

// The listener's end of one site's stream, registered in the table.
struct LogStream {
    QUuid siteId;
    std::function<void(const LogEntry&)> onLogEntry;
    std::function<void()> onOutputEnded;
};

// The application's table of live log streams, one per site id. Pipe-reading threads deliver
// into it; the screens subscribe on the main thread. Output of a site without a stream is dropped.
class LogStreamTable {
public:
    LogStreamTable() = default;
    LogStreamTable(const LogStreamTable&) = delete;
    LogStreamTable& operator=(const LogStreamTable&) = delete;

    // Registers a stream for the site (taking over the slot of an earlier one, which then hears
    // nothing more). The subscription lives on the calling thread and delivers there; destroying
    // or cancelling it empties the slot when the slot still holds its stream.
    std::unique_ptr<LogSubscription> subscribe(const QUuid& siteId);
    // Empties the site's slot, whoever holds it.
    void remove(const QUuid& siteId);
    bool hasStream(const QUuid& siteId) const;

    // Called from any thread. Costs only the look-up when no stream is registered.
    void deliver(const QUuid& siteId, const QString& processName, LogMessage message, LogLevel level);
    // Called from any thread once a process of the site has ended and all its output has been
    // delivered: nothing more comes to batch with what waits, so it is handed over at once.
    void outputEnded(const QUuid& siteId);

    // The buffers its streams' dropped entries leave, for the decoders of the output it is given.
    const std::shared_ptr<LogTextBuffers>& textBuffers() const { return m_textBuffers; }

private:
    friend class LogSubscription;
    void removeIfHeld(const QUuid& siteId, const std::shared_ptr<LogStream>& stream);

    mutable QReadWriteLock m_lock;
    QHash<QUuid, std::shared_ptr<LogStream>> m_streams;
    const std::shared_ptr<LogTextBuffers> m_textBuffers = std::make_shared<LogTextBuffers>();
};

// A sequence of entries with an unbounded buffer between the pipe threads and its consumer.
// `entriesAvailable` is emitted (coalesced) on the subscriber's thread; takeEntries() hands out
// what has arrived, in order. While output keeps coming, it is announced at most once per hand-over
// interval, so a chatty process wakes the subscriber's thread in batches rather than per read.
class LogSubscription : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultHandOverInterval{8};

    ~LogSubscription() override;

    // At most `max` entries; when more remain, entriesAvailable comes again. Called on the
    // subscriber's thread.
    QList<LogEntry> takeEntries(qsizetype max = 512);
    qsizetype pending() const;
    // Ends the sequence: the slot is emptied (when still held) and nothing more arrives.
    void cancel();
    // How long after a hand-over that emptied the buffer new entries wait to be announced.
    void setHandOverInterval(std::chrono::milliseconds interval);
    // For a consumer that keeps only its newest `count` entries: older ones waiting beyond that
    // are dropped as new ones arrive, so a busy consumer thread does not let memory grow.
    void setKeepNewest(qsizetype count);

signals:
    void entriesAvailable();
    // A process of the site ended after the entries delivered so far; emitted before the
    // entriesAvailable that hands them over without waiting for the interval.
    void outputEnded();

private:
    friend class LogStreamTable;
    struct Buffer;
    LogSubscription(LogStreamTable* table, QUuid siteId, std::shared_ptr<Buffer> buffer,
                    std::shared_ptr<LogStream> stream);
    void intervalEnded();
    void announceEnd();

    LogStreamTable* m_table;
    QUuid m_siteId;
    std::shared_ptr<Buffer> m_buffer;
    std::shared_ptr<LogStream> m_stream;
    QTimer m_handOver;
};

} // namespace velmora
