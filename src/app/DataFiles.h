#pragma once

#include <filesystem>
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
};

}  // namespace quibbix
