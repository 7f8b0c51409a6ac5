/*
 * Pins how Ruby version texts are parsed, ordered and compared. A table drives the parser through
 * accepted and refused forms, then the ordering tests use its results directly. The last test
 * covers whole interpreter answers and texts that are no Ruby version.
 */
#include "runtimes/RubyVersionParser.h"

#include <gtest/gtest.h>

using namespace velmora::runtimes;
namespace P = velmora::runtimes::RubyVersionParser;

namespace {
struct ParseCase {
    const char* text;
    const char* normalized; // nullptr: no result
};
} // namespace

TEST(RubyVersionParser, ReadsEveryAcceptedFormAndRejectsTheRest) {
    // Missing parts and suffixes are filled in: "3.3" gains a zero patch, and "p53" becomes the
    // build part "+p53". A trailing newline is tolerated, a leading space is not, and the
    // twenty-digit major exceeds 64 bits.
    const ParseCase cases[] = {
        {"3.3.0", "3.3.0"},
        {"v3.4.1", "3.4.1"},
        {"3.4.0-preview1", "3.4.0-preview1"},
        {"3.3.0-rc1+build.5", "3.3.0-rc1+build.5"},
        {"3.3.0+abc", "3.3.0+abc"},
        {"3.2.2p53", "3.2.2+p53"},
        {"3.3", "3.3.0"},
        {"3.3.0\n", "3.3.0"},
        {"3.3.0-", nullptr},
        {"V3.3.0", nullptr},
        {"3", nullptr},
        {"3.3.0.1", nullptr},
        {" 3.3.0", nullptr},
        {"vv3.3.0", nullptr},
        {"99999999999999999999.1.0", nullptr},
        {"ruby-3.3.0", nullptr},
    };
    for (const auto& c : cases) {
        const auto parsed = P::parse(QString::fromUtf8(c.text));
        if (!c.normalized) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->normalizedVersion(), QString::fromUtf8(c.normalized)) << c.text;
        // The original keeps the input unchanged, even the newline that the normalized form drops.
        EXPECT_EQ(parsed->original, QString::fromUtf8(c.text));
    }
    EXPECT_EQ(P::parse(QStringLiteral("3.3.0-rc1+build.5"))->prerelease, QStringLiteral("rc1"));
    EXPECT_EQ(P::parse(QStringLiteral("3.3.0+abc"))->prerelease, std::nullopt);
}

TEST(RubyVersionParser, OrdersReleasesAbovePreReleasesAndIgnoresBuilds) {
    const auto v = [](const char* t) { return *P::parse(QString::fromUtf8(t)); };
    EXPECT_LT(v("3.4.0-preview1"), v("3.4.0"));
    EXPECT_GT(v("3.4.0-preview1"), v("3.3.6"));
    // Pre-release names compare as text, so "preview10" sorts before "preview2" because "1"
    // precedes "2".
    EXPECT_LT(v("3.4.0-preview10"), v("3.4.0-preview2"));
    EXPECT_LT(v("3.4.0-preview3"), v("3.4.0-rc1"));
    EXPECT_EQ(v("3.2.2p53"), v("3.2.2"));
    // Neither is less than the other, so builds 53 and 100 leave the order untouched.
    EXPECT_FALSE(v("3.2.2p53") < v("3.2.2p100") || v("3.2.2p100") < v("3.2.2p53"));
    EXPECT_GT(v("3.10.0"), v("3.9.5"));
}

TEST(RubyVersionParser, ComparesVersionLinesAndFallsBackToNumericText) {
    EXPECT_EQ(P::compare(QStringLiteral("ruby 3.3.0p0 (2023-12-25 revision 5124f9ac75) [arm64-darwin23]"),
                         QStringLiteral("3.2.9")),
              1);
    EXPECT_EQ(P::compare(QStringLiteral("3.2.2"), QStringLiteral("3.2.2p53")), 0);
    EXPECT_EQ(P::compare(QStringLiteral("jruby9.4"), QStringLiteral("3.3.0")), 1); // "j" after "3"
    // Digit runs compare as numbers here: 10 beats 9, where plain text would put "1" first.
    EXPECT_EQ(P::compare(QStringLiteral("abc3.10"), QStringLiteral("abc3.9")), 1);
    const auto line = P::parseRubyVersionOutput(QStringLiteral("ruby 3.3.0p0 (2023-12-25) [x86_64-linux]"));
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->normalizedVersion(), QStringLiteral("3.3.0+p0"));
    EXPECT_EQ(line->original, QStringLiteral("3.3.0p0"));
    EXPECT_FALSE(P::parseRubyVersionOutput(QStringLiteral("ruby")).has_value());
}
