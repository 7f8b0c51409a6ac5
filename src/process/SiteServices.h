#pragma once

#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <optional>

namespace velmora {

// The values of a site that the steps around a start and a stop need.
struct SiteRef {
    QUuid id;
    QString name;
    QString projectPath;
};

// What a start and a stop need of the mail capture: the capture server's port and the writer and
// remover of the SMTP settings block in a Rails project. Neither call fails; problems are logged.
class SiteMailSettings {
public:
    virtual ~SiteMailSettings() = default;
    virtual int smtpPort() const = 0;
    // Reads "host" and "port" of the settings.
    virtual void configureSiteSMTP(const SiteRef& site, const QVariantMap& settings) = 0;
    virtual void removeSiteSMTPConfiguration(const SiteRef& site) = 0;
};

// A site process started with an input pipe for a debugger.
struct DebugLaunch {
    qint64 pid = 0;
    QString processName;
    SiteRef site;
    int inputFd = -1; // the write end of the process's standard input
};

// What starts and stops need of the debugger: which sites start with a debug input pipe, the
// sessions of such processes and their output, and ending the session registered for a process.
class DebugSessions {
public:
    virtual ~DebugSessions() = default;
    // Ends the session of the process, if there is one, and gives its process name.
    virtual std::optional<QString> endSession(qint64 processId) = 0;
    // Whether the processes the site starts now get a standard-input pipe for a debugger.
    virtual bool wantsDebugInput(const QUuid& siteId) { return (void)siteId, false; }
    // A process started with that pipe; takes ownership of `inputFd`. Called on the starting thread.
    virtual void processStarted(const DebugLaunch& launch) { (void)launch; }
    // Output of such a process, as its reading thread received it.
    virtual void processOutput(qint64 processId, const char* data, qsizetype size) {
        (void)processId, (void)data, (void)size;
    }
};

// Stand-ins until the mail capture and the debugger provide theirs.
class NoMailSettings : public SiteMailSettings {
public:
    int smtpPort() const override { return 2525; }
    void configureSiteSMTP(const SiteRef&, const QVariantMap&) override {}
    void removeSiteSMTPConfiguration(const SiteRef&) override {}
};

class NoDebugSessions : public DebugSessions {
public:
    std::optional<QString> endSession(qint64) override { return std::nullopt; }
};

} // namespace velmora
