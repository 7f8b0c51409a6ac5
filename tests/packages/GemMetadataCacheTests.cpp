/*
 * Checks the cache that fetches gem details over HTTP and keeps them in a JSON file for a day. A
 * fetch is answered from a fresh entry when there is one; otherwise the service is asked and the
 * outcome is stored. The fixture runs a local server and counts its requests, which shows when the
 * cache went to the network. Building a second cache on the same file plays the part of a restart.
 */
#include "packages/GemMetadataCache.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::packages;

namespace {

class GemMetadataCacheTest : public ::testing::Test {
protected:
    QString cacheFile() const { return home.file(QStringLiteral(".cache/Velmora/GemMetadata/gem_metadata.json")); }
    // The address comes from a function that captures the fixture, so a cache must not outlive the
    // test that made it.
    std::unique_ptr<GemMetadataCache> makeCache() {
        return std::make_unique<GemMetadataCache>(cacheFile(), [this] { return server.url().toString(); });
    }
    // Turns the callback into a plain return value by waiting for it. If the wait runs out, the
    // test is marked as failed and the result is empty.
    std::optional<GemMetadata> fetch(GemMetadataCache& cache, const QString& name) {
        std::optional<GemMetadata> got;
        bool done = false;
        QObject receiver;
        cache.fetchMetadata(name, &receiver, [&](std::optional<GemMetadata> metadata) {
            got = metadata;
            done = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
        return got;
    }

    test::TempHome home;
    test::LoopbackHttpServer server;
};

} // namespace

TEST_F(GemMetadataCacheTest, AFetchedGemIsKeptForADayAlsoAfterARestart) {
    // With a null changelog address and an empty documentation address, the changelog link is
    // derived from the GitHub source address by adding "/releases".
    server.route("GET", QStringLiteral("/api/v1/gems/rails.json"),
                 test::HttpResponse::json(R"({"name":"rails","info":"Full-stack framework",
                     "homepage_uri":"https://rubyonrails.org","source_code_uri":"https://github.com/rails/rails",
                     "changelog_uri":null,"documentation_uri":""})"));
    {
        // The block destroys the first cache before another one opens the same file, so what the
        // second knows has to come from disk.
        auto cache = makeCache();
        const auto metadata = fetch(*cache, QStringLiteral("rails"));
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->links.summary, QStringLiteral("Full-stack framework"));
        EXPECT_EQ(metadata->links.changelogURL, QStringLiteral("https://github.com/rails/rails/releases"));
        fetch(*cache, QStringLiteral("rails"));
    }
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(QFileInfo::exists(cacheFile()));
    auto restarted = makeCache();
    ASSERT_TRUE(restarted->cachedMetadata(QStringLiteral("rails")));
    EXPECT_EQ(restarted->cachedMetadata(QStringLiteral("rails"))->links.homepageURL,
              QStringLiteral("https://rubyonrails.org"));
}

TEST_F(GemMetadataCacheTest, AnUnknownGemStoresAnEmptyEntryAndIsNotAskedAgain) {
    auto cache = makeCache();
    const auto missing = fetch(*cache, QStringLiteral("no-such-gem"));
    ASSERT_TRUE(missing);
    // An unknown gem gives a record with empty links, not a missing result. Storing that record is
    // what spares the second request.
    EXPECT_EQ(missing->links, GemLinks{});
    fetch(*cache, QStringLiteral("no-such-gem"));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().value(0).path, QStringLiteral("/api/v1/gems/no-such-gem.json"));
}

TEST_F(GemMetadataCacheTest, TheGemNameIsOnePathSegmentOfTheRequest) {
    auto cache = makeCache();
    // Pasted in unescaped, the "?" would start a query and ".." would climb a folder. The empty
    // query below shows that the name was escaped.
    fetch(*cache, QStringLiteral("odd?name/../x"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().value(0).path, QStringLiteral("/api/v1/gems/odd?name/../x.json"));
    EXPECT_EQ(server.requests().value(0).query, QString());
}

TEST_F(GemMetadataCacheTest, AStaleEntryIsKeptUnrenewedWhenTheServiceFails) {
    // Two days old is past the one-day limit, so cachedMetadata hides the entry, yet it remains as
    // a fallback when the service answers 503.
    QHash<QString, GemMetadata> old{{QStringLiteral("pg"),
                                     {{std::nullopt, QStringLiteral("https://example.org/pg"), std::nullopt,
                                       QStringLiteral("Postgres")},
                                      QDateTime::currentDateTimeUtc().addDays(-2)}}};
    test::writeFile(cacheFile(), encodeGemMetadata(old));
    server.route("GET", QStringLiteral("/api/v1/gems/pg.json"), test::HttpResponse::text("busy", 503));
    auto cache = makeCache();
    EXPECT_FALSE(cache->cachedMetadata(QStringLiteral("pg")));
    const auto got = fetch(*cache, QStringLiteral("pg"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->links.summary, QStringLiteral("Postgres"));
    EXPECT_FALSE(cache->cachedMetadata(QStringLiteral("pg"))); // still stale: the next visit asks again
}

TEST_F(GemMetadataCacheTest, ACorruptCacheFileStartsEmpty) {
    test::writeFile(cacheFile(), R"({"rails":{"summary":"x"}})"); // no cachedAt
    // Building the cache on an unusable file must still work, with the bad entry simply absent.
    auto cache = makeCache();
    EXPECT_FALSE(cache->cachedMetadata(QStringLiteral("rails")));
}

TEST(GemMetadataAnswer, ChangelogRules) {
    struct Case {
        const char* json;
        std::optional<QString> changelog;
    };
    // A filled changelog_uri comes first, then a documentation address that points to a changelog.
    // Any other documentation address gives none, even with a GitHub source, as the third case
    // shows. Otherwise a GitHub source loses its ".git" and gains "/releases", while a GitLab one
    // gives nothing.
    const Case cases[] = {
        {R"({"changelog_uri":"https://x.org/c","documentation_uri":"https://d.org"})", QStringLiteral("https://x.org/c")},
        {R"({"changelog_uri":"","documentation_uri":"https://x.org/blob/CHANGELOG.md"})",
         QStringLiteral("https://x.org/blob/CHANGELOG.md")},
        {R"({"documentation_uri":"https://api.example.org","source_code_uri":"https://github.com/a/b"})", std::nullopt},
        {R"({"source_code_uri":"https://github.com/foo/bar.git"})", QStringLiteral("https://github.com/foo/bar/releases")},
        {R"({"source_code_uri":"https://gitlab.com/foo/bar"})", std::nullopt},
        {R"(["not","an","object"])", std::nullopt},
    };
    for (const Case& c : cases) {
        auto metadata = metadataFromServiceJson(c.json, QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(metadata) << c.json;
        EXPECT_EQ(metadata.value().links.changelogURL, c.changelog) << c.json;
    }
    // Valid JSON of the wrong shape counts as an empty record, but text that is not JSON is an
    // error.
    EXPECT_FALSE(metadataFromServiceJson("<html>", QDateTime::currentDateTimeUtc()));
}

TEST_F(GemMetadataCacheTest, AReplyThatTricklesInFailsAtTheTotalLimit) {
    // A server that answers one byte of its body at a time, never idle for long.
    QTcpServer trickle;
    ASSERT_TRUE(trickle.listen(QHostAddress::LocalHost));
    QObject::connect(&trickle, &QTcpServer::newConnection, &trickle, [&trickle] {
        QTcpSocket* socket = trickle.nextPendingConnection();
        // Promises 100000 bytes and sends one. At a byte every 50 ms the rest would take well over
        // an hour, so the reply cannot finish within the test.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{");
        // Owned by the socket, so the timer stops when the connection's socket is deleted.
        auto* drip = new QTimer(socket);
        QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        drip->start(50);
    });
    GemMetadataCache cache(cacheFile(), [&trickle] {
        return QStringLiteral("http://127.0.0.1:%1").arg(trickle.serverPort());
    });
    // The steady drip stays far below the ten-second idle limit, which leaves the 500 ms total to
    // end the request.
    cache.setRequestLimits(std::chrono::seconds(10), std::chrono::milliseconds(500));
    const auto got = fetch(cache, QStringLiteral("slow")); // the answer comes, an empty record
    ASSERT_TRUE(got);
    EXPECT_EQ(got->links, GemLinks{});
}
