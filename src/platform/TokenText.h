#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace velmora {

// A pasted credential often brings a line break or blanks with it: both ends lose all white space.
inline QString trimmedToken(const QString& token) {
    return token.trimmed();
}

// A control character (a line break, a NUL, an escape, DEL, the C1 range) has no place in a
// token: in a header it would end the line and start another.
inline bool hasControlCharacter(QStringView text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// A header value as it goes on the wire: no byte below 0x20 and no DEL.
inline bool isSafeHeaderValue(const QByteArray& value) {
    for (const char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

} // namespace velmora
