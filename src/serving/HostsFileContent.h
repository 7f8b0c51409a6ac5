#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace velmora::serving {

struct HostsEntry {
    QString ip;
    QString domain;
    friend bool operator==(const HostsEntry&, const HostsEntry&) = default;
};

// The marked block of the hosts file, as pure text functions.
//
// A block runs from a start marker line to the next end marker line (both compared after trimming,
// case-sensitively). A start marker whose next marker line is not an end marker opens no block: it
// is dropped at the next write and every line after it stays the user's. Files with CRLF line ends
// are written back with CRLF.
namespace hosts {

inline const QString kMarker = QStringLiteral("# Velmora.app managed entries");
inline const QString kStartMarker = QStringLiteral("# Velmora.app START");
inline const QString kEndMarker = QStringLiteral("# Velmora.app END");

QList<HostsEntry> parseManagedEntries(const QByteArray& text);
QByteArray buildHostsContent(const QByteArray& previous, const QList<HostsEntry>& entries);
// The same for text already decoded.
QList<HostsEntry> parseManagedEntries(const QString& text);
QString buildHostsContent(const QString& previous, const QList<HostsEntry>& entries);

} // namespace hosts
} // namespace velmora::serving
