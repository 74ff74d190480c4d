#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Log.h"

namespace quibbix {

// The desktop games service's one leaderboard: the best score of each player,
// in one JSON file in the user's data folder,
//   {"players": [{"name": "Ann", "score": 42}, ...]}   best first.
// Every change reads the file again under a lock beside it, merges and
// replaces it atomically, so two games on one folder keep each other's
// scores. A file that is not a leaderboard is moved aside to
// "<file>.corrupt-N" with one error line, and the board starts empty.
class LocalLeaderboard {
public:
    struct Entry {
        std::string name;
        std::int64_t score = 0;
        bool operator==(const Entry&) const = default;
    };

    // Names are kept in at most this many characters (after escaping).
    static constexpr std::size_t kLongestName = 24;
    // The board keeps the best this many players; a file with more is not ours.
    static constexpr std::size_t kMostPlayers = 10000;
    // Far beyond kMostPlayers entries; a larger file is not read.
    static constexpr std::size_t kLargestFile = 4U << 20U;

    // An empty path keeps the board in memory only (tests, a game without a
    // preference file). Reads the file at once, moving a bad one aside.
    LocalLeaderboard(std::filesystem::path file, Log& log);

    // Keeps `score` for the player unless a better one is kept already. False
    // when the name is blank or the board could not be saved (logged).
    bool record(std::string_view player, std::int64_t score);
    // Best first; equal scores by name.
    const std::vector<Entry>& ranking() const { return entries_; }
    // 1-based place of the player, or 0 when not on the board.
    std::size_t placeOf(std::string_view player) const;

    const std::filesystem::path& path() const { return file_; }

    // What a name is kept and shown as: blanks around it dropped, control,
    // direction and separator characters and stray bytes escaped (\n, \u202E,
    // \xFF), cut to kLongestName characters with a trailing "…".
    static std::string cleanName(std::string_view name);
    // A file's entries, all or nothing: a name that is not clean, a repeated
    // name, a score that is not a whole number, or too many players rejects it.
    static std::optional<std::vector<Entry>> parse(const std::string& text, std::string& problem);
    static std::string serialise(const std::vector<Entry>& entries);

private:
    // The file's entries now, or nothing when it cannot be read (logged). A
    // bad file is moved aside and counts as empty.
    std::optional<std::vector<Entry>> readFile();

    std::filesystem::path file_;
    Log& log_;
    std::vector<Entry> entries_;
};

}  // namespace quibbix
