#pragma once

#include <QString>

#include <optional>

// The application settings, in declaration order: type, key (= property name), the property name
// with a capital for the setter, the default a never-written key reads as, and what a reset writes
// (std::nullopt: a reset keeps the stored value). Groups: general 1-9, ports 10-14, Ruby 15-19,
// sites 20-25, server 26-29, Caddy 30-37, certificates 38-44, mail 45-53, hosts file 54-57,
// logging 58-63, security 64-68, resources 69-74, developer 75-80, appearance 81-86, backups 87-92.
// The default Ruby version is reset to a newer version than a fresh account starts with.
// caddyAdminPort: kept so that old stores read; Caddy's admin endpoint is a Unix socket now and opens no port.
#define VELMORA_APP_SETTINGS(X)                                                                              \
    X(bool, autoStartSites, AutoStartSites, true, true)                                                      \
    X(bool, showNotifications, ShowNotifications, true, true)                                                \
    X(QString, defaultRubyVersion, DefaultRubyVersion, QStringLiteral("3.3.0"), QStringLiteral("3.4.4"))     \
    X(int, maxLogEntries, MaxLogEntries, 1000, 1000)                                                         \
    X(bool, autoCheckForUpdates, AutoCheckForUpdates, true, true)                                            \
    X(bool, launchAtLogin, LaunchAtLogin, false, false)                                                      \
    X(bool, minimizeToTray, MinimizeToTray, false, false)                                                    \
    X(bool, showMenuBarIcon, ShowMenuBarIcon, true, true)                                                    \
    X(bool, confirmBeforeQuitting, ConfirmBeforeQuitting, true, true)                                        \
    X(int, portRangeStart, PortRangeStart, 3000, 3000)                                                       \
    X(int, portRangeEnd, PortRangeEnd, 3999, 3999)                                                           \
    X(bool, autoAllocatePorts, AutoAllocatePorts, true, true)                                                \
    X(int, preferredSMTPPort, PreferredSMTPPort, 2525, 2525)                                                 \
    X(bool, allowPortConflictResolution, AllowPortConflictResolution, true, true)                            \
    X(QString, rubyInstallPath, RubyInstallPath, QStringLiteral("~/.velmora"), QStringLiteral("~/.velmora")) \
    X(bool, autoInstallMissingRubies, AutoInstallMissingRubies, false, false)                                \
    X(QString, defaultGemset, DefaultGemset, QStringLiteral("default"), QStringLiteral("default"))           \
    X(QString, bundlerVersion, BundlerVersion, QStringLiteral("latest"), QStringLiteral("latest"))           \
    X(QString, rubyBuildOptions, RubyBuildOptions, QStringLiteral(""), QStringLiteral(""))                   \
    X(QString, defaultSiteDirectory, DefaultSiteDirectory, QStringLiteral("~/Velmora"),                      \
      QStringLiteral("~/Velmora"))                                                                           \
    X(bool, autoDetectRailsApps, AutoDetectRailsApps, true, true)                                            \
    X(bool, enableAutomaticSiteDiscovery, EnableAutomaticSiteDiscovery, true, true)                          \
    X(QString, siteDiscoveryPaths, SiteDiscoveryPaths, QStringLiteral("~/Velmora"),                          \
      QStringLiteral("~/Velmora"))                                                                           \
    X(int, siteDiscoveryInterval, SiteDiscoveryInterval, 30, 30)                                             \
    X(bool, autoStartDependencies, AutoStartDependencies, true, true)                                        \
    X(QString, defaultServerCommand, DefaultServerCommand, QStringLiteral("rails server"),                   \
      QStringLiteral("rails server"))                                                                        \
    X(bool, enableHotReloading, EnableHotReloading, true, true)                                              \
    X(bool, autoRestartOnFileChange, AutoRestartOnFileChange, false, false)                                  \
    X(QString, watchedFileExtensions, WatchedFileExtensions, QStringLiteral("rb,erb,yml,yaml,js,css,scss"),  \
      QStringLiteral("rb,erb,yml,yaml,js,css,scss"))                                                         \
    X(QString, caddyBinaryPath, CaddyBinaryPath, QStringLiteral("~/.velmora/bin/caddy"), std::nullopt)       \
    X(QString, caddyConfigPath, CaddyConfigPath, QStringLiteral("~/.velmora/caddy"), std::nullopt)           \
    X(QString, caddyDataPath, CaddyDataPath, QStringLiteral("~/.velmora/caddy/data"), std::nullopt)          \
    X(bool, enableCaddyLogging, EnableCaddyLogging, true, std::nullopt)                                      \
    X(QString, caddyLogLevel, CaddyLogLevel, QStringLiteral("INFO"), std::nullopt)                           \
    X(bool, autoStartCaddy, AutoStartCaddy, true, std::nullopt)                                              \
    X(int, caddyAdminPort, CaddyAdminPort, 0, std::nullopt)                                                  \
    X(bool, enableCaddyMetrics, EnableCaddyMetrics, false, std::nullopt)                                     \
    X(bool, autoGenerateSSL, AutoGenerateSSL, true, std::nullopt)                                            \
    X(QString, sslCertificateAuthority, SslCertificateAuthority, QStringLiteral("Velmora Local CA"),         \
      std::nullopt)                                                                                          \
    X(int, sslCertificateValidityDays, SslCertificateValidityDays, 365, std::nullopt)                        \
    X(bool, autoInstallRootCA, AutoInstallRootCA, false, std::nullopt)                                       \
    X(int, sslKeySize, SslKeySize, 2048, std::nullopt)                                                       \
    X(bool, enableHTTPSRedirect, EnableHTTPSRedirect, true, std::nullopt)                                    \
    X(QString, sslCipherSuites, SslCipherSuites, QStringLiteral("modern"), std::nullopt)                     \
    X(bool, enableEmailCapture, EnableEmailCapture, true, true)                                              \
    X(int, smtpServerPort, SmtpServerPort, 2525, 2525)                                                       \
    X(int, emailRetentionDays, EmailRetentionDays, 30, 30)                                                   \
    X(int, maxEmailsPerSite, MaxEmailsPerSite, 1000, 1000)                                                   \
    X(bool, autoMarkEmailsAsRead, AutoMarkEmailsAsRead, false, false)                                        \
    X(bool, enableEmailNotifications, EnableEmailNotifications, true, true)                                  \
    X(QString, emailStoragePath, EmailStoragePath, QStringLiteral("~/Documents/Velmora/emails"),             \
      QStringLiteral("~/Documents/Velmora/emails"))                                                          \
    X(bool, enableEmailAttachments, EnableEmailAttachments, true, true)                                      \
    X(int, maxAttachmentSize, MaxAttachmentSize, 10, 10)                                                     \
    X(bool, autoManageHostsFile, AutoManageHostsFile, true, true)                                            \
    X(bool, hostsFileBackupEnabled, HostsFileBackupEnabled, true, true)                                      \
    X(QString, customHostsEntries, CustomHostsEntries, QStringLiteral(""), QStringLiteral(""))               \
    X(bool, hostsFileValidation, HostsFileValidation, true, true)                                            \
    X(bool, enableDebugLogging, EnableDebugLogging, false, false)                                            \
    X(int, logRetentionDays, LogRetentionDays, 7, 7)                                                         \
    X(int, maxLogFileSize, MaxLogFileSize, 50, 50)                                                           \
    X(bool, enableLogRotation, EnableLogRotation, true, true)                                                \
    X(QString, logLevel, LogLevel, QStringLiteral("INFO"), QStringLiteral("INFO"))                           \
    X(bool, enablePerformanceLogging, EnablePerformanceLogging, false, false)                                \
    X(bool, requireAdminForHostsFile, RequireAdminForHostsFile, true, std::nullopt)                          \
    X(bool, enableSandboxMode, EnableSandboxMode, false, std::nullopt)                                       \
    X(bool, allowExternalConnections, AllowExternalConnections, false, std::nullopt)                         \
    X(bool, enableFirewallIntegration, EnableFirewallIntegration, false, std::nullopt)                       \
    X(QString, trustedNetworks, TrustedNetworks, QStringLiteral("127.0.0.1,::1"), std::nullopt)              \
    X(int, maxConcurrentSites, MaxConcurrentSites, 10, std::nullopt)                                         \
    X(bool, enableResourceMonitoring, EnableResourceMonitoring, true, std::nullopt)                          \
    X(int, memoryLimitPerSite, MemoryLimitPerSite, 512, std::nullopt)                                        \
    X(int, cpuLimitPerSite, CpuLimitPerSite, 50, std::nullopt)                                               \
    X(bool, enableAutoCleanup, EnableAutoCleanup, true, std::nullopt)                                        \
    X(int, cleanupInterval, CleanupInterval, 24, std::nullopt)                                               \
    X(bool, enableDeveloperMode, EnableDeveloperMode, false, std::nullopt)                                   \
    X(bool, showInternalLogs, ShowInternalLogs, false, std::nullopt)                                         \
    X(bool, enableAPIAccess, EnableAPIAccess, false, std::nullopt)                                           \
    X(int, apiPort, ApiPort, 8080, std::nullopt)                                                             \
    X(bool, enableWebhooks, EnableWebhooks, false, std::nullopt)                                             \
    X(QString, webhookEndpoint, WebhookEndpoint, QStringLiteral(""), std::nullopt)                           \
    X(QString, theme, Theme, QStringLiteral("system"), QStringLiteral("system"))                             \
    X(QString, accentColor, AccentColor, QStringLiteral("blue"), QStringLiteral("blue"))                     \
    X(bool, showSidebarByDefault, ShowSidebarByDefault, true, true)                                          \
    X(bool, compactMode, CompactMode, false, false)                                                          \
    X(bool, animationsEnabled, AnimationsEnabled, true, true)                                                \
    X(bool, showStatusInMenuBar, ShowStatusInMenuBar, true, true)                                            \
    X(bool, enableAutoBackup, EnableAutoBackup, false, std::nullopt)                                         \
    X(int, backupInterval, BackupInterval, 24, std::nullopt)                                                 \
    X(int, backupRetentionDays, BackupRetentionDays, 30, std::nullopt)                                       \
    X(QString, backupLocation, BackupLocation, QStringLiteral("~/Documents/Velmora/Backups"), std::nullopt)  \
    X(bool, includeEmailsInBackup, IncludeEmailsInBackup, true, std::nullopt)                                \
    X(bool, compressBackups, CompressBackups, true, std::nullopt)
