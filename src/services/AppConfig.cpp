#include "services/AppConfig.h"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/JsonInput.h"

namespace quibbix {

std::optional<AppConfig> AppConfig::load(const std::filesystem::path& file, std::string& error) {
    const std::optional<std::string> text = readFileText(file);
    if (!text) {
        error = printableName(file.string(), 4096) + ": cannot read the settings file";
        return std::nullopt;
    }
    return parse(*text, file.string(), error);
}

std::optional<AppConfig> AppConfig::parse(const std::string& text, const std::string& fileName, std::string& error) {
    const std::string file = printableName(fileName, 4096);
    std::string problem;
    const auto parsed = parseJson(text, problem);
    if (!parsed) {
        error = file + ": the settings must be one JSON object (" + problem + ")";
        return std::nullopt;
    }
    const nlohmann::json& document = *parsed;
    if (!document.is_object()) {
        error = file + ": the settings must be one JSON object, not " + document.type_name();
        return std::nullopt;
    }
    AppConfig config;
    const std::vector<std::pair<const char*, std::string*>> keys{
        {"leaderboardId", &config.leaderboardId},         {"adsAppId", &config.adsAppId},
        {"bannerAdUnitId", &config.bannerAdUnitId},       {"interstitialAdUnitId", &config.interstitialAdUnitId},
        {"rewardedAdUnitId", &config.rewardedAdUnitId},   {"packageId", &config.packageId},
        {"storeListingUrl", &config.storeListingUrl},     {"feedbackEmail", &config.feedbackEmail},
        {"privacyPolicyUrl", &config.privacyPolicyUrl},   {"termsUrl", &config.termsUrl},
        {"otherAppStoreUrl", &config.otherAppStoreUrl},   {"probeUrl", &config.probeUrl},
        {"leaderboardServer", &config.leaderboardServer},
    };
    for (const auto& [key, value] : document.items()) {
        std::string* target = nullptr;
        for (const auto& [name, field] : keys) {
            if (key == name) {
                target = field;
            }
        }
        if (target == nullptr) {
            error = file + ": unknown setting " + quotedName(key);
            return std::nullopt;
        }
        if (!value.is_string()) {
            error = file + ": the setting " + quotedName(key) + " must be a string";
            return std::nullopt;
        }
        *target = value.get<std::string>();
    }
    return config;
}

}  // namespace quibbix
