#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace velmora::serving {

struct AdminReply {
    int status = 0;
    QByteArray body;
};

// Talks to Caddy's admin interface over plain HTTP/1.1 on its Unix socket. The socket lies in a
// folder only the user may enter, so no other account can reach the endpoint. The calls block
// with a time-out: use them off the main thread.
class CaddyAdminClient {
public:
    explicit CaddyAdminClient(QString socketPath, int timeoutMs = 15000);

    Result<AdminReply, QString> request(const QByteArray& method, const QString& path,
                                        const QByteArray& contentType = {}, const QByteArray& body = {},
                                        const QByteArray& extraHeaders = {}) const;

    // Has Caddy adopt a configuration; a status other than 2xx (Caddy rejected it) is an error
    // carrying Caddy's answer. Caddy skips a configuration equal to the one it runs unless `force`.
    Result<void, QString> load(const QByteArray& body, const QByteArray& contentType = "text/caddyfile",
                               bool force = false) const;
    bool isReachable() const; // something answers GET /config/ with 200
    Result<void, QString> stop() const;

private:
    QString m_socketPath;
    int m_timeoutMs;
};

} // namespace velmora::serving
