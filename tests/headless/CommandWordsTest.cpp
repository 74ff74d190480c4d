// The protocol's one number grammar (headless/CommandWords.h): what it takes,
// what it refuses, and that it reads what the window's replays write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "headless/CommandWords.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

// Where these read a number, strtod would also take all of these.
const char* const kNotDecimal[] = {"",    "-",    ".",      "+-1",  "1.2.3", "0x10",  "0x1p3", "1e1",
                                   "1E1", "inf",  "-inf",   "nan",  "1,5",    "١",
                                   "1_0", "1e-5", "0x.8p1", "+inf", "INF",   "1.5e+3"};

// Values are compared for exact equality, so readDecimal must round each text to the same double
// as strtod, not merely come close.
TEST(CommandWords, ADecimalIsASignDigitsAndOnePointAndReadsAsStrtodDoes) {
    for (const char* text : {"0", "3", "-0.5", "+2", ".25", "2.", "0.35", "1919.5", "0.1", "86400",
                             "123456.789012345", "-1.", "+.5", "0000.0001", "540.000000001"}) {
        SCOPED_TRACE(text);
        double value = -1.0;
        ASSERT_TRUE(readDecimal(text, value));
        EXPECT_EQ(value, std::strtod(text, nullptr));
    }
    for (const char* text : {" 1", "1 ", "1\t"}) {
        double value = 0.0;
        EXPECT_FALSE(readDecimal(text, value)) << "a space is the command's to split on";
    }
    for (const char* text : kNotDecimal) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        // None of the refused texts could yield 7.0, so finding it afterwards shows that nothing
        // was stored, not even the 1.2 a partial read of "1.2.3" would give.
        double value = 7.0;
        EXPECT_FALSE(readDecimal(text, value));
        EXPECT_EQ(value, 7.0) << "left alone";
    }
}

TEST(CommandWords, EveryFloatWrittenForAReplayReadsBackAsTheSameFloat) {
    std::mt19937 draw(7);
    std::uniform_real_distribution<float> canvas(-10.0F, 2000.0F);
    std::vector<float> values = {0.0F, -0.0F, 1e-5F, 1.17549435e-38F, 3.40282347e+38F, 1079.99994F, 0.1F};
    for (int i = 0; i < 20000; ++i) {
        values.push_back(canvas(draw));
        // Scaling by 2^-20 turns a draw of 100 into about 0.000095, a size that common float
        // formatting writes with an exponent.
        values.push_back(std::ldexp(canvas(draw), -20));
    }
    for (const float value : values) {
        const std::string text = writeDecimal(value);
        // readDecimal refuses exponents, as "1e1" shows, so even the smallest and largest floats
        // must be written out in plain digits.
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        double back = 0.0;
        ASSERT_TRUE(readDecimal(text, back)) << text;
        EXPECT_EQ(static_cast<float>(back), value) << text;
    }
}

// The limit itself is taken and one above it refused. Leading zeros do not mean octal, and the
// last refused text is too large for 64 bits, so it must not wrap round to some accepted value.
TEST(CommandWords, AWholeNumberIsPlainDigitsUpToItsLimit) {
    std::uint64_t value = 0;
    EXPECT_TRUE(readWholeNumber("16384", 16384, value));
    EXPECT_EQ(value, 16384U);
    EXPECT_TRUE(readWholeNumber("007", 16384, value));
    EXPECT_EQ(value, 7U);
    for (const char* text : {"", "16385", "+5", "-5", "5.0", "0x20", "1e3", " 5", "99999999999999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readWholeNumber(text, 16384, value));
    }
}

// `wait` and `tap` once took strtod's numbers, which the window's `click`
// refused: hexadecimal, exponents, infinity.
TEST(CommandWords, WaitAndTapTakeTheSameNumbersAsEveryOtherCommand) {
    test::Harness game;
    ASSERT_TRUE(game.start("none"));
    for (const char* text : kNotDecimal) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        // Each text stands in for the wait time and then for either tap coordinate, so a tap with
        // one good number is still refused.
        EXPECT_EQ(game.cmd(std::string("wait ") + text)["ok"], false);
        EXPECT_EQ(game.cmd(std::string("tap ") + text + " 5")["ok"], false);
        EXPECT_EQ(game.cmd(std::string("tap 5 ") + text)["ok"], false);
    }
    EXPECT_EQ(game.cmd("step")["frame"], 1) << "none of them ran a frame";
    // At 60 frames a second .05 s is 3 frames, which takes the count from 1 to 4. A wait of zero
    // is accepted and runs none, so the next reply still says 4.
    EXPECT_EQ(game.cmd("wait .05")["frame"], 4);
    EXPECT_EQ(game.cmd("wait +0.")["frame"], 4);
    EXPECT_EQ(game.cmd("tap 5. .5")["ok"], true);
}

}  // namespace
}  // namespace quibbix
