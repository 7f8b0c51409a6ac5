#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace velmora {

class AppSettings;
class SimplifiedAppSettings;
class UserDefaults;

// The few settings the application shell reads: start-up switches, the look, the sidebar and the
// update service. The settings objects own these values; the shell sees them through this
// interface so it does not depend on how they are stored.
class ShellSettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool onboardingCompleted() const = 0;
    virtual void setOnboardingCompleted(bool on) = 0;
    // The theme text in force: the simplified settings' once the migration has run, else the older one.
    virtual QString effectiveTheme() const = 0;
    virtual bool showSidebarByDefault() const = 0;
    virtual bool compactMode() const = 0;
    virtual bool enableAutomaticSiteDiscovery() const = 0;
    virtual bool autoStartSites() const = 0;
    virtual bool autoStartCaddy() const = 0;
    virtual bool enableEmailCapture() const = 0;
    virtual bool launchAtLogin() const = 0;
    virtual bool updateAutomatically() const = 0;
    virtual QString updateChannel() const = 0;
    virtual QUrl updateFeedUrl() const = 0;
    // Base64 of the raw 32-byte Ed25519 key that signs release downloads.
    virtual QByteArray updatePublicKey() const = 0;

signals:
    // A value changed through the settings; readers read again.
    void changed();
};

// The shell's view of the application's settings objects: it reads each value through them (their
// typed keys and defaults) and signals changed() when one of the values it shows changes, so no one
// keeps the three in step by hand. The composition root makes the one instance.
class AppShellSettings : public ShellSettings {
    Q_OBJECT
public:
    AppShellSettings(UserDefaults& defaults, AppSettings& appSettings, SimplifiedAppSettings& settings,
                     QObject* parent = nullptr);

    bool onboardingCompleted() const override;
    void setOnboardingCompleted(bool on) override;
    QString effectiveTheme() const override;
    bool showSidebarByDefault() const override;
    bool compactMode() const override;
    bool enableAutomaticSiteDiscovery() const override;
    bool autoStartSites() const override;
    bool autoStartCaddy() const override;
    bool enableEmailCapture() const override;
    bool launchAtLogin() const override;
    bool updateAutomatically() const override;
    QString updateChannel() const override;
    QUrl updateFeedUrl() const override;
    QByteArray updatePublicKey() const override;

    // Writes a value under a documented key and signals the change (for tests that set a value the
    // settings objects do not cover).
    void set(const QString& key, const QVariant& value);

private:
    UserDefaults& m_defaults;
    AppSettings& m_app;
    SimplifiedAppSettings& m_settings;
};

} // namespace velmora
