#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace velmora {

// One release in the update feed.
struct AppcastItem {
    QString title;
    QString version;        // the build version releases are ordered by
    QString displayVersion; // what the user sees; the build version when the feed has none
    QString channel;        // empty: the default (stable) channel
    QString releaseNotes;
    QDateTime publishedAt;
    QUrl downloadUrl;
    qint64 length = -1;   // bytes of the download, -1 when the feed gives none
    QByteArray signature; // base64 Ed25519 signature of the download

    bool operator==(const AppcastItem&) const = default;
};

// Reads an RSS appcast: <item>s with <title>, <description>, <pubDate>, version, display version and
// channel elements, and an <enclosure> with url, length, version and signature attributes. The
// release fields are matched by local name ("version", "shortVersionString", "channel",
// "edSignature"), whatever namespace prefix the feed binds them to.
Result<QList<AppcastItem>, QString> parseAppcast(const QByteArray& xml);

// Orders version texts by their dot-separated parts, numbers numerically ("1.10" > "1.9", "2.0" == "2").
int compareVersions(const QString& a, const QString& b);

// The newest item newer than `currentVersion` in the default channel or one of `allowedChannels`.
std::optional<AppcastItem> newestUpdate(const QList<AppcastItem>& items, const QString& currentVersion,
                                        const QSet<QString>& allowedChannels);

} // namespace velmora
