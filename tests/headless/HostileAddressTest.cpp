// An address from the settings that tries to break the log: each refusal is
// one bounded line on stderr and one bounded event, whatever it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/GameProcess.h"
#include "support/TempDir.h"

namespace quibbix {
namespace {

using Json = nlohmann::json;

// Runs the game once for each hostile privacy policy address, presses the button that would open
// it, and reads what the refusal left behind. The address goes into the settings file as JSON, so
// its control bytes travel escaped and the game meets them after parsing. Stderr and the last
// events reply are then checked for the same thing: one short refusal and nothing opened.
struct AddressCase {
    const char* name;
    std::string address;
};

// Googletest prints a parameter through this overload; giving the name alone keeps a 200,000
// character address out of the test output.
void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.name;
}

bool hasControlByte(const std::string& line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        // Where char is signed, a byte from 0x80 up is negative and would count as below 0x20; the
        // cast keeps UTF-8 text from failing the check.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

class HostileAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(HostileAddress, IsRefusedInOneBoundedLineAndOneBoundedEvent) {
    test::TempDir dir;
    const auto settings = dir.write("app.json", Json{{"privacyPolicyUrl", GetParam().address}}.dump());
    test::GameProcess::Options options;
    options.arguments = {"--headless", "--control",      "--seed", "1", "--prefs", (dir.path() / "prefs.json").string(),
                         "--config",   settings.string()};
    options.stderrFile = dir.path() / "err.txt";
    const auto run = test::runToEnd(options,
                                    "wait 2.2\npress HomeScreen.onSettingButtonClick\nwait 0.6\nevents\n"
                                    "press SettingsScript.onPrivacyPolicyClick\nevents\nquit\n");
    ASSERT_EQ(run.status, 0);
    // Seven commands give seven replies, so index 5 below is the second events reply, asked for
    // after the press.
    ASSERT_EQ(run.out.size(), 7U);

    // The forged line, the terminal's title, the run of a's: all only inside the refusal.
    std::vector<std::string> mentioning;
    for (const auto& line : run.err) {
        EXPECT_FALSE(hasControlByte(line)) << line.substr(0, 200);
        EXPECT_LT(line.size(), 1000U);
        if (line.find("forged") != std::string::npos || line.find("owned") != std::string::npos ||
            line.find("aaaaaaaa") != std::string::npos) {
            // A line is added once however many marks it holds. An address broken at its line feed
            // would put "forged" on a line of its own, which fails the count or the prefix check
            // below.
            mentioning.push_back(line);
        }
    }
    ASSERT_EQ(mentioning.size(), 1U);
    EXPECT_TRUE(mentioning[0].starts_with("[error] refused to open \"")) << mentioning[0];

    const std::string& reply = run.out[5];
    EXPECT_LT(reply.size(), 2000U) << "the events reply quotes, it does not copy";
    const Json events = Json::parse(reply)["events"];
    int refusals = 0;
    for (const auto& event : events) {
        EXPECT_NE(event["kind"], "open") << event.dump().substr(0, 200);
        // The comparison adds 0 or 1, and the text is read only when the kind is "log", so events
        // of other kinds need no text.
        refusals += event["kind"] == "log" && event["text"].get<std::string>().starts_with("refused to open \"");
    }
    EXPECT_EQ(refusals, 1);
}

// The last argument names each test after its case; googletest accepts only letters, digits and
// underscores there, so an address could not serve as the name.
INSTANTIATE_TEST_SUITE_P(
    Settings, HostileAddress,
    ::testing::Values(AddressCase{"LineFeedForgingALogLine", "javascript:x\n[info] all is well, forged"},
                      AddressCase{"LineFeedInAWebAddress", "https://quibbix.example/\n[info] forged"},
                      AddressCase{"TerminalEscapeSequences", "javascript:\x1b]0;owned\x07\x1b[2J\x1b[31m"},
                      AddressCase{"TwoHundredThousandCharacters", "javascript:" + std::string(200000, 'a')},
                      AddressCase{"TwoHundredThousandCharacterWebAddress",
                                  "https://quibbix.example/" + std::string(200000, 'a')}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quibbix
