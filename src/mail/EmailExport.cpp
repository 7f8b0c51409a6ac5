/*
 * Builds the plain texts the mail screens show or save from an Email: exports, counts, sizes, ages
 * and file names. Both exports share headerBlock and sections and differ in what they put around
 * them. The functions keep no state, and the time relativeAge measures against is passed in, so
 * equal input gives equal text.
 */
#include "mail/EmailExport.h"

#include "mail/EmailParser.h"

#include <algorithm>

namespace velmora::mail::email_text {

namespace {
using namespace Qt::StringLiterals;

// Missing parts leave no heading behind. Each body ends with a blank line, which separates it from
// what follows.
QString sections(const Email& e) {
    QString out;
    if (e.htmlBody)
        out += u"HTML Body:\n"_s + *e.htmlBody + u"\n\n"_s;
    if (e.textBody)
        out += u"Text Body:\n"_s + *e.textBody + u"\n\n"_s;
    if (!e.attachments.isEmpty()) {
        out += u"Attachments:\n"_s;
        for (const auto& a : e.attachments)
            out += u"- %1 (%2, %3 bytes)\n"_s.arg(a.filename, a.contentType, QString::number(a.size));
    }
    return out;
}

// Ends without a line break; the callers add it, which lets detailExport go on with the Message ID
// line.
QString headerBlock(const Email& e) {
    return u"Subject: "_s + e.subject + u"\nFrom: "_s + e.from.displayName() + u"\nTo: "_s +
           joinedDisplayNames(e.to) + u"\nDate: "_s + fixedDate(e.timestamp) + u"\nSite: "_s + e.siteId;
}
} // namespace

QString fixedDate(const QDateTime& timestamp) {
    return timestamp.toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u" +0000"_s;
}

QString detailExport(const Email& e) {
    return headerBlock(e) + u"\nMessage ID: "_s + e.messageId + u"\n"_s + sections(e) +
           u"\nRaw Content:\n"_s + e.rawContent;
}

QString menuExport(const Email& e) {
    return headerBlock(e) + u"\n"_s + sections(e);
}

QString headerLines(const Email& e) {
    QStringList lines;
    for (auto it = e.headers.begin(); it != e.headers.end(); ++it)
        lines << it.key() + u": "_s + it.value();
    return lines.join(u'\n');
}

// The first match wins, and the tests look inside the whole value, so "application/gzip" counts as
// a zip and parameters after the type do no harm to the match.
QString attachmentIconName(const QString& contentType) {
    const QString t = contentType.toLower();
    if (t.contains(u"image"_s))
        return u"photo"_s;
    if (t.contains(u"pdf"_s))
        return u"doc.fill"_s;
    if (t.contains(u"text"_s))
        return u"doc.text"_s;
    if (t.contains(u"zip"_s) || t.contains(u"archive"_s))
        return u"archivebox"_s;
    return u"paperclip"_s;
}

QString attachmentCount(int count) {
    return u"%1 attachment%2"_s.arg(count).arg(count == 1 ? QString() : u"s"_s);
}

QString byteCount(qint64 bytes) {
    if (bytes <= 0)
        return u"Zero KB"_s;
    // Rounds to the nearest kilobyte but never down to zero: 400 gives (400 + 500) / 1000 = 0,
    // raised to 1 KB, and 1,500 gives 2 KB.
    if (bytes < 1'000'000)
        return u"%1 KB"_s.arg(std::max<qint64>(1, (bytes + 500) / 1000));
    if (bytes < 1'000'000'000)
        return u"%1 MB"_s.arg(double(bytes) / 1e6, 0, 'f', 1);
    return u"%1 GB"_s.arg(double(bytes) / 1e9, 0, 'f', 2);
}

QString relativeAge(const QDateTime& timestamp, const QDateTime& now) {
    // A timestamp ahead of `now` counts as age zero, "0 sec. ago".
    const qint64 s = std::max<qint64>(0, timestamp.secsTo(now));
    struct Unit {
        qint64 seconds;
        const char16_t* one;
        const char16_t* many;
    };
    // Must run from the largest unit to the smallest, as the first that fits is taken and the
    // division drops the rest: 10 days is 864,000 s, over the 604,800 of a week, and gives "1 wk.
    // ago".
    static const Unit units[] = {
        {365 * 86400, u"%1 yr. ago", u"%1 yr. ago"}, {30 * 86400, u"%1 mo. ago", u"%1 mo. ago"},
        {7 * 86400, u"%1 wk. ago", u"%1 wk. ago"},   {86400, u"%1 day ago", u"%1 days ago"},
        {3600, u"%1 hr. ago", u"%1 hr. ago"},        {60, u"%1 min. ago", u"%1 min. ago"}};
    for (const auto& u : units)
        if (s >= u.seconds)
            return QString::fromUtf16(s / u.seconds == 1 ? u.one : u.many).arg(s / u.seconds);
    return u"%1 sec. ago"_s.arg(s);
}

QString exportFileName(const Email& e) {
    return offeredFileName(e.subject, u"email"_s) + u".txt"_s;
}

QString offeredFileName(const QString& name, const QString& fallback) {
    // Without a separator both searches give -1, so mid(0) keeps the whole name.
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString out = EmailParser::safeFileComponent(name.mid(slash + 1));
    while (out.startsWith(u'.') || out.startsWith(u' '))
        out.remove(0, 1);
    // safeFileComponent answers "attachment" for a name with nothing left, so that word also means
    // the fallback.
    return out.isEmpty() || out == u"attachment"_s ? fallback : out;
}

} // namespace velmora::mail::email_text
