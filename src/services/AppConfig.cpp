#include "services/AppConfig.h"

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quibbix {

std::optional<AppConfig> AppConfig::load(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot read the settings file";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), file.string(), error);
}

std::optional<AppConfig> AppConfig::parse(const std::string& text, const std::string& fileName, std::string& error) {
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        error = fileName + ": the settings must be one JSON object";
        return std::nullopt;
    }
    AppConfig config;
    const std::vector<std::pair<const char*, std::string*>> keys{
        {"leaderboardId", &config.leaderboardId},       {"adsAppId", &config.adsAppId},
        {"bannerAdUnitId", &config.bannerAdUnitId},     {"interstitialAdUnitId", &config.interstitialAdUnitId},
        {"rewardedAdUnitId", &config.rewardedAdUnitId}, {"packageId", &config.packageId},
        {"storeListingUrl", &config.storeListingUrl},   {"feedbackEmail", &config.feedbackEmail},
        {"privacyPolicyUrl", &config.privacyPolicyUrl}, {"termsUrl", &config.termsUrl},
        {"otherAppStoreUrl", &config.otherAppStoreUrl}, {"probeUrl", &config.probeUrl},
    };
    for (const auto& [key, value] : document.items()) {
        std::string* target = nullptr;
        for (const auto& [name, field] : keys) {
            if (key == name) {
                target = field;
            }
        }
        if (target == nullptr) {
            error = fileName + ": unknown setting \"" + key + "\"";
            return std::nullopt;
        }
        if (!value.is_string()) {
            error = fileName + ": the setting \"" + key + "\" must be a string";
            return std::nullopt;
        }
        *target = value.get<std::string>();
    }
    return config;
}

}  // namespace quibbix
