#include "app/views/AppWiring.h"

#include "app/AppServices.h"
#include "app/ShellSettings.h"
#include "app/update/SettingsUpdater.h"
#include "app/views/AppWindows.h"
#include "app/views/StoreFailureDialog.h"
#include "mail/EmailStore.h"
#include "ui/Dialogs.h"

#include <QApplication>

namespace velmora {

AppShell::AppShell(AppServices& services)
    : m_services(services) {}

int AppShell::run(QApplication& app) {
    ShellContext shell{m_services.modelContext(), m_services.appState(),        m_services.shellSettings(),
                       m_services.notificationCenter(), m_services.workspace(), m_services.updater(),
                       m_badges,                        m_screens};
    AppWindows::Options options;
    options.expectedStorePath = m_services.paths().storePath();
    options.storePath = m_services.store().path();
    options.quitAfterFirstPaint = app.arguments().contains(QStringLiteral("--quit-after-first-paint"));
    AppWindows windows(app, shell, m_services.lifecycle(), options);
    windows.start();
    return QApplication::exec();
}

std::unique_ptr<AppServices> openAppServices(const QString& version, const QString& executablePath) {
    StoreFailureDialog storePrompt;
    auto options = AppServices::Options::standard(HomePaths::current());
    options.executablePath = executablePath;
    options.version = version;
    auto created = AppServices::create(std::move(options), storePrompt);
    if (created)
        return std::move(created).value();
    if (created.error().kind != StoreOpenError::Kind::Quit)
        ui::MessageBox::askBeforeStart(QStringLiteral("Velmora"),
                                       QStringLiteral("Could not create the data store:\n") + created.error().message,
                                       QMessageBox::Close, QMessageBox::Close);
    return nullptr;
}

sites::views::SitesAreaServices sitesAreaServices(AppServices& services) {
    AppManagers& managers = services.managers();
    return {services.modelContext(),
            services.appState(),
            services.siteRunner(),
            managers.logStreams(),
            services.workspace(),
            managers.executor(),
            services.paths(),
            [&services] { return services.runtimeInstallRoot(); },
            managers.siteManager(),
            managers.caddy(),
            managers.certificates(),
            managers.settings(),
            services.settingsActions(),
            services.hatchboxCheck(),
            managers.configManager(),
            managers.cloneManager(),
            managers.railsGenerator()};
}

runtimes::RuntimesAreaServices runtimesAreaServices(AppServices& services) {
    ShellSettings& settings = services.shellSettings();
    return {services.modelContext(),
            services.appState(),
            services.notificationCenter(),
            services.workspace(),
            services.managers().executor(),
            services.managers().runtimes(),
            services.environmentActivation(),
            [&services] { return services.runtimeInstallRoot(); },
            [&settings] { settings.setOnboardingCompleted(true); }};
}

mail::MailAreaServices mailAreaServices(AppServices& services) {
    return {services.managers().emailStore()};
}

serving::ServingAreaServices servingAreaServices(AppServices& services) {
    return {services.managers().serviceBoard(), services.managers().smtpService()};
}

SettingsAreaServices settingsAreaServices(AppServices& services) {
    return {services.managers().settings(), services.managers().appSettings(), services.notificationCenter(),
            services.settingsUpdater()};
}

void wireAppArea(AppShell& shell, AppServices& services) {
    SidebarBadges& badges = shell.badges();
    mail::EmailStore& emails = services.managers().emailStore();
    badges.setUnreadEmails(emails.unreadCount());
    QObject::connect(&emails, &mail::EmailStore::unreadCountChanged, &badges,
                     [&badges](int count) { badges.setUnreadEmails(count); });
}

} // namespace velmora
