/*
 * Keeps the tail of a deployment's output and cuts raw bytes into lines. The log drops from the
 * front as it grows. The assembler holds an unfinished line between feed() calls, so finish() must
 * follow the last one or that rest is never delivered.
 */
#include "deploy/DeploymentLog.h"

namespace velmora::deploy {

DeploymentLog::DeploymentLog(qsizetype maxLines, qsizetype maxCharacters)
    : m_maxLines(maxLines)
    , m_maxCharacters(maxCharacters) {}

void DeploymentLog::append(const QString& line) {
    m_lines.push_back(line);
    m_characters += line.size();
    // Both limits are checked after the line is in: with a limit of 3 lines a fourth pushes out
    // the first, and a line that alone exceeds the character limit pushes out everything, itself
    // included.
    while (!m_lines.empty() && (qsizetype(m_lines.size()) > m_maxLines || m_characters > m_maxCharacters)) {
        m_characters -= m_lines.front().size();
        m_lines.pop_front();
        ++m_dropped;
    }
}

void DeploymentLog::append(const QStringList& lines) {
    for (const QString& line : lines)
        append(line);
}

QStringList DeploymentLog::lines() const {
    QStringList out;
    out.reserve(qsizetype(m_lines.size()) + 1);
    if (m_dropped > 0)
        out.append(QStringLiteral("… %1 earlier lines not kept").arg(m_dropped));
    for (const QString& line : m_lines)
        out.append(line);
    return out;
}

// A count above the number of lines held returns them all.
QStringList DeploymentLog::lastLines(qsizetype count) const {
    QStringList out;
    const qsizetype size = qsizetype(m_lines.size());
    for (qsizetype i = std::max<qsizetype>(0, size - count); i < size; ++i)
        out.append(m_lines[std::size_t(i)]);
    return out;
}

void LineAssembler::emitLine(const QByteArray& bytes, const Sink& sink) {
    if (!bytes.isEmpty())
        sink(QString::fromUtf8(bytes));
}

void LineAssembler::feed(const QByteArray& bytes, const Sink& sink) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // For a CR LF pair the empty piece between the two is dropped by emitLine().
        if (c != '\n' && c != '\r')
            continue;
        if (m_pending.isEmpty()) {
            emitLine(bytes.mid(start, i - start), sink);
        } else {
            m_pending.append(bytes.constData() + start, i - start);
            emitLine(m_pending, sink);
            m_pending.clear();
        }
        start = i + 1;
    }
    m_pending.append(bytes.constData() + start, bytes.size() - start);
    while (m_pending.size() > kMaxLineBytes) {
        // Cut at the start of a UTF-8 character, never inside one.
        qsizetype cut = kMaxLineBytes;
        // A three-byte character that starts at byte 65535 moves the cut from 65536 back to 65535.
        while (cut > 0 && (uchar(m_pending[cut]) & 0xC0) == 0x80)
            --cut;
        // No character start after the first byte: cut at full length, since removing 0 bytes
        // would repeat the loop forever.
        if (cut == 0)
            cut = kMaxLineBytes;
        emitLine(m_pending.left(cut), sink);
        m_pending.remove(0, cut);
    }
}

void LineAssembler::finish(const Sink& sink) {
    emitLine(m_pending, sink);
    m_pending.clear();
}

} // namespace velmora::deploy
