#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

namespace velmora::deploy {

// The log of one deployment in memory: the newest lines, bounded in count and in characters, so
// a command that prints without end keeps memory flat. Lines that fall off the front are counted,
// and lines() starts with a note of how many were dropped.
class DeploymentLog {
public:
    static constexpr qsizetype kMaxLines = 5000;
    static constexpr qsizetype kMaxCharacters = 2 * 1024 * 1024;

    explicit DeploymentLog(qsizetype maxLines = kMaxLines, qsizetype maxCharacters = kMaxCharacters);

    void append(const QString& line);
    void append(const QStringList& lines);
    QStringList lines() const;
    // The newest `count` lines kept (without the note).
    QStringList lastLines(qsizetype count) const;
    qsizetype droppedLines() const { return m_dropped; }
    qsizetype size() const { return qsizetype(m_lines.size()); }

private:
    std::deque<QString> m_lines;
    qsizetype m_characters = 0;
    qsizetype m_dropped = 0;
    qsizetype m_maxLines;
    qsizetype m_maxCharacters;
};

// Turns the bytes of one stream into whole lines: a line ends at a line feed or a carriage return;
// bytes after the last end wait for the next chunk (or for finish()). Empty lines are dropped. A
// line longer than kMaxLineBytes is cut into pieces of that length, so no line grows without end.
class LineAssembler {
public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;
    using Sink = std::function<void(QString)>;

    void feed(const QByteArray& bytes, const Sink& sink);
    // The rest after the stream ended.
    void finish(const Sink& sink);

private:
    void emitLine(const QByteArray& bytes, const Sink& sink);
    QByteArray m_pending;
};

} // namespace velmora::deploy
