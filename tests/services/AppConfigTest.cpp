// The settings file: every key optional with an empty default, and any key
// that is unknown or not a string refused with one line naming file and key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "services/AppConfig.h"

namespace quibbix {
namespace {

// Two tests lean on this list: one expects the keys of config/app.json to equal it, the other
// parses each key on its own. A new setting therefore goes in here, in that file and in the array
// of fields read back below, and in kAddressKeys too if it holds an address.
const std::set<std::string> kEveryKey = {
    "leaderboardId",    "adsAppId",        "bannerAdUnitId",    "interstitialAdUnitId", "rewardedAdUnitId",
    "packageId",        "storeListingUrl", "feedbackEmail",     "privacyPolicyUrl",     "termsUrl",
    "otherAppStoreUrl", "probeUrl",        "leaderboardServer",
};

// The file is read twice, raw and through AppConfig::load. The raw pass is needed because a key
// left out loads as an empty string, which the loaded settings alone could not tell from a key
// written as empty.
TEST(AppConfig, TheShippedFileHoldsEverySettingWithEmptyAdIdentifiers) {
    const std::filesystem::path file = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "config" / "app.json";
    std::ifstream in(file);
    // A file that did not open gives the parser no input and it throws, so the test ends here and
    // never compares an empty set.
    const auto document = nlohmann::json::parse(in);
    std::set<std::string> keys;
    for (const auto& [key, value] : document.items()) {
        keys.insert(key);
    }
    EXPECT_EQ(keys, kEveryKey);
    std::string error;
    const auto config = AppConfig::load(file, error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->adsAppId, "");
    EXPECT_EQ(config->bannerAdUnitId, "");
    EXPECT_EQ(config->interstitialAdUnitId, "");
    EXPECT_EQ(config->rewardedAdUnitId, "");
    EXPECT_FALSE(config->probeUrl.empty());
    EXPECT_EQ(config->leaderboardServer, "") << "a build plays locally until one is named";
}

// The settings that hold an address the game opens or fetches.
const std::set<std::string> kAddressKeys = {"storeListingUrl",  "privacyPolicyUrl", "termsUrl",
                                            "otherAppStoreUrl", "probeUrl",         "leaderboardServer"};

TEST(AppConfig, EveryKeyIsReadAndAMissingOneIsEmpty) {
    for (const std::string& key : kEveryKey) {
        SCOPED_TRACE(key);
        std::string error;
        // Built from the key so that each value is distinct, such as "v:adsAppId" for adsAppId.
        // Address settings get an https form, since parse refuses plain text for them.
        const std::string value = kAddressKeys.contains(key) ? "https://" + key + ".example/" : "v:" + key;
        const auto config = AppConfig::parse(nlohmann::json{{key, value}}.dump(), "app.json", error);
        ASSERT_TRUE(config) << error;
        // The order is free, but a field missing from this array leaves its key with a count of 0
        // below.
        const std::string values[] = {
            config->leaderboardId,    config->adsAppId,  config->bannerAdUnitId,   config->interstitialAdUnitId,
            config->rewardedAdUnitId, config->packageId, config->storeListingUrl,  config->feedbackEmail,
            config->privacyPolicyUrl, config->termsUrl,  config->otherAppStoreUrl, config->probeUrl,
            config->leaderboardServer};
        int set = 0;
        for (const std::string& read : values) {
            if (read == value) {
                ++set;
            } else {
                EXPECT_EQ(read, "") << "a key not in the file takes its empty default";
            }
        }
        // A count of 0 means the key was ignored, 2 that it was copied into two settings.
        EXPECT_EQ(set, 1) << "the key lands in one setting";
    }
    std::string error;
    EXPECT_TRUE(AppConfig::parse("{}", "app.json", error)) << error;
}

// The key is searched for in the message with case counting: in the first entry probeUrl is known,
// so only a message naming probeURL passes. The empty key is looked for as a pair of quotes.
TEST(AppConfig, AnUnknownKeyOrAValueThatIsNotAStringNamesFileAndKey) {
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {R"({"probeUrl": "http://a/", "probeURL": "http://b/"})", "probeURL"},
        {R"({"leaderbordId": "x"})", "leaderbordId"},
        {R"({"": "x"})", "\"\""},
        {R"({"probeUrl": 5})", "probeUrl"},
        {R"({"adsAppId": null})", "adsAppId"},
        {R"({"termsUrl": true})", "termsUrl"},
        {R"({"feedbackEmail": ["a@b"]})", "feedbackEmail"},
        {R"({"storeListingUrl": {"url": "x"}})", "storeListingUrl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(AppConfig::parse(c.text, "/etc/quibbix/app.json", error));
        // rfind from position 0 can match only at the start, so this is a prefix test on the path
        // given to parse.
        EXPECT_EQ(error.rfind("/etc/quibbix/app.json: ", 0), 0U) << error;
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// An address goes out as it is, to a browser or the HTTP service: what is
// not an http or https address with a host is refused before anything runs.
TEST(AppConfig, AnAddressSettingIsAWebAddressOrEmpty) {
    // The address is a std::string so that the NUL entry keeps its tail: 34 is 19 characters, the
    // NUL and 14 more. The two long addresses have 8024 and 8224 characters, one on each side of
    // the length limit.
    const struct {
        std::string address;
        bool kept;
    } cases[] = {
        {"", true},
        {"http://127.0.0.1:8080/ok", true},
        {"HTTPS://Quibbix.example/privacy?x=1#top", true},
        {"https://quibbix.example/" + std::string(8000, 'a'), true},
        {"file:///etc/passwd", false},
        {"ftp://quibbix.example/", false},
        {"javascript:alert(1)", false},
        {"market://details?id=com.quibbix.game", false},
        {"https:///no-host", false},
        {"https:quibbix.example", false},
        {"quibbix.example/privacy", false},
        {"https://quibbix.example/a b", false},
        {"https://quibbix.example/\n[info] forged", false},
        // What a NUL would cut short: the part before it is not what was written.
        {std::string("http://127.0.0.1/ok\0@evil.example/", 34), false},
        {"https://quibbix.example/" + std::string(8200, 'a'), false},
    };
    for (const std::string& key : kAddressKeys) {
        for (const auto& c : cases) {
            SCOPED_TRACE(key + " = " + nlohmann::json(c.address).dump().substr(0, 80));
            std::string error;
            // dump escapes a newline or NUL and parse decodes it again, so the check meets the raw
            // character.
            const auto config = AppConfig::parse(nlohmann::json{{key, c.address}}.dump(), "/etc/quibbix/app.json", error);
            EXPECT_EQ(config.has_value(), c.kept) << error;
            if (!c.kept) {
                EXPECT_EQ(error.rfind("/etc/quibbix/app.json: the setting \"" + key + "\"", 0), 0U) << error;
                // The explicit length 2 puts the NUL into the searched set; without it the string
                // would end before the NUL and hold only the newline.
                EXPECT_EQ(error.find_first_of(std::string("\n\0", 2)), std::string::npos) << error;
                // Keeps the 8224-character address from being copied whole into the message.
                EXPECT_LT(error.size(), 300U);
            }
        }
    }
}

}  // namespace
}  // namespace quibbix
