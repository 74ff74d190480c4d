// Each folder includes only from itself and the folders below it. The linker
// catches calls against the direction; this catches what it cannot see: a
// type, an inline function or a constant taken from above.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::set<std::string>> kMayInclude{
    {"engine", {"engine"}},
    {"services", {"services", "engine"}},
    {"game", {"game", "services", "engine"}},
    {"host", {"host", "game", "services", "engine"}},
    {"headless", {"headless", "host", "game", "services", "engine"}},
    {"desktop", {"desktop", "headless", "host", "game", "services", "engine"}},
    {"web", {"web", "headless", "host", "game", "services", "engine"}},
    // The leaderboard server replays games with the headless core, and has no window.
    {"server", {"server", "headless", "host", "game", "services", "engine"}},
};

TEST(FolderDirection, EveryIncludeOfTheProjectComesFromItsOwnFolderOrBelow) {
    const fs::path src = fs::path(QUIBBIX_SOURCE_DIR) / "src";
    const std::regex include(R"(^\s*#\s*include\s*"([^/"]+)/)");
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const auto relative = fs::relative(entry.path(), src);
        const std::string folder = relative.begin()->string();
        if (relative == "main.cpp") {
            continue;  // it picks a front end, so it may include any
        }
        const auto allowed = kMayInclude.find(folder);
        ASSERT_NE(allowed, kMayInclude.end()) << "src/" << folder << " has no place in the direction";
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (std::regex_search(line, match, include)) {
                EXPECT_TRUE(allowed->second.contains(match[1].str()))
                    << "src/" << relative.string() << ":" << number << " includes from " << match[1] << "/";
            }
        }
    }
    EXPECT_GT(files, 100U);
}

}  // namespace
