#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace velmora::node {

// The end of an output that may never stop (a script printing in a loop): it keeps the last
// `maxLines` lines and at most `maxBytes` bytes, and counts what it dropped from the front.
class OutputTail {
public:
    static constexpr qsizetype kDefaultLines = 10000;
    static constexpr qsizetype kDefaultBytes = 4 * 1024 * 1024;

    explicit OutputTail(qsizetype maxLines = kDefaultLines, qsizetype maxBytes = kDefaultBytes);

    void append(QByteArrayView bytes);
    // The kept bytes, cut to the limits.
    QByteArray bytes();
    qint64 droppedLines() const { return m_droppedLines; }
    qint64 droppedBytes() const { return m_droppedBytes; }
    // "[42,000 earlier lines (3.1 MB) were dropped; the last 10,000 lines follow.]", or empty.
    QString droppedNote() const;

private:
    void trim(qsizetype lines, qsizetype bytes);

    qsizetype m_maxLines;
    qsizetype m_maxBytes;
    QByteArray m_buffer;
    qsizetype m_lines = 0; // line breaks in m_buffer
    qint64 m_droppedLines = 0;
    qint64 m_droppedBytes = 0;
};

} // namespace velmora::node
