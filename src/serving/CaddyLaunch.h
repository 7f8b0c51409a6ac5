#pragma once

#include "platform/Result.h"

#include <QString>

#include <optional>

// What the Caddy manager checks of the machine before it starts Caddy, and how it reads Caddy's
// own reason when a start fails. Plain functions of the system's files under /proc; no state.
namespace velmora::serving::launch {

// Who listens on this TCP port on a loopback or wildcard address: "caddy (process 1234)", or
// "another program" when the process is not visible to this user; nothing when the port is free.
std::optional<QString> portHolder(int port);
// Makes `path` a private folder of this user: created when missing (its parent must exist), and
// then a real folder (no link) owned by this user with mode 0700. The reason when it cannot be.
Result<void, QString> privateFolder(const QString& path);
// The longest path a Unix socket may have here, the terminating NUL included (sun_path).
inline constexpr int kMaxSocketPath = 108;

// Whether this executable file carries the right to bind ports below 1024 (cap_net_bind_service
// in its permitted and effective file capabilities).
bool hasLowPortRight(const QString& executable);
// The first port an ordinary program may bind (/proc/sys/net/ipv4/ip_unprivileged_port_start).
int unprivilegedPortStart();
// Whether this process itself may bind ports below that (root, or the capability in effect).
bool processMayBindLowPorts();

// The Caddy this home started: its process id and the configuration file it runs, kept in a file
// beside its data. Only a process whose command line still names that configuration counts.
void rememberCaddy(const QString& pidFile, qint64 pid, const QString& caddyfile);
std::optional<qint64> rememberedCaddy(const QString& pidFile, const QString& caddyfile);
void forgetCaddy(const QString& pidFile);
// A process that this home started and remembered in `pidFile` (its id, then its configuration
// file): it still runs (not a zombie), it belongs to this user, and its command line still holds
// `argument` as one whole argument. Anything else, another account's program on the same port
// among them, is not it.
void rememberProcess(const QString& pidFile, qint64 pid, const QString& configFile);
std::optional<qint64> rememberedProcess(const QString& pidFile, const QString& argument);
bool isOwnProcessWith(qint64 pid, const QString& argument);
// Ends that process: SIGTERM, then SIGKILL after `graceMs`. True when it is gone.
bool endProcess(qint64 pid, int graceMs = 5000);

// Caddy's own words for a failed start (the last error it printed), made into a sentence a person
// can act on; the ports are the ones Caddy was asked to bind.
QString explainStartFailure(const QString& caddyOutput, int httpPort, int httpsPort);

// The log prefix of one line Caddy printed: Caddy writes its JSON log lines to standard error
// whatever their level, so the line's own "level" decides ("[Caddy] " for debug and info,
// "[Caddy Warning] ", "[Caddy Error] " for error, panic and fatal). A line that is not such
// JSON is taken by its channel.
QString logPrefix(const QString& line, bool standardError);

} // namespace velmora::serving::launch
