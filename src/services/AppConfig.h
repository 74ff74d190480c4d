#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quibbix {

// Identifiers and addresses of outside services (config/app.json).
struct AppConfig {
    std::string leaderboardId;
    std::string adsAppId;
    std::string bannerAdUnitId;
    std::string interstitialAdUnitId;
    std::string rewardedAdUnitId;
    std::string packageId;
    std::string storeListingUrl;
    std::string feedbackEmail;
    std::string privacyPolicyUrl;
    std::string termsUrl;
    std::string otherAppStoreUrl;
    std::string probeUrl;
    // A leaderboard server (its address, below which /v1 hangs); empty: the
    // boards are this machine's only.
    std::string leaderboardServer;

    // Every key is optional; an unknown key or a non-string value is an error,
    // since a misspelt setting would otherwise be ignored in silence, and so
    // is an address (the four pages', the probe's) that isWebAddress() refuses
    // or one over kMaxWebAddressBytes. An empty address stays: it fails where
    // it is used.
    static std::optional<AppConfig> load(const std::filesystem::path& file, std::string& error);
    static std::optional<AppConfig> parse(const std::string& text, const std::string& fileName, std::string& error);
};

// Far beyond any real page's address, well within one argument of a program.
inline constexpr std::size_t kMaxWebAddressBytes = 8192;
// An http or https address (any case) with a host, and no control byte (a
// NUL included) or blank anywhere.
bool isWebAddress(const std::string& address);

}  // namespace quibbix
