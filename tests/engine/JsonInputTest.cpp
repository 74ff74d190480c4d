/*
 * Raw text goes into parseJson, and the tests check that it comes back either as the value
 * nlohmann::json itself would give or as no value plus an error message. Messages, previews and
 * printed names share one rule: whatever bytes the input holds, the result is short and valid
 * UTF-8. firstInvalidUtf8 serves as the checker for messages and previews, and has its own table
 * of byte sequences at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/JsonInput.h"

namespace quibbix {
namespace {

using Json = nlohmann::json;

// Wraps inner in depth pairs of brackets, so nested(2) is [[1]] and the nesting depth equals the
// argument exactly.
std::string nested(int depth, const std::string& inner = "1") {
    return std::string(static_cast<std::size_t>(depth), '[') + inner +
           std::string(static_cast<std::size_t>(depth), ']');
}

// The object counterpart of nested: nestedObjects(2) gives {"a": {"a": 1}}, which shows that
// objects count towards the depth limit as arrays do.
std::string nestedObjects(int depth) {
    std::string text;
    for (int level = 0; level < depth; ++level) {
        text += R"({"a": )";
    }
    return text + "1" + std::string(static_cast<std::size_t>(depth), '}');
}

// says is a fragment the message must contain, not the whole message. A row with tooDeep false
// makes no demand on the flag.
struct RefusedCase {
    const char* name;
    std::string text;
    const char* says;
    bool tooDeep;
};

TEST(JsonInput, EveryFaultIsOneLineAndNoException) {
    // Some rows spell out 64 levels, so a change to kMaxJsonDepth has to be matched here. The
    // unclosed row is both malformed and too deep, and must be reported as too deep.
    const std::vector<RefusedCase> cases = {
        {"malformed", R"({"a": )", "parse error", false},
        {"number beyond a double", "1e400", "number overflow", false},
        {"negative number beyond a double", "[-1e400]", "number overflow", false},
        {"one level beyond the limit", nested(kMaxJsonDepth + 1), "nested deeper than 64 levels", true},
        {"100000 levels", nested(100000), "nested deeper than 64 levels", true},
        {"100000 levels never closed", std::string(100000, '['), "nested deeper", true},
        {"objects too deep", nestedObjects(kMaxJsonDepth + 1), "nested deeper", true},
        {"a raw line feed in a string", "\"a\nb\"", "control character", false},
        {"a long bad token", "\"" + std::string(100000, 'x'), "parse error", false},
        {"stray bytes", "\"\xff\xfe\"", "parse error", false},
        {"empty", "", "parse error", false},
        {"two values", "1 2", "parse error", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        bool tooDeep = false;
        EXPECT_FALSE(parseJson(c.text, error, &tooDeep).has_value());
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(firstInvalidUtf8(error), std::string::npos) << error;
        // The bound also holds for the row with a 100000-character token, so a message cannot
        // quote its input in full.
        EXPECT_LT(error.size(), 260U) << error;
        if (c.tooDeep) {
            EXPECT_TRUE(tooDeep);
        }
    }
}

TEST(JsonInput, ValuesUpToTheLimitParseAsTheLibraryParsesThem) {
    // The accepted side of both limits: nesting of exactly kMaxJsonDepth, where one more level is
    // refused above, and the largest finite double, where 1e400 is refused.
    for (const std::string& text : {nested(kMaxJsonDepth), std::string(R"({"a": [1, 2.5, "x", null, true]})"),
                                    std::string("1.7976931348623157e308"), std::string(" \"\\u00e9\" ")}) {
        SCOPED_TRACE(text.substr(0, 40));
        std::string error;
        const auto value = parseJson(text, error);
        ASSERT_TRUE(value.has_value()) << error;
        EXPECT_EQ(*value, Json::parse(text));
    }
}

TEST(JsonInput, APreviewIsTheStartOfTheTextWithoutSerialisingTheRest) {
    // Built from the inside out: each pass wraps the value so far in a new array. Moving it in and
    // out avoids copying the whole nest on each of the 100000 passes.
    Json deep = 1;
    for (int level = 0; level < 100000; ++level) {
        Json outer = Json::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    const Json wide = Json(std::vector<int>(1000000, 7));
    // Holds a pointer so that the deep and the wide value are not copied into the table.
    struct Case {
        const char* name;
        const Json* value;
        std::string expected;
    };
    // Ends at exactly 60 characters, two per pass. The opening bracket takes one place of the
    // preview, so 59 of them are expected.
    std::string sevens;
    while (sevens.size() < 60) {
        sevens += "7,";
    }
    const Json small = Json::parse(R"({"a": [1, "x"], "b": null})");
    const Json stray = std::string("\xff\xfe ok");
    // The opening quote, 57 letters and the first two-byte accent fill 60 bytes exactly, so the
    // second accent is dropped whole.
    const Json accents = std::string(57, 'a') + "\u00e9\u00e9";
    const Case cases[] = {
        {"short values are their whole text", &small, R"({"a":[1,"x"],"b":null})"},
        {"deep values stop at the limit", &deep, std::string(60, '[') + "..."},
        {"wide values stop at the limit", &wide, "[" + sevens.substr(0, 59) + "..."},
        {"stray bytes become replacement characters", &stray, "\"\xef\xbf\xbd\xef\xbf\xbd ok\""},
        {
            "the cut never splits a character",
            &accents,
            "\"" + std::string(57, 'a') + "\u00e9...",
        },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string preview = jsonPreview(*c.value);
        EXPECT_EQ(preview, c.expected);
        EXPECT_EQ(firstInvalidUtf8(preview), std::string::npos);
    }
}

TEST(JsonInput, NamesArePrintedAsTheyAreUnlessTheyCouldBreakTheLine) {
    // A control byte, a quote, a byte that is not UTF-8, an outer space, an empty name or one that
    // is too long brings on quotes and escapes. The name with a NUL is given its length, since a
    // plain literal would end at the NUL.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Root/Child", "Root/Child"},
        {"Text.fontSize", "Text.fontSize"},
        {"caf\u00e9", "caf\u00e9"},
        {"two\nlines", R"("two\nlines")"},
        {"tab\there", R"("tab\there")"},
        {"carriage\r", R"("carriage\r")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"quote\"d", R"("quote\"d")"},
        {"stray\xff", R"("stray\xFF")"},
        {"", R"("")"},
        {" padded ", R"(" padded ")"},
        {std::string(100, 'k'), "\"" + std::string(60, 'k') + "...\""},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(printableName(name), expected);
    }
    EXPECT_EQ(quotedName("plain"), "\"plain\"");
}

TEST(JsonInput, FirstInvalidUtf8FindsTheFirstBadByte) {
    // The offset is where the bad sequence starts, not where it goes wrong: in the surrogate row
    // the lead byte at 1 is reported, though the byte after it is what rules it out.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"plain ASCII", std::string::npos},
        {"\u00e9\u2713\U0001F600", std::string::npos},
        {"ab\xff", 2},
        {"a\xc3", 1},             // cut sequence
        {"a\xc0\xaf", 1},         // overlong slash
        {"\xe0\x80\xaf", 0},      // overlong, three bytes
        {"x\xed\xa0\x80", 1},     // a surrogate
        {"\xf4\x90\x80\x80", 0},  // beyond U+10FFFF
        {"ok\xe2\x9c", 2},        // cut three-byte sequence
        {"\x80", 0},              // a lone continuation byte
        {std::string("a\0b", 3), std::string::npos},
    };
    for (const auto& [text, expected] : cases) {
        // Several rows are not valid UTF-8, so the trace shows an escaped form.
        SCOPED_TRACE(printableText(text));
        EXPECT_EQ(firstInvalidUtf8(text), expected);
    }
}

}  // namespace
}  // namespace quibbix
