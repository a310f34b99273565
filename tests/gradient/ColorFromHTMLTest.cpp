/*
 * Feeds texts to the HTML colour parser and checks its verdict and channels. A table drives one
 * parameterised test, which compares the channels when a colour is expected. The last test covers
 * the variant that takes a fallback for text it cannot read.
 */
#include "Utils/ColorFromHTML.h"

#include <gtest/gtest.h>

namespace {

struct ColourCase {
    const char *text;
    bool ok;
    int r, g, b, a;
};

// Short forms double each digit and alpha comes last: #F0A8 reads as FF 00 AA 88, so 255, 0, 170,
// 136. Without alpha digits the colour is opaque, 255.
const ColourCase kCases[] = {
    {"#FF2E88", true, 255, 46, 136, 255},
    {"#ff2e88", true, 255, 46, 136, 255},
    {"#00C2FF80", true, 0, 194, 255, 128},
    {"#F0A", true, 255, 0, 170, 255},
    {"#F0A8", true, 255, 0, 170, 136},
    {"#000", true, 0, 0, 0, 255},
    {"  #123456  ", true, 18, 52, 86, 255},
    {"red", true, 255, 0, 0, 255},
    {"White", true, 255, 255, 255, 255},
    {"orange", true, 255, 165, 0, 255},
    {"DarkSlateBlue", true, 72, 61, 139, 255},
    {"transparent", true, 0, 0, 0, 0},
    // Failures.
    {"", false, 0, 0, 0, 0},
    {"#", false, 0, 0, 0, 0},
    {"#12", false, 0, 0, 0, 0},
    {"#12345", false, 0, 0, 0, 0},
    {"#1234567", false, 0, 0, 0, 0},
    {"#123456789", false, 0, 0, 0, 0},
    {"#GG0000", false, 0, 0, 0, 0},
    {"FF0000", false, 0, 0, 0, 0},
    {"notacolour", false, 0, 0, 0, 0},
    {"red2", false, 0, 0, 0, 0},
    {"rgb(1,2,3)", false, 0, 0, 0, 0},
};

class ColorFromHTMLCase : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColorFromHTMLCase, ReadsOrFailsClearly)
{
    const ColourCase &c = GetParam();
    const auto colour = ColorFromHTML::GetColorFromHTML(QString::fromLatin1(c.text));
    // A fatal check, so a colour that is wrongly absent ends the test before the reads below
    // dereference an empty optional.
    ASSERT_EQ(colour.has_value(), c.ok) << c.text;
    if (c.ok) {
        EXPECT_EQ(colour->red(), c.r) << c.text;
        EXPECT_EQ(colour->green(), c.g) << c.text;
        EXPECT_EQ(colour->blue(), c.b) << c.text;
        EXPECT_EQ(colour->alpha(), c.a) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(ColorFromHTML, ColorFromHTMLCase, ::testing::ValuesIn(kCases));

TEST(ColorFromHTML, FailureGivesTheCallersFallback)
{
    const QColor transparentBlack(0, 0, 0, 0);
    EXPECT_EQ(ColorFromHTML::GetColorFromHTMLOr("#XYZ", transparentBlack), transparentBlack);
    EXPECT_EQ(ColorFromHTML::GetColorFromHTMLOr("#00FF00", transparentBlack), QColor(0, 255, 0));
}

} // namespace
