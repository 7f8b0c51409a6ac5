#include "ui/DisplayText.h"

namespace velmora::ui {

QString capitalizedWords(const QString& text) {
    QString out = text.toLower();
    bool atWordStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            atWordStart = true;
        } else if (atWordStart) {
            c = c.toUpper();
            atWordStart = false;
        }
    }
    return out;
}

} // namespace velmora::ui
