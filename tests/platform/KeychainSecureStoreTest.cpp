#include "platform/KeychainSecureStore.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QUuid>

#include <future>

#include <gtest/gtest.h>

using namespace velmora;

// Runs against the Secret Service of the session bus (scripts/ctest-session.sh starts an unlocked
// gnome-keyring in a private session). Without one, the store's error makes this test fail.
TEST(KeychainSecureStore, KeepsSecretsInTheRealSecretService) {
    test::TempHome home;
    KeychainSecureStore store;
    const QString service =
        QStringLiteral("com.velmora.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString account = QStringLiteral("site-1.hatchboxDeployToken");

    auto missing = store.read(service, account);
    ASSERT_TRUE(missing) << missing.error().toStdString();
    EXPECT_FALSE(missing.value().has_value());

    auto written = store.write(service, account, QStringLiteral("tök€n with spaces"));
    ASSERT_TRUE(written) << written.error().toStdString();
    ASSERT_TRUE(store.write(service, QStringLiteral("site-1.hatchboxBearerToken"), QStringLiteral("bearer")));
    ASSERT_TRUE(store.write(service, account, QStringLiteral("replaced")));

    // From a background thread as well as from this one.
    auto fromWorker = std::async(std::launch::async, [&] { return store.read(service, account); }).get();
    ASSERT_TRUE(fromWorker) << fromWorker.error().toStdString();
    EXPECT_EQ(fromWorker.value().value_or(QString()), QStringLiteral("replaced"));
    EXPECT_EQ(store.read(service, QStringLiteral("site-1.hatchboxBearerToken")).value().value_or(QString()),
              QStringLiteral("bearer"));

    ASSERT_TRUE(store.remove(service, account));
    EXPECT_FALSE(store.read(service, account).value().has_value());
    EXPECT_TRUE(store.remove(service, account)); // removing what is not there succeeds
    EXPECT_TRUE(store.remove(service, QStringLiteral("site-1.hatchboxBearerToken")));
}
