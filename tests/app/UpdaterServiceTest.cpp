/*
 * Runs the update service against a loopback HTTP server, with a feed and a payload signed by a
 * key made for each test. The fixture stores the feed address and the public key in the settings,
 * serve() publishes the feed and its payload, and check() starts a check and waits until it has
 * ended. A test then reads the outcome from updateInfo() or lastError(), or goes on to
 * downloadUpdate(). Routes have to be in place before the check that needs them. Two plain tests
 * cover version comparison and feed parsing without a server.
 */
#include "app/update/SettingsUpdater.h"
#include "app/update/UpdaterService.h"
#include "app/ShellSettings.h"
#include "ShellSettingsObjects.h"
#include "app/update/Appcast.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>

#include <openssl/evp.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A fresh Ed25519 release key for the test, standing in for the project's signing key.
class SigningKey {
public:
    SigningKey() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &m_key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~SigningKey() { EVP_PKEY_free(m_key); }
    QByteArray publicKey() const {
        // An Ed25519 public key is 32 raw bytes, which become 44 characters of Base64. size goes
        // in as the room available and comes back as the number of bytes written.
        unsigned char raw[32];
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key, raw, &size);
        return QByteArray(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(size)).toBase64();
    }
    QByteArray sign(const QByteArray& data) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Ed25519 does its own hashing, so the digest argument has to be null, and the data is
        // signed in one EVP_DigestSign call instead of piece by piece.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key);
        unsigned char signature[64];
        size_t size = sizeof signature;
        EVP_DigestSign(ctx, signature, &size, reinterpret_cast<const unsigned char*>(data.constData()),
                       static_cast<size_t>(data.size()));
        EVP_MD_CTX_free(ctx);
        return QByteArray(reinterpret_cast<const char*>(signature), static_cast<qsizetype>(size)).toBase64();
    }

private:
    // Owned here and freed by the destructor. It has to start as null, because EVP_PKEY_keygen
    // allocates a key only when the pointer it is given holds null.
    EVP_PKEY* m_key = nullptr;
};

// One feed entry. Length and signature are written into the feed as given, so a test can announce
// values that do not match the payload.
struct Release {
    QString version;
    QString channel;
    QString file;
    qint64 length;
    QByteArray signature;
};

// Writes one item per release, in the order given. Values go in without XML escaping, so they must
// not hold characters such as < or &. The file is resolved against base, which turns
// "/Velmora-1.5.0.zip" into a full address on the loopback server.
QByteArray appcast(const QList<Release>& releases, const QUrl& base) {
    QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:vm="https://velmora.app/xml-namespaces/appcast"><channel><title>Velmora</title>)";
    for (const Release& r : releases) {
        xml += "<item><title>Version " + r.version.toUtf8() + "</title>";
        // A stable release has no channel element at all, rather than an empty one.
        if (!r.channel.isEmpty())
            xml += "<vm:channel>" + r.channel.toUtf8() + "</vm:channel>";
        xml += "<vm:version>" + r.version.toUtf8() +
               "</vm:version><description><![CDATA[<p>Notes</p>]]></description>";
        xml += "<enclosure url=\"" + base.resolved(QUrl(r.file)).toEncoded() + "\" length=\"" +
               QByteArray::number(r.length) + "\" type=\"application/octet-stream\" vm:edSignature=\"" +
               r.signature + "\"/></item>";
    }
    return xml + "</channel></rss>";
}

class UpdaterServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.set(QStringLiteral("updateFeedURL"), server.url(QStringLiteral("/appcast.xml")).toString());
        settings.set(QStringLiteral("updatePublicKey"), QString::fromLatin1(key.publicKey()));
    }
    // The running version is 1.0.0, so 1.5.0 counts as newer and 0.9.0 does not. Plain HTTP is
    // allowed by default because the loopback server speaks nothing else here.
    std::unique_ptr<UpdaterService> makeService(bool allowHttp = true) {
        UpdaterService::Options options{QStringLiteral("1.0.0"), QStringLiteral("100"),
                                        home.file(QStringLiteral("updates")), allowHttp};
        return std::make_unique<UpdaterService>(settings, notifications, network, options);
    }
    // Serves a release file and lists it (with the good release 1.5.0 and a beta 2.0.0) in the feed.
    void serve(const QByteArray& payload, std::optional<qint64> length = {},
               std::optional<QByteArray> sig = {}) {
        server.route("GET", QStringLiteral("/Velmora-1.5.0.zip"),
                     test::HttpResponse::file(writePayload(payload)));
        // Length and signature default to the true ones: "release bytes" is announced with 13
        // bytes and a valid signature. An empty QByteArray for sig is not the same as leaving it
        // out, since it announces an empty signature.
        const Release stable{QStringLiteral("1.5.0"),
                             {},
                             QStringLiteral("/Velmora-1.5.0.zip"),
                             length.value_or(payload.size()),
                             sig.value_or(key.sign(payload))};
        // Neither the beta nor the old release gets a route for its file, so a check can find them
        // but a download of them would fail.
        const Release beta{QStringLiteral("2.0.0"), QStringLiteral("beta"),
                           QStringLiteral("/Velmora-2.0.0.zip"), 10, key.sign("beta")};
        const Release old{
            QStringLiteral("0.9.0"), {}, QStringLiteral("/Velmora-0.9.0.zip"), 10, key.sign("old")};
        // The wanted stable release stands between the old one and the beta, so taking simply the
        // first or the last item gives the wrong answer.
        server.route("GET", QStringLiteral("/appcast.xml"),
                     test::HttpResponse{200,
                                        {{"Content-Type", "application/rss+xml"}},
                                        appcast({old, stable, beta}, server.url())});
    }
    // Each call writes to the same path, so a later payload replaces the earlier one on disk.
    QString writePayload(const QByteArray& payload) {
        const QString path = home.file(QStringLiteral("served.zip"));
        test::writeFile(path, payload);
        return path;
    }
    // Fits only checks that are still running when checkForUpdates() returns; one refused on the
    // spot fails the first expectation. The ASSERT leaves this helper and not the calling test,
    // which carries on after a timeout.
    void check(UpdaterService& service) {
        service.checkForUpdates();
        EXPECT_TRUE(service.isCheckingForUpdates());
        ASSERT_TRUE(test::waitUntil([&] { return !service.isCheckingForUpdates(); }));
    }

    // The order of these members matters: settings.ini lies in home, settingsObjects is built on
    // defaults, and settings refers into settingsObjects.
    test::TempHome home;
    test::LoopbackHttpServer server;
    SigningKey key;
    UserDefaults defaults{home.file(QStringLiteral("settings.ini"))};
    test::ShellSettingsObjects settingsObjects{defaults, home.paths()};
    AppShellSettings& settings{settingsObjects.settings};
    NotificationCenter notifications;
    QNetworkAccessManager network;
};

} // namespace

TEST(Appcast, VersionsCompareByTheirNumericParts) {
    // The parts compare as numbers, 10 against 9; compared as text, 1.9 would win. In the next
    // line a missing part counts as zero.
    EXPECT_GT(compareVersions(QStringLiteral("1.10"), QStringLiteral("1.9")), 0);
    EXPECT_EQ(compareVersions(QStringLiteral("2.0"), QStringLiteral("2")), 0);
    EXPECT_LT(compareVersions(QStringLiteral("2.0-beta"), QStringLiteral("2.0.1")), 0);
    EXPECT_LT(compareVersions(QStringLiteral("0.9.9"), QStringLiteral("1.0.0")), 0);
}

TEST(Appcast, AFeedThatIsNotAnAppcastIsAnError) {
    // The first text is well-formed but no feed, the second is cut off inside an item. Both must
    // come back as errors, not as feeds without releases.
    EXPECT_FALSE(parseAppcast("<html><body>maintenance</body></html>").ok());
    EXPECT_FALSE(parseAppcast("<rss><channel><item>").ok());
}

TEST_F(UpdaterServiceTest, StableAndBetaChannelsPickTheirNewestRelease) {
    serve("release bytes");
    auto service = makeService();
    check(*service);
    ASSERT_TRUE(service->updateAvailable());
    EXPECT_EQ(service->updateInfo()->version, QStringLiteral("1.5.0"));
    EXPECT_EQ(service->updateInfo()->releaseNotes, QStringLiteral("<p>Notes</p>"));

    // Neither value opens a channel: "Beta" differs from "beta" in case, and stable releases carry
    // no channel that would have to be allowed.
    for (const char* channel : {"Beta", "stable"}) {
        settings.set(QStringLiteral("simplified_updateChannel"), QString::fromLatin1(channel));
        EXPECT_TRUE(service->allowedChannels().isEmpty()) << channel;
    }
    settings.set(QStringLiteral("simplified_updateChannel"), QStringLiteral("beta"));
    EXPECT_EQ(service->allowedChannels(), QSet<QString>{QStringLiteral("beta")});
    // The service was made before the setting changed, so the channel has to be read at each check
    // and not once at construction.
    check(*service);
    EXPECT_EQ(service->updateInfo()->version, QStringLiteral("2.0.0"));
}

TEST_F(UpdaterServiceTest, NothingNewerMeansNoUpdateAndClearsAnEarlierFind) {
    serve("release bytes");
    auto service = makeService();
    check(*service);
    ASSERT_TRUE(service->updateAvailable());
    // The new feed lists only 1.0.0, the version already running, so an equal version must not
    // count as newer. The invalid signature "x" plays no part, as nothing is downloaded.
    server.route("GET", QStringLiteral("/appcast.xml"),
                 test::HttpResponse::text(appcast(
                     {{QStringLiteral("1.0.0"), {}, QStringLiteral("/a.zip"), 1, "x"}}, server.url())));
    check(*service);
    EXPECT_FALSE(service->updateAvailable());
    EXPECT_FALSE(service->updateInfo().has_value());
}

TEST_F(UpdaterServiceTest, AFailedCheckEndsTheCheck) {
    server.route("GET", QStringLiteral("/appcast.xml"), test::HttpResponse::text("gone", 404));
    auto service = makeService();
    check(*service);
    ASSERT_TRUE(service->lastError().has_value());
    EXPECT_EQ(service->lastError()->kind, UpdateError::FeedUnavailable);
}

TEST_F(UpdaterServiceTest, APlainHttpFeedIsRefusedOutsideTests) {
    serve("release bytes");
    // The routes are filled all the same, so a request count of 0 shows that the address was
    // refused before anything was sent.
    auto service = makeService(false);
    service->checkForUpdates();
    EXPECT_FALSE(service->isCheckingForUpdates());
    EXPECT_EQ(service->lastError()->kind, UpdateError::InsecureAddress);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(UpdaterServiceTest, AVerifiedDownloadIsKeptAndReported) {
    serve("release bytes");
    auto service = makeService();
    check(*service);
    QString downloaded;
    // The path of the kept file reaches the test through this signal, so the connection has to be
    // made before the download starts.
    QObject::connect(service.get(), &UpdaterService::updateDownloaded,
                     [&](const QString& p) { downloaded = p; });
    service->downloadUpdate();
    EXPECT_TRUE(service->isDownloading());
    EXPECT_EQ(service->downloadProgress(), 0.0);
    ASSERT_TRUE(test::waitUntil([&] { return !service->isDownloading(); }));
    EXPECT_EQ(service->downloadProgress(), 1.0);
    EXPECT_EQ(test::readFile(downloaded), QByteArray("release bytes"));
}

TEST_F(UpdaterServiceTest, ADownloadWithABadSignatureOrLengthIsRefusedAndNotKept) {
    struct Case {
        const char* name;
        std::optional<qint64> length;
        std::optional<QByteArray> signature;
        UpdateError expected;
    };
    // An empty optional keeps the true value, so each case breaks one thing. The last announces 4
    // bytes for a payload of 13 under a valid signature, which leaves the length as the sole
    // reason to refuse it.
    const Case cases[] = {
        {"signature of other bytes", {}, key.sign("other bytes"), UpdateError::BadSignature},
        {"no signature", {}, QByteArray(), UpdateError::BadSignature},
        {"length", 4, {}, UpdateError::LengthMismatch},
    };
    for (const Case& c : cases) {
        serve("release bytes", c.length, c.signature);
        auto service = makeService();
        check(*service);
        QString failure;
        QObject::connect(service.get(), &UpdaterService::downloadFailed,
                         [&](const QString& m) { failure = m; });
        service->downloadUpdate();
        // Waits for the failure signal, so the error, the progress and the folder are looked at
        // once the refusal has been reported.
        ASSERT_TRUE(test::waitUntil([&] { return !failure.isEmpty(); })) << c.name;
        EXPECT_EQ(service->lastError()->kind, c.expected) << c.name;
        EXPECT_FALSE(service->isDownloading());
        EXPECT_EQ(service->downloadProgress(), 0.0);
        EXPECT_TRUE(QDir(home.file(QStringLiteral("updates"))).isEmpty()) << c.name;
    }
}

TEST_F(UpdaterServiceTest, AutomaticChecksFollowTheSettingAndTheChannelNotification) {
    settings.set(QStringLiteral("simplified_updateVelmoraAutomatically"), false);
    auto service = makeService();
    EXPECT_FALSE(service->automaticChecksEnabled());
    // Switches the running service without touching the stored setting, which stays false. That is
    // why the notification below turns the checks off again.
    service->setAutomaticUpdateChecks(true);
    EXPECT_TRUE(service->automaticChecksEnabled());
    LogCapture log;
    // The channel has to be stored before the notification is posted, because the log line names
    // the new value.
    settings.set(QStringLiteral("simplified_updateChannel"), QStringLiteral("beta"));
    notifications.post(QStringLiteral("updateChannelChanged"));
    EXPECT_TRUE(log.contains(QStringLiteral("Update channel changed to: beta")));
    EXPECT_FALSE(service->automaticChecksEnabled()); // configured again from the setting
    EXPECT_EQ(service->buildVersion(), QStringLiteral("100"));

    // Through the settings sheet's adapter the switch takes effect and leaves the logging to the
    // sheet, so one toggle is one line.
    SettingsUpdater adapter(*service);
    adapter.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(service->automaticChecksEnabled());
    EXPECT_FALSE(log.containsPart(QStringLiteral("Automatic update checking set to")));
}
