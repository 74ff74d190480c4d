/*
 * Each row logs one text as an error and catches what reaches the sink. Line feeds and other
 * control bytes must arrive escaped, stray bytes as hex, and long text cut, so that a logged text
 * cannot pass for a second entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Log.h"

namespace quibbix {
namespace {

struct LineCase {
    const char* name;
    std::string text;
    std::string line;  // empty: checked only for being one bounded line
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class LogLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLine, WhateverTheTextHoldsTheLineIsOneBoundedLine) {
    Log log;
    log.setEchoToStderr(false);
    std::vector<std::string> lines;
    // The sink is handed a view, so the text is copied into a string before it is kept.
    log.setSink([&](Log::Level, std::string_view text) { lines.emplace_back(text); });
    log.error(GetParam().text);
    ASSERT_EQ(lines.size(), 1U);
    const std::string& line = lines[0];
    const auto control = std::find_if(line.begin(), line.end(), [](char c) {
        // char may be signed, and then the bytes of a multi-byte character would be negative and
        // count as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    EXPECT_EQ(control, line.end()) << "a control byte at " << (control - line.begin());
    // The three extra bytes are the dots that mark a cut.
    EXPECT_LE(line.size(), Log::kLineLimit + 3);
    if (!GetParam().line.empty()) {
        EXPECT_EQ(line, GetParam().line);
    }
}

// In the last row every line feed doubles in size when escaped, so the limit has to hold for the
// escaped text, not just the input.
INSTANTIATE_TEST_SUITE_P(Log, LogLine,
                         ::testing::Values(LineCase{"PlainTextAsItIs", "saved 3 keys to \"prefs.json\" \xc3\xb7",
                                                    "saved 3 keys to \"prefs.json\" \xc3\xb7"},
                                           LineCase{"LineFeedAndReturn", "one\n[info] two\r", "one\\n[info] two\\r"},
                                           LineCase{"EscapeSequence", "\x1b]0;title\x07\x1b[2J",
                                                    "\\u001B]0;title\\u0007\\u001B[2J"},
                                           LineCase{"StrayBytes", "a\xff\xc3", "a\\xFF\\xC3"},
                                           LineCase{"NulInside", std::string("a\0b", 3), "a\\u0000b"},
                                           LineCase{"TwoHundredThousandBytes", std::string(200000, 'a'),
                                                    std::string(Log::kLineLimit, 'a') + "..."},
                                           LineCase{"LongRunOfLineFeeds", std::string(100000, '\n'), ""}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quibbix
