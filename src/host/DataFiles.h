#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quibbix {

// Where the game's scenes and settings are, wherever it is started from:
// installed (BIN/../share/quibbix), beside the executable, or in the source
// tree it was built from.
struct DataFiles {
    std::filesystem::path scenesFolder;
    std::filesystem::path configFile;

    // `executable` is the program's own path (empty: look it up).
    static DataFiles find(const std::filesystem::path& executable = {});
    // The folders tried, in order, for a clear error when none holds the data.
    static std::vector<std::filesystem::path> candidates(const std::filesystem::path& executable);

    // Where the window's front end, quibbix-desktop.so, may be, in order:
    // installed (BIN/../lib/quibbix/), then beside the executable (the build
    // tree). `executable` is the program's own path (empty: look it up).
    static std::vector<std::filesystem::path> desktopModules(const std::filesystem::path& executable = {});

    // The preference file when none is given: $XDG_DATA_HOME/quibbix/
    // preferences.json, else ~/.local/share/quibbix/preferences.json, where ~
    // is $HOME or else the account's home in the password database. Only
    // absolute folders count, so the file never lands under the working
    // folder; nothing, with the reason, when none is known.
    static std::optional<std::filesystem::path> preferencesFile(std::string& problem);
    // The same rule on given variables (null: unset); `accountHome` is only
    // asked when neither variable will do.
    static std::optional<std::filesystem::path> preferencesFile(
        const char* xdgDataHome, const char* home, const std::function<std::optional<std::string>()>& accountHome,
        std::string& problem);
    // The window's local leaderboard, beside the preference file.
    static std::filesystem::path leaderboardFile(const std::filesystem::path& preferencesFile);
};

}  // namespace quibbix
