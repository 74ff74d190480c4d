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

const std::set<std::string> kEveryKey = {
    "leaderboardId",    "adsAppId",        "bannerAdUnitId",    "interstitialAdUnitId", "rewardedAdUnitId",
    "packageId",        "storeListingUrl", "feedbackEmail",     "privacyPolicyUrl",     "termsUrl",
    "otherAppStoreUrl", "probeUrl",        "leaderboardServer",
};

TEST(AppConfig, TheShippedFileHoldsEverySettingWithEmptyAdIdentifiers) {
    const std::filesystem::path file = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "config" / "app.json";
    std::ifstream in(file);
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

TEST(AppConfig, EveryKeyIsReadAndAMissingOneIsEmpty) {
    for (const std::string& key : kEveryKey) {
        SCOPED_TRACE(key);
        std::string error;
        const auto config = AppConfig::parse(nlohmann::json{{key, "v:" + key}}.dump(), "app.json", error);
        ASSERT_TRUE(config) << error;
        const std::string values[] = {
            config->leaderboardId,    config->adsAppId,  config->bannerAdUnitId,   config->interstitialAdUnitId,
            config->rewardedAdUnitId, config->packageId, config->storeListingUrl,  config->feedbackEmail,
            config->privacyPolicyUrl, config->termsUrl,  config->otherAppStoreUrl, config->probeUrl,
            config->leaderboardServer};
        int set = 0;
        for (const std::string& value : values) {
            if (value == "v:" + key) {
                ++set;
            } else {
                EXPECT_EQ(value, "") << "a key not in the file takes its empty default";
            }
        }
        EXPECT_EQ(set, 1) << "the key lands in one setting";
    }
    std::string error;
    EXPECT_TRUE(AppConfig::parse("{}", "app.json", error)) << error;
}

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
        EXPECT_EQ(error.rfind("/etc/quibbix/app.json: ", 0), 0U) << error;
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace quibbix
