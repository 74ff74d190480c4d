// An address from the settings that tries to break the log or reach what it
// must not: the settings file is refused at start-up in one bounded line, and
// an address that reaches the game some other way is refused where it is
// opened, in one bounded event.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/GameProcess.h"
#include "support/Harness.h"
#include "support/TempDir.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct AddressCase {
    const char* name;
    const char* key;
    // A std::string, since an address may hold a NUL: the probe built with length 34 would
    // otherwise end after 19 characters.
    std::string address;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw control bytes or its 200000 characters.
void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.name;
}

bool hasControlByte(const std::string& line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20, so
        // UTF-8 text would count as control bytes without the cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

class HostileAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(HostileAddress, StopsTheStartInOneBoundedLineNamingTheSetting) {
    test::TempDir dir;
    // dump() escapes the control characters, so the file is valid JSON and the setting reads back
    // with its original bytes.
    const auto settings = dir.write("app.json", Json{{GetParam().key, GetParam().address}}.dump());
    test::GameProcess::Options options;
    options.arguments = {"--headless", "--control",      "--seed", "1", "--prefs", (dir.path() / "prefs.json").string(),
                         "--config",   settings.string()};
    options.stderrFile = dir.path() / "err.txt";
    // A game that started in spite of the setting would answer these commands on its output, so an
    // empty output shows that it stopped first.
    const auto run = test::runToEnd(options, "wait 3\nhttp 200\nquit\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty()) << "nothing was played: " << run.out.front();
    ASSERT_EQ(run.err.size(), 1U);
    const std::string& line = run.err[0];
    EXPECT_FALSE(hasControlByte(line)) << line.substr(0, 200);
    // The longest addresses have over 200000 characters, so the line can stay under this bound
    // only by cutting what it quotes.
    EXPECT_LT(line.size(), 1000U);
    EXPECT_TRUE(line.starts_with("quibbix: " + settings.string() + ": the setting \"" + GetParam().key + "\""))
        << line;
    EXPECT_FALSE(fs::exists(dir.path() / "prefs.json"));
}

class HostilePage : public ::testing::TestWithParam<AddressCase> {};

TEST_P(HostilePage, ReachingTheGameInMemoryIsRefusedWhereItIsOpened) {
    test::Harness::Options settings;
    // Set directly in the configuration, the address never passes through a settings file, which
    // leaves the check made on opening as the one under test. The case's key is not used here.
    settings.config.privacyPolicyUrl = GetParam().address;
    test::Harness game(settings);
    ASSERT_TRUE(game.start("MainScene"));
    game.ok("wait 2.2");
    game.ok("press HomeScreen.onSettingButtonClick");
    game.ok("wait 0.6");
    // Takes the events gathered so far, so that the next call returns those of the button press.
    game.events();
    game.ok("press SettingsScript.onPrivacyPolicyClick");
    const Json events = game.events();
    EXPECT_LT(events.dump().size(), 2000U) << "the events quote, they do not copy";
    int refusals = 0;
    for (const auto& event : events) {
        EXPECT_NE(event["kind"], "open") << event.dump().substr(0, 200);
        if (event["kind"] == "log") {
            const std::string text = event["text"].get<std::string>();
            EXPECT_FALSE(hasControlByte(text)) << text.substr(0, 200);
            // The comparison adds 1 for a matching log line. The total must be exactly 1: a silent
            // refusal fails as much as a repeated one.
            refusals += text.starts_with("refused to open \"");
        }
    }
    EXPECT_EQ(refusals, 1);
}

// Pages, opened in the browser.
const std::vector<AddressCase> kPages = {
    {"LineFeedForgingALogLine", "privacyPolicyUrl", "javascript:x\n[info] all is well, forged"},
    {"LineFeedInAWebAddress", "privacyPolicyUrl", "https://quibbix.example/\n[info] forged"},
    {"TerminalEscapeSequences", "privacyPolicyUrl", "javascript:\x1b]0;owned\x07\x1b[2J\x1b[31m"},
    {"TwoHundredThousandCharacters", "privacyPolicyUrl", "javascript:" + std::string(200000, 'a')},
    {"TwoHundredThousandCharacterWebAddress", "privacyPolicyUrl",
     "https://quibbix.example/" + std::string(200000, 'a')},
};

// Probes, which the HTTP service would be handed as they are.
const std::vector<AddressCase> kProbes = {
    {"FileProbe", "probeUrl", "file:///etc/passwd"},
    {"ProbeCutShortByANul", "probeUrl", std::string("http://127.0.0.1/ok\0@evil.example/", 34)},
};

// The names become part of the test names, so they have to be unique within a list and made of
// letters, digits or underscores.
const auto kName = [](const auto& param) { return std::string(param.param.name); };
INSTANTIATE_TEST_SUITE_P(Pages, HostileAddress, ::testing::ValuesIn(kPages), kName);
INSTANTIATE_TEST_SUITE_P(Probes, HostileAddress, ::testing::ValuesIn(kProbes), kName);
// Only the pages run here, because HostilePage puts each address into privacyPolicyUrl; the probes
// belong to another setting and are checked at start-up alone.
INSTANTIATE_TEST_SUITE_P(Pages, HostilePage, ::testing::ValuesIn(kPages), kName);

}  // namespace
}  // namespace quibbix
