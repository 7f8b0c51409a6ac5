/*
 * Pins colorFromHex: after trimming, three, six or eight characters give a colour, and the other
 * counts tested give no value.
 */
#include "settings/HexColor.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(HexColorTest, ReadsTheThreeForms) {
    // Three digits are doubled, so "abc" is aa, bb, cc: 170, 187, 204. Eight put alpha first.
    const struct {
        const char* text;
        std::optional<Rgba> expected;
    } cases[] = {
        {"#007AFF", Rgba{0, 122, 255, 255}},
        {"abc", Rgba{170, 187, 204, 255}},
        {"#80FF0000", Rgba{255, 0, 0, 128}},
        {"  #ffffff  ", Rgba{255, 255, 255, 255}},
        {"zzzzzz", Rgba{0, 0, 0, 255}},   // the count decides; no digit reads as 0
        {"0xFF0000", Rgba{255, 0, 0, 0}}, // the prefix is skipped, but the count is 8
        {"#12", std::nullopt},
        {"#1234", std::nullopt},
        {"12345", std::nullopt},
        {"", std::nullopt},
        {"###", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorFromHex(QString::fromUtf8(c.text)), c.expected) << c.text;
}
