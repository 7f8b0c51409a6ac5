#pragma once

#include "platform/Result.h"
#include "settings/SettingKey.h"

#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;

namespace velmora {
class UserDefaults;
}

namespace velmora::deploy {

// The deployment area's settings: the hosting service's two addresses, settings so a test (or a
// proxy) can point them elsewhere.
namespace keys {
// The API address (account, app and domain resources under /v1/accounts/).
inline const settings::SettingKey<QString> hatchboxApiBaseUrl{
    QStringLiteral("deploy_hatchboxApiBaseURL"), QStringLiteral("https://app.hatchbox.io/api"), std::nullopt};
// The web-app address (deploy webhook, activity status).
inline const settings::SettingKey<QString> hatchboxAppBaseUrl{
    QStringLiteral("deploy_hatchboxAppBaseURL"), QStringLiteral("https://app.hatchbox.io"), std::nullopt};
} // namespace keys

// Checks a site's Hatchbox credentials by asking the service for the app: GET <base>/v1/accounts/
// <account>/apps/<app> with the bearer token. The ids are percent-encoded into one path segment
// each, the token travels only in the Authorization header (never logged, never sent on after a
// redirect), and the request gives up after a time-out.
class HatchboxCredentialCheck : public QObject {
    Q_OBJECT
public:
    // true: a 2xx answer whose body does not contain "error"; false: any other answer; an error
    // text: no answer at all (refused connection, time-out, bad address).
    using Completion = std::function<void(const Result<bool, QString>&)>;

    HatchboxCredentialCheck(QNetworkAccessManager& network, UserDefaults& defaults,
                            QObject* parent = nullptr);

    void validateConfiguration(const QString& accountId, const QString& appId, const QString& bearerToken,
                               QObject* receiver, Completion done);

    static constexpr int kTimeoutMs = 30000;       // without a byte from the service
    static constexpr int kRequestLimitMs = 60000;  // the whole request, however it trickles in
    static constexpr qint64 kMaxReplyBytes = 4 << 20; // the service answers with small JSON documents

private:
    QNetworkAccessManager& m_network;
    UserDefaults& m_defaults;
};

} // namespace velmora::deploy
