/*
 * Turns raw text and dates into short wording for display.
 */
#include "ui/DisplayText.h"

namespace velmora::ui {

QString capitalizedWords(const QString& text) {
    QString out = text.toLower();
    bool atWordStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            // White space alone starts a word: "a-b c" becomes "A-b C", with the letter after the
            // hyphen left small.
            atWordStart = true;
        } else if (atWordStart) {
            c = c.toUpper();
            atWordStart = false;
        }
    }
    return out;
}

QString relativeDate(const QDateTime& date, const QDateTime& now) {
    const qint64 seconds = date.secsTo(now);
    if (seconds < 0)
        return QStringLiteral("in the future");
    struct Unit {
        qint64 seconds;
        const char* name;
    };
    // Must run from largest to smallest, as the first unit that fits at least once wins and the
    // remainder is dropped. At 45 days, year gives 0 and month gives 1, hence "1 month ago"; 59
    // seconds fit no unit and fall through to "just now".
    static const Unit units[] = {{365 * 86400, "year"}, {30 * 86400, "month"}, {7 * 86400, "week"},
                                 {86400, "day"},        {3600, "hour"},        {60, "minute"}};
    for (const Unit& unit : units) {
        const qint64 count = seconds / unit.seconds;
        if (count >= 1)
            return QStringLiteral("%1 %2%3 ago")
                .arg(count)
                .arg(QLatin1String(unit.name), count == 1 ? QString() : QStringLiteral("s"));
    }
    return QStringLiteral("just now");
}

} // namespace velmora::ui
