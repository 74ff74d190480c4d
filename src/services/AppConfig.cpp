/*
 * Turns the JSON settings text into an AppConfig, or into one error message that names the file.
 * Loading reads the file and passes its text to the parser, which first copies each known key into
 * its field and then checks the fields that hold web addresses. The first problem ends the parse,
 * and the partly filled settings are dropped with it.
 */
#include "services/AppConfig.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/JsonInput.h"

namespace quibbix {

bool isWebAddress(const std::string& address) {
    const auto colon = address.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string scheme = address.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    // A host must follow, and nothing that would end the argument or the line.
    const std::string rest = address.substr(colon + 1);
    // The size test comes first, so that rest[2] is there to be read.
    if (rest.size() < 3 || rest.compare(0, 2, "//") != 0 || rest[2] == '/') {
        return false;
    }
    // Goes by the string's length, so a NUL in the middle is found too. The blank is named
    // separately because iscntrl does not count it, and the characters are taken as unsigned
    // because a negative value would be undefined there.
    return std::none_of(address.begin(), address.end(),
                        [](unsigned char c) { return std::iscntrl(c) != 0 || c == ' '; });
}

std::optional<AppConfig> AppConfig::load(const std::filesystem::path& file, std::string& error) {
    const std::optional<std::string> text = readFileText(file);
    if (!text) {
        error = printableName(file.string(), 4096) + ": cannot read the settings file";
        return std::nullopt;
    }
    return parse(*text, file.string(), error);
}

// fileName serves the messages alone; nothing is read from it. On success error is left as it was.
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
    // The pointers lead into config, so a match writes straight to its field. A new setting needs
    // a row here, or its key is refused as unknown; one that holds a web address needs a row in
    // addresses as well.
    const std::vector<std::pair<const char*, std::string*>> keys{
        {"leaderboardId", &config.leaderboardId},         {"adsAppId", &config.adsAppId},
        {"bannerAdUnitId", &config.bannerAdUnitId},       {"interstitialAdUnitId", &config.interstitialAdUnitId},
        {"rewardedAdUnitId", &config.rewardedAdUnitId},   {"packageId", &config.packageId},
        {"storeListingUrl", &config.storeListingUrl},     {"feedbackEmail", &config.feedbackEmail},
        {"privacyPolicyUrl", &config.privacyPolicyUrl},   {"termsUrl", &config.termsUrl},
        {"otherAppStoreUrl", &config.otherAppStoreUrl},   {"probeUrl", &config.probeUrl},
        {"leaderboardServer", &config.leaderboardServer},
    };
    // Walks the document's keys rather than the table, which is how a misspelt one is noticed. A
    // setting the document leaves out keeps its empty string.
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
        // A null is refused here as well, not taken as an empty setting.
        if (!value.is_string()) {
            error = file + ": the setting " + quotedName(key) + " must be a string";
            return std::nullopt;
        }
        *target = value.get<std::string>();
    }
    // Each goes out as it is, to the browser or the HTTP service: a file:
    // address, or one a NUL would cut short, never leaves the game.
    const std::vector<std::pair<const char*, const std::string*>> addresses{
        {"storeListingUrl", &config.storeListingUrl}, {"privacyPolicyUrl", &config.privacyPolicyUrl},
        {"termsUrl", &config.termsUrl},               {"otherAppStoreUrl", &config.otherAppStoreUrl},
        {"probeUrl", &config.probeUrl},               {"leaderboardServer", &config.leaderboardServer},
    };
    // Runs once every field is filled, so of several bad addresses the first in this table is
    // reported, whatever their order in the document.
    for (const auto& [key, value] : addresses) {
        if (value->empty()) {
            continue;
        }
        // An address of exactly 8192 bytes still passes.
        if (value->size() > kMaxWebAddressBytes) {
            error = file + ": the setting " + quotedName(key) + " is longer than " +
                    std::to_string(kMaxWebAddressBytes) + " bytes: " + quotedName(*value);
            return std::nullopt;
        }
        if (!isWebAddress(*value)) {
            error = file + ": the setting " + quotedName(key) + " must be an http or https address, not " +
                    quotedName(*value);
            return std::nullopt;
        }
    }
    return config;
}

}  // namespace quibbix
