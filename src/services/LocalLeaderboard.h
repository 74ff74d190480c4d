#pragma once

#include <chrono>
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
// "<file>.corrupt-N" with one error line, and the board starts empty. A
// report that cannot be written yet (the lock held past the wait, a full
// disk) is kept and tried again, as a preference write is.
class LocalLeaderboard {
public:
    enum class Report {
        // On the board, and in the file when there is one.
        Saved,
        // On the board in memory; the file is written at a later try.
        Kept,
        // A blank name: nobody to keep it for.
        Refused,
    };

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
    // How long a report waits for another game's write to end.
    static constexpr std::chrono::milliseconds kLockWait{1500};
    // After a failed write the next try waits 1 s, then 2, 4, ... up to 30 s
    // of frame time.
    static constexpr double kFirstRetry = 1.0;
    static constexpr double kLongestRetry = 30.0;

    // An empty path keeps the board in memory only (tests, a game without a
    // preference file). Reads the file at once under its lock, moving a bad
    // one aside and removing the temporary files of writes cut short.
    LocalLeaderboard(std::filesystem::path file, Log& log, std::chrono::milliseconds lockWait = kLockWait);
    // Reports still kept get one more try.
    ~LocalLeaderboard();

    LocalLeaderboard(const LocalLeaderboard&) = delete;
    LocalLeaderboard& operator=(const LocalLeaderboard&) = delete;

    // Keeps `score` for the player unless a better one is kept already, at
    // frame time `now` (which the retries count from). A failure is logged
    // once per streak of failed tries.
    Report record(std::string_view player, std::int64_t score, double now = 0.0);
    // Writes the kept reports when their next try is due; true when this
    // call wrote them.
    bool retryKept(double now);
    // At the end: one more try whatever the wait. False when reports are
    // left unwritten (logged).
    bool flush();
    // Reports on the board but not in the file yet.
    std::size_t kept() const { return kept_.size(); }
    // Frame time until the next try is due; infinity when nothing is kept.
    double idleSeconds(double now) const;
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
    // The file's entries now, or nothing and the reason when it cannot be
    // read. A bad file is moved aside (logged) and counts as empty; without
    // the lock it is left for a later read.
    std::optional<std::vector<Entry>> readFile(bool locked, std::string& problem);
    // Merges the kept reports into the file; the reason on failure.
    std::optional<std::string> write();
    bool save(double now);

    std::filesystem::path file_;
    Log& log_;
    std::chrono::milliseconds lockWait_;
    std::vector<Entry> entries_;
    // Cleaned names with their scores, in the order reported.
    std::vector<Entry> kept_;
    int failures_ = 0;
    double backOff_ = 0.0;
    double retryAt_ = 0.0;
};

}  // namespace quibbix
