#include "node/OutputTail.h"

#include <QLocale>

#include <algorithm>

namespace velmora::node {

OutputTail::OutputTail(qsizetype maxLines, qsizetype maxBytes)
    : m_maxLines(std::max<qsizetype>(1, maxLines))
    , m_maxBytes(std::max<qsizetype>(1, maxBytes)) {}

void OutputTail::append(QByteArrayView bytes) {
    m_buffer.append(bytes);
    m_lines += std::count(bytes.begin(), bytes.end(), '\n');
    // Cut only once a quarter over the limits, so that a long stream is not moved on every read.
    if (m_lines > m_maxLines + m_maxLines / 4 || m_buffer.size() > m_maxBytes + m_maxBytes / 4)
        trim(m_maxLines, m_maxBytes);
}

QByteArray OutputTail::bytes() {
    trim(m_maxLines, m_maxBytes);
    return m_buffer;
}

void OutputTail::trim(qsizetype lines, qsizetype bytes) {
    qsizetype cut = 0;
    qsizetype cutLines = 0;
    // Whole lines go first: the text after the last line break counts as a line of its own.
    const qsizetype lastBreak = m_buffer.lastIndexOf('\n');
    const qsizetype total = m_lines + (lastBreak + 1 < m_buffer.size() ? 1 : 0);
    while (total - cutLines > lines) {
        const qsizetype next = m_buffer.indexOf('\n', cut);
        if (next < 0)
            break;
        cut = next + 1;
        ++cutLines;
    }
    if (m_buffer.size() - cut > bytes) { // one line longer than the byte limit: its start goes
        qsizetype keepFrom = m_buffer.size() - bytes;
        while (keepFrom < m_buffer.size() && (uchar(m_buffer.at(keepFrom)) & 0xC0) == 0x80)
            ++keepFrom; // not inside a character
        cutLines += std::count(m_buffer.cbegin() + cut, m_buffer.cbegin() + keepFrom, '\n');
        cut = keepFrom;
    }
    if (cut == 0)
        return;
    m_buffer.remove(0, cut);
    m_lines -= cutLines;
    m_droppedLines += cutLines;
    m_droppedBytes += cut;
}

QString OutputTail::droppedNote() const {
    if (m_droppedBytes == 0)
        return {};
    const QLocale locale(QLocale::English);
    return QStringLiteral("[%1 earlier line%2 (%3) dropped; the last %4 lines follow.]")
        .arg(locale.toString(m_droppedLines), m_droppedLines == 1 ? QString() : QStringLiteral("s"),
             locale.formattedDataSize(m_droppedBytes, 1, QLocale::DataSizeSIFormat), locale.toString(qint64(m_maxLines)));
}

} // namespace velmora::node
