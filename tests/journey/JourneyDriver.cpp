// The core journey of a person with default settings, driven headless through the application's
// own services and the same calls the screens make: import a project through its velmora.yml,
// start it, open it at http:// and https://<domain> through Caddy on ports 80 and 443 of
// loopback, see the request in the site's log, stop it and quit with no process left. Then it
// launches again over the same home: the stored site serves HTTPS again, and no lasting grant is
// asked for a second time.
//
// It runs as an ordinary user (scripts/journey.sh makes one and the namespaces around it); every
// administrator step goes through the privileged runner's pkexec path. Each step is printed with
// its outcome; the first failing step says why, the site and Caddy are stopped, and the exit code
// is 1.
//
//   velmora_journey_driver --project <folder with velmora.yml and Procfile>
#include "JourneySteps.h"
#include "support/LogCapture.h"

#include "app/AppLifecycle.h"
#include "app/AppManagers.h"
#include "app/AppServices.h"
#include "app/ShellSettings.h"
#include "models/ModelContext.h"
#include "models/ProjectSite.h"
#include "platform/HomePaths.h"
#include "platform/MemorySecureStore.h"
#include "platform/SystemLog.h"
#include "process/LogStream.h"
#include "serving/CaddyManager.h"
#include "settings/VelmoraConfigManager.h"
#include "sites/lifecycle/SiteManager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QUuid>

#include <cstdio>
#include <memory>
#include <optional>

using namespace velmora;
using namespace velmora::journey;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The store prompt is never answered by a person here: a store that cannot be opened ends the run.
struct NoStorePrompt : StoreFailurePrompt {
    StoreChoice storeUnavailable(const QString& path, const QString& reason) override {
        std::printf("[journey]   the store at %s cannot be opened: %s\n", qPrintable(path),
                    qPrintable(reason));
        return StoreChoice::Quit;
    }
};

using SiteOutcome = Result<void, QString>;

// Calls `start` with a completion and waits for it; the error text, or empty on success.
QString awaitCompletion(const std::function<void(sites::SiteManager::Completion)>& start,
                        std::chrono::milliseconds timeout, const QString& what) {
    std::optional<SiteOutcome> outcome;
    start([&outcome](const SiteOutcome& o) { outcome = o; });
    if (!waitUntil([&] { return outcome.has_value(); }, timeout))
        return what + QStringLiteral(" did not complete within ") + seconds(timeout);
    return outcome->ok() ? QString() : outcome->error();
}

class Journey {
public:
    explicit Journey(QString project)
        : m_project(std::move(project)) {}

    int run() {
        const bool reached = createServices() && launch() && importProject() && startSite() &&
                             fetchOver(u"http"_s) && enableHttps() && fetchOver(u"https"_s) && markAutoStart() &&
                             servingIsPrivate();
        if (reached) {
            m_steps.run(u"The system's CA store trusts the certificate (https without --cacert)"_s,
                        [this] { return fetchTrustedBySystem(); });
            m_steps.run(u"/etc/hosts maps the domain to 127.0.0.1"_s, [this] { return hostsEntry(); });
        }
        stopAndQuit();
        const qsizetype firstLaunch = m_steps.elevated();
        m_steps.note(u"the first launch took "_s + QString::number(firstLaunch) +
                     u" administrator step(s)"_s);
        if (!m_steps.failed())
            secondLaunch();
        if (!m_steps.failed())
            m_steps.note(u"the second launch took "_s + QString::number(m_steps.elevated() - firstLaunch) +
                         u" administrator step(s)"_s);
        m_steps.printSummary();
        return m_steps.failed() ? 1 : 0;
    }

    // A person opens the application again: the stored site comes back with HTTPS, and no lasting
    // grant (the low-port right, the CA trust) is asked for again.
    void secondLaunch() {
        m_steps.note(u"--- second launch over the same home ---"_s);
        const LogCapture secondRun;
        const bool reached = createServices() && followStoredSiteLog() && launch() && findStoredSite() &&
                             autoStartedAtLaunch() &&
                             fetchOver(u"https"_s) && servingIsPrivate();
        if (reached)
            m_steps.run(u"No lasting grant was asked for again (the low-port copy, update-ca-certificates)"_s,
                        [&secondRun] { return lastingGrantsAskedAgain(secondRun.lines()); });
        stopAndQuit();
    }

    bool findStoredSite() {
        return m_steps.run(u"The stored site is listed again"_s, [this]() -> QString {
            for (const auto& site : managers().siteManager().sites())
                if (site && site->domain() == m_domain)
                    m_site = site.data();
            if (!m_site)
                return u"no site with the domain "_s + m_domain + u" after the second launch"_s;
            if (!m_site->hasSSL())
                return u"the site lost its HTTPS setting"_s;
            if (m_site->id() != m_siteId)
                return u"the stored site came back under another id"_s;
            return {};
        });
    }

    // The stored site's log, as the Logs tab reads it: subscribed before the launch can start its
    // processes, so that their first lines are heard.
    bool followStoredSiteLog() {
        m_log = std::make_unique<SiteLog>(managers().logStreams(), m_siteId);
        return true;
    }

    // The set-up step starts the auto-start site while it starts Caddy itself: both share one
    // Caddy start, and the site comes up without a hand on it.
    bool autoStartedAtLaunch() {
        return m_steps.run(u"The site was started at launch by auto-start, beside the set-up step's Caddy start"_s,
                           [this]() -> QString {
                               if (!m_site->autoStart())
                                   return u"the site lost its auto-start setting"_s;
                               waitUntil([this] { return m_site->isRunning() || m_site->status() == SiteStatus::Error; },
                                         60s);
                               if (!m_site->isRunning())
                                   return u"the site is "_s + QString::number(m_site->statusRawValue()) +
                                          u" (not Running) after the launch"_s;
                               return {};
                           });
    }

    // As the site's settings tab does it: the record changes and is saved.
    bool markAutoStart() {
        return m_steps.run(u"Mark the site to start automatically"_s, [this]() -> QString {
            m_site->setAutoStart(true);
            if (auto saved = m_services->modelContext().save(); !saved)
                return u"the store did not save the site: "_s + saved.error().message;
            return {};
        });
    }

    // No other account or program gets at Velmora's serving: one Caddy, its admin endpoint a
    // socket of this user's only, and the fallback hands out no file of Velmora's.
    bool servingIsPrivate() {
        const bool one = m_steps.run(u"Exactly one Caddy runs"_s, [] {
            const QStringList caddies = processesNamed(u"caddy"_s);
            return caddies.size() == 1 ? QString()
                                       : QString::number(caddies.size()) + u" Caddy processes: "_s + caddies.join(u", "_s);
        });
        const bool admin = m_steps.run(u"Caddy's admin endpoint is a socket only this user can open"_s, [this] {
            return adminEndpointProblem(managers().caddy().adminSocket());
        });
        const bool hidden = m_steps.run(u"The fallback does not serve /Caddyfile"_s, [this] {
            const auto& paths = managers().caddy().paths();
            return caddyfileServedProblem(QFileInfo(paths.caddyfile).fileName(), paths.httpPort);
        });
        return one && admin && hidden;
    }

    static QString lastingGrantsAskedAgain(const QStringList& lines) {
        QStringList asked;
        for (const QString& line : lines)
            if (line.contains(u"Administrator steps: "_s) &&
                (line.contains(u"grant-low-ports"_s) || line.contains(u"update-ca-certificates"_s)))
                asked << line.simplified().left(200);
        return asked.isEmpty() ? QString() : u"asked again: "_s + asked.join(u" | "_s);
    }

private:
    bool createServices() {
        return m_steps.run(u"Create the application's services (default settings, home "_s +
                               HomePaths::current().home() + u')',
                           [this]() -> QString {
                               auto options = AppServices::Options::standard(HomePaths::current());
                               options.secureStore = std::make_unique<MemorySecureStore>();
                               options.executablePath = QCoreApplication::applicationFilePath();
                               NoStorePrompt prompt;
                               auto created = AppServices::create(std::move(options), prompt);
                               if (!created)
                                   return created.error().message;
                               m_services = std::move(created).value();
                               return {};
                           });
    }

    // What main() does after creating the services: the set-up step, with Caddy's auto-start.
    bool launch() {
        return m_steps.run(
            u"Launch: the application's set-up step (default settings)"_s, [this]() -> QString {
                LogCapture log;
                m_services->lifecycle().setupApp();
                if (!m_services->shellSettings().autoStartCaddy())
                    return {};
                // The application only logs the outcome of Caddy's auto-start; so does the journey.
                const bool settled = waitUntil(
                    [&] {
                        return log.containsPart(u"Caddy auto-started successfully"_s) ||
                               log.containsPart(u"Failed to auto-start Caddy"_s);
                    },
                    90s);
                m_steps.note(!settled ? u"Caddy's auto-start had no outcome within 90 s"_s
                             : managers().caddy().isRunning()
                                 ? u"Caddy auto-started"_s
                                 : u"Caddy did not auto-start (see the app's lines above)"_s);
                return {};
            });
    }

    bool importProject() {
        return m_steps.run(u"Import "_s + m_project + u" through its velmora.yml"_s, [this]() -> QString {
            std::optional<VelmoraConfigManager::Outcome> outcome;
            managers().configManager().importProject(
                m_project, [&outcome](const VelmoraConfigManager::Outcome& o) { outcome = o; });
            if (!waitUntil([&] { return outcome.has_value(); }, 10s))
                return u"the import did not complete within 10 s"_s;
            if (!outcome->ok())
                return outcome->error().message;
            m_site = outcome->value();
            m_domain = m_site->domain();
            m_siteId = m_site->id();
            if (auto saved = m_services->modelContext().save(); !saved)
                return u"the store did not save the site: "_s + saved.error().message;
            // The site's log, as the Logs tab reads it: subscribed before the processes start.
            m_log = std::make_unique<SiteLog>(managers().logStreams(), m_site->id());
            m_steps.note(u"site \""_s + m_site->name() + u"\" at "_s + m_site->domain() +
                         u", web process on port "_s + QString::number(m_site->httpPort()));
            return {};
        });
    }

    bool startSite() {
        return m_steps.run(
            u"Start the site (Caddy on ports 80 and 443, then its Procfile)"_s, [this]() -> QString {
                const QString error = awaitCompletion(
                    [this](auto done) { managers().siteManager().startSite(m_site, std::move(done)); }, 90s,
                    u"the start"_s);
                if (!error.isEmpty())
                    return error;
                if (!m_site->isRunning())
                    return u"the start reported success but the site is not Running"_s;
                if (!managers().caddy().isRunning())
                    return u"the start reported success but Caddy is not running"_s;
                return {};
            });
    }

    bool enableHttps() {
        return m_steps.run(
            u"Turn on HTTPS for the site (its certificate, trusted, and Caddy reloaded)"_s,
            [this]() -> QString {
                const QString error = awaitCompletion(
                    [this](auto done) { managers().siteManager().enableSSL(m_site, std::move(done)); }, 90s,
                    u"turning on HTTPS"_s);
                if (!error.isEmpty())
                    return error;
                if (auto saved = m_services->modelContext().save(); !saved)
                    return u"the store did not save the site: "_s + saved.error().message;
                return {};
            });
    }

    // One request through Caddy, then its line in the site's log.
    bool fetchOver(const QString& scheme) {
        const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString url = scheme + u"://"_s + m_site->domain() + u'/';
        const bool https = scheme == u"https"_s;
        Fetch fetch;
        fetch.url = url;
        fetch.resolvePort = https ? 443 : 80;
        fetch.requestId = requestId;
        if (https)
            fetch.caCertificate = managers().caddy().paths().certificatePath(m_site->domain());
        // The start completes while the site's process may still be opening its port (Caddy
        // answers 502 until then); the process says when it listens.
        return m_steps.run(u"The site's process listens on its port"_s,
                           [&] { return m_log->waitForLine(u"journey-site listening on"_s, 30s); }) &&
               m_steps.run(u"GET "_s + url + u" through Caddy on 127.0.0.1:"_s +
                               QString::number(fetch.resolvePort),
                           [&] { return fetchThroughCurl(fetch); }) &&
               m_steps.run(u"The site's log shows that request"_s,
                           [&] { return m_log->waitForLine(u"request "_s + requestId, 10s); });
    }

    // The trust step ran update-ca-certificates through the privileged runner: curl's default
    // bundle, the system's, now holds the site's certificate.
    QString fetchTrustedBySystem() {
        Fetch fetch;
        fetch.url = u"https://"_s + m_site->domain() + u'/';
        fetch.resolvePort = 443;
        fetch.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        return fetchThroughCurl(fetch);
    }

    QString hostsEntry() const {
        QFile hosts(QStringLiteral("/etc/hosts"));
        if (!hosts.open(QIODevice::ReadOnly))
            return u"cannot read /etc/hosts: "_s + hosts.errorString();
        const QByteArray wanted = "127.0.0.1\t" + m_site->domain().toUtf8();
        for (const QByteArray& line : hosts.readAll().split('\n'))
            if (line.trimmed() == wanted)
                return {};
        // The hosts file is written in the background; its failures are only logged.
        QStringList said;
        for (const QString& line : m_runLog.lines())
            if (line.contains(u"hosts file"_s, Qt::CaseInsensitive) && !said.contains(line))
                said << line.simplified();
        return u"no line \"127.0.0.1<TAB>"_s + m_site->domain() + u"\" in /etc/hosts"_s +
               (said.isEmpty() ? u"; the app logged no hosts-file line"_s
                               : u"; the app's hosts-file lines: ["_s + said.join(u" | "_s) + u']');
    }

    // Always runs, after a failure too: the site and Caddy are stopped and the services go.
    void stopAndQuit() {
        if (m_services && m_site) {
            m_steps.run(u"Stop the site"_s, [this]() -> QString {
                const QString error = awaitCompletion(
                    [this](auto done) { managers().siteManager().stopSite(m_site, std::move(done)); }, 30s,
                    u"the stop"_s);
                if (!error.isEmpty())
                    return error;
                return m_site->isRunning() ? u"the site is still Running"_s : QString();
            });
        }
        if (m_services) {
            m_steps.run(u"Caddy stops with the last running site"_s, [this]() -> QString {
                if (waitUntil([this] { return !managers().caddy().isRunning(); }, 15s))
                    return {};
                // Still up: stopped here so that nothing is left, and reported.
                managers().caddy().stopCaddy([](const serving::CaddyOutcome&) {});
                waitUntil([this] { return !managers().caddy().isRunning(); }, 10s);
                return u"Caddy was still running 15 s after the last site stopped"_s;
            });
        }
        m_steps.run(u"Quit: the application's clean-up step, then every service destroyed"_s,
                    [this]() -> QString {
                        if (m_services)
                            m_services->lifecycle().cleanupOnTermination();
                        m_log.reset();
                        m_site = nullptr;
                        m_services.reset();
                        return {};
                    });
        m_steps.run(u"No process of this user is left (no Caddy, no site process)"_s,
                    [] { return leftOverProcesses(10s); });
    }

    AppManagers& managers() { return m_services->managers(); }

    QString m_project;
    LogCapture m_runLog; // every app line of the run
    Steps m_steps;
    std::unique_ptr<AppServices> m_services;
    ProjectSite* m_site = nullptr;
    QString m_domain;
    QUuid m_siteId;
    std::unique_ptr<SiteLog> m_log;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("velmora.app"));
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption project(QStringLiteral("project"),
                                     QStringLiteral("The project folder (velmora.yml and Procfile)."),
                                     QStringLiteral("folder"));
    parser.addOption(project);
    parser.process(app);
    if (!parser.isSet(project)) {
        std::fprintf(stderr, "velmora_journey_driver: --project <folder> is required\n");
        return 2;
    }
    // The application's log lines, indented under the step that caused them.
    SystemLog::setEcho(false);
    SystemLog::addSink([](SystemLog::Channel, const QString& line) {
        std::printf("    app: %s\n", qPrintable(line));
        std::fflush(stdout);
    });
    return Journey(parser.value(project)).run();
}
