#include "mail/MarkupScan.h"

#include <QHash>
#include <QSet>

#include <cctype>
#include <vector>

namespace velmora::mail::html {

namespace {

constexpr qsizetype kMaxNodes = 250'000; // start tags and comments
constexpr qsizetype kMaxAttributes = 1'000; // of one element

bool isTagNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c));
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// A rough reading of the markup: start tags, end tags and comments, with an estimate of the open
// elements. Void elements and those whose end tag may be left out are not counted as open, and an
// end tag closes what it names and what was opened after it, or nothing when it names nothing
// open (a stray end tag closes nothing in the parser either).
class MarkupScan {
public:
    MarkupScan(const QByteArray& utf8, qsizetype maxOpen)
        : m_text(utf8)
        , m_maxOpen(maxOpen) {}

    bool exceedsLimits() {
        for (qsizetype i = m_text.indexOf('<'); i >= 0 && i + 1 < m_text.size(); i = m_text.indexOf('<', i)) {
            const char next = m_text.at(i + 1);
            if (next == '!')
                i = comment(i);
            else if (next == '/')
                i = endTag(i + 2);
            else if (isTagNameChar(next))
                i = startTag(i + 1);
            else
                ++i;
            if (i < 0)
                return true;
        }
        return false;
    }

private:
    qsizetype nameEnd(qsizetype from) const {
        while (from < m_text.size() && isTagNameChar(m_text.at(from)))
            ++from;
        return from;
    }

    qsizetype comment(qsizetype at) {
        if (++m_nodes > kMaxNodes)
            return -1;
        const bool dashed = QByteArrayView(m_text).sliced(at).startsWith("<!--");
        const qsizetype end = dashed ? m_text.indexOf("-->", at + 4) : m_text.indexOf('>', at);
        return end < 0 ? m_text.size() : end + 1;
    }

    qsizetype endTag(qsizetype from) {
        const qsizetype end = nameEnd(from);
        const QByteArray name = m_text.sliced(from, end - from).toLower();
        if (m_openCounts.value(name) > 0) {
            QByteArray popped;
            do {
                popped = m_open.back();
                m_open.pop_back();
                --m_openCounts[popped];
            } while (popped != name);
        }
        return end;
    }

    // Reads the element's attributes up to its closing ">"; -1 past a limit.
    qsizetype startTag(qsizetype from) {
        static const QSet<QByteArray> uncounted{
            "area",  "base",   "br",    "col",   "embed", "hr",       "img",      "input", "link", "meta",
            "param", "source", "track", "wbr",   "p",     "li",       "td",       "th",    "tr",   "option",
            "dt",    "dd",     "tbody", "thead", "tfoot", "colgroup", "optgroup", "rb",    "rt",   "rp"};
        if (++m_nodes > kMaxNodes)
            return -1;
        qsizetype i = nameEnd(from);
        const QByteArray name = m_text.sliced(from, i - from).toLower();
        if (!uncounted.contains(name)) {
            m_open.push_back(name);
            ++m_openCounts[name];
            if (qsizetype(m_open.size()) > m_maxOpen)
                return -1;
        }
        qsizetype attributes = 0;
        const qsizetype size = m_text.size();
        while (i < size) {
            while (i < size && (isBlank(m_text.at(i)) || m_text.at(i) == '/'))
                ++i;
            if (i >= size || m_text.at(i) == '>')
                return i + 1;
            if (++attributes > kMaxAttributes)
                return -1;
            while (i < size && !isBlank(m_text.at(i)) && m_text.at(i) != '>' && m_text.at(i) != '=')
                ++i;
            while (i < size && isBlank(m_text.at(i)))
                ++i;
            if (i < size && m_text.at(i) == '=')
                i = attributeValueEnd(i + 1);
        }
        return size;
    }

    qsizetype attributeValueEnd(qsizetype i) const {
        while (i < m_text.size() && isBlank(m_text.at(i)))
            ++i;
        if (i < m_text.size() && (m_text.at(i) == '"' || m_text.at(i) == '\'')) {
            const qsizetype close = m_text.indexOf(m_text.at(i), i + 1);
            return close < 0 ? m_text.size() : close + 1;
        }
        while (i < m_text.size() && !isBlank(m_text.at(i)) && m_text.at(i) != '>')
            ++i;
        return i;
    }

    const QByteArray& m_text;
    const qsizetype m_maxOpen;
    qsizetype m_nodes = 0;
    std::vector<QByteArray> m_open;
    QHash<QByteArray, qsizetype> m_openCounts;
};

} // namespace

bool markupExceedsParserLimits(const QByteArray& utf8, qsizetype maxOpen) {
    return MarkupScan(utf8, maxOpen).exceedsLimits();
}

} // namespace velmora::mail::html
