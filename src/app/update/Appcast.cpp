/*
 * Turns an update feed into a list of releases and picks the one to offer. parseAppcast() walks
 * the XML once and gives each item to readItem(), which consumes it whole and fills one release
 * from its child elements and enclosure attributes. newestUpdate() then filters such a list by
 * channel and running version, and relies on compareVersions() for what counts as newer.
 */
#include "app/update/Appcast.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace velmora {

namespace {

// Matches local names, so a prefixed attribute is found too. A version given here only fills a
// gap, while the element read in readItemChild() overwrites: with 120 here and 121 in the element,
// the item gets 121 whichever comes first.
void readEnclosure(const QXmlStreamAttributes& attributes, AppcastItem& item) {
    for (const QXmlStreamAttribute& attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString().trimmed();
        if (name == u"url")
            item.downloadUrl = QUrl(value);
        else if (name == u"length")
            item.length = value.toLongLong();
        else if (name == u"version" && item.version.isEmpty())
            item.version = value;
        else if (name == u"shortVersionString" && item.displayVersion.isEmpty())
            item.displayVersion = value;
        else if (name == u"edSignature")
            item.signature = value.toLatin1();
    }
}

void readItemChild(QXmlStreamReader& xml, AppcastItem& item) {
    const QStringView name = xml.name();
    if (name == u"enclosure") {
        readEnclosure(xml.attributes(), item);
        // Moves on to the enclosure's end tag. Otherwise the next readNextStartElement() in
        // readItem() would meet that tag, return false and end the item early.
        xml.skipCurrentElement();
        return;
    }
    // Child elements are included so that markup inside the release notes adds its text instead of
    // raising a read error.
    const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    if (name == u"title")
        item.title = text;
    else if (name == u"description" || name == u"releaseNotes")
        item.releaseNotes = text;
    else if (name == u"pubDate")
        item.publishedAt = QDateTime::fromString(text, Qt::RFC2822Date);
    else if (name == u"version")
        item.version = text;
    else if (name == u"shortVersionString")
        item.displayVersion = text;
    else if (name == u"channel")
        item.channel = text;
}

AppcastItem readItem(QXmlStreamReader& xml) {
    AppcastItem item;
    while (xml.readNextStartElement())
        readItemChild(xml, item);
    // Done after the loop, because the version may come later in the item than any other field.
    if (item.displayVersion.isEmpty())
        item.displayVersion = item.version;
    return item;
}

} // namespace

Result<QList<AppcastItem>, QString> parseAppcast(const QByteArray& data) {
    using R = Result<QList<AppcastItem>, QString>;
    QXmlStreamReader xml(data);
    QList<AppcastItem> items;
    bool sawRss = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"rss")
            sawRss = true;
        else if (xml.name() == u"item") {
            AppcastItem item = readItem(xml);
            // An item without a version or a download cannot be offered.
            if (!item.version.isEmpty() && item.downloadUrl.isValid())
                items.append(item);
        }
    }
    // The loop also ends on a parse error, and the items read up to there are then dropped rather
    // than returned as a shortened list.
    if (xml.hasError())
        return R::failure(QStringLiteral("The update feed is not readable: ") + xml.errorString());
    if (!sawRss)
        return R::failure(QStringLiteral("The update feed is not an appcast."));
    return R(items);
}

int compareVersions(const QString& a, const QString& b) {
    static const QRegularExpression separators(QStringLiteral("[.\\-+ ]"));
    const QStringList left = a.split(separators, Qt::SkipEmptyParts);
    const QStringList right = b.split(separators, Qt::SkipEmptyParts);
    // The shorter version is padded with zeros. "2.0.1" against "2.0" compares 1 with 0 and is
    // newer; "2.0-beta" against "2.0" compares "beta" with 0, text against number, and is older.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QString l = i < left.size() ? left.at(i) : QStringLiteral("0");
        const QString r = i < right.size() ? right.at(i) : QStringLiteral("0");
        bool lNumber = false;
        bool rNumber = false;
        const qlonglong ln = l.toLongLong(&lNumber);
        const qlonglong rn = r.toLongLong(&rNumber);
        if (lNumber && rNumber) {
            if (ln != rn)
                return ln < rn ? -1 : 1;
        } else if (lNumber != rNumber) {
            // A pre-release part ("2.0-beta") orders before the plain number part ("2.0.0").
            return lNumber ? 1 : -1;
        } else if (const int c = l.compare(r); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    return 0;
}

std::optional<AppcastItem> newestUpdate(const QList<AppcastItem>& items, const QString& currentVersion,
                                        const QSet<QString>& allowedChannels) {
    std::optional<AppcastItem> best;
    for (const AppcastItem& item : items) {
        // An item without a channel passes for everyone. With 1.9 running, 1.10 on no channel and
        // 2.0 on beta, an empty set yields 1.10 and a set with beta yields 2.0.
        if (!item.channel.isEmpty() && !allowedChannels.contains(item.channel))
            continue;
        if (compareVersions(item.version, currentVersion) <= 0)
            continue;
        // Only a strictly newer item replaces the best one, so of two equal versions the earlier
        // in the feed stays.
        if (!best || compareVersions(item.version, best->version) > 0)
            best = item;
    }
    return best;
}

} // namespace velmora
