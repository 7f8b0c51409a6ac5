#include "platform/YamlScalars.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora::yaml {

// A quote opens quoted text only where a scalar can begin, so the apostrophe of "don't" is text.
bool opensQuote(QStringView s, qsizetype i) {
    if (i < 0 || i >= s.size())
        return false;
    if (s.at(i) != u'"' && s.at(i) != u'\'')
        return false;
    return i == 0 || QStringView(u" \t[{,").contains(s.at(i - 1));
}

// The index just past the quoted text that opens at i, or -1 when it is not closed on this line.
qsizetype quoteEnd(QStringView s, qsizetype i) {
    const QChar quote = s.at(i);
    for (qsizetype j = i + 1; j < s.size(); ++j) {
        if (quote == u'"' && s.at(j) == u'\\') {
            ++j;
        } else if (s.at(j) == quote) {
            if (quote == u'\'' && j + 1 < s.size() && s.at(j + 1) == u'\'')
                ++j;
            else
                return j + 1;
        }
    }
    return -1;
}

QString withoutComment(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (opensQuote(s, i)) {
            const qsizetype end = quoteEnd(s, i);
            if (end < 0)
                return s;
            i = end - 1;
        } else if (s.at(i) == u'#' && (i == 0 || s.at(i - 1).isSpace())) {
            return s.left(i);
        }
    }
    return s;
}

QString unquoteSingle(const QString& text) {
    return text.mid(1, text.size() - 2).replace(u"''"_s, u"'"_s);
}

std::optional<QString> unquoteDouble(const QString& text) {
    QString result;
    const QString inner = text.mid(1, text.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner.at(i) != u'\\' || i + 1 == inner.size()) {
            result += inner.at(i);
            continue;
        }
        const QChar escaped = inner.at(++i);
        switch (escaped.unicode()) {
        case u'n':
            result += u'\n';
            break;
        case u't':
            result += u'\t';
            break;
        case u'r':
            result += u'\r';
            break;
        case u'0':
            result += QChar(0);
            break;
        case u'u': {
            bool ok = false;
            const uint code = inner.mid(i + 1, 4).toUInt(&ok, 16);
            if (!ok || i + 4 >= inner.size())
                return std::nullopt;
            result += QChar(char16_t(code));
            i += 4;
            break;
        }
        default: // \\, \", \/ and the rest stand for themselves
            result += escaped;
            break;
        }
    }
    return result;
}

} // namespace velmora::yaml
