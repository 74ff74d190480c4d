// The desktop leaderboard file: the best score per player, names kept
// bounded and escaped, and files that are not leaderboards moved aside.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "services/LocalLeaderboard.h"
#include "support/FileLock.h"
#include "support/TempDir.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;
using Entry = LocalLeaderboard::Entry;
using Report = LocalLeaderboard::Report;
using test::FileLock;
using test::TempDir;

// Collects error lines so that tests can count them. The sink points at this object, which is why
// copying is deleted.
struct QuietLog {
    QuietLog() {
        log.setEchoToStderr(false);
        log.setSink([this](Log::Level level, std::string_view text) {
            if (level == Log::Level::Error) {
                errors.emplace_back(text);
            }
        });
    }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
    Log log;
    std::vector<std::string> errors;
};

// Opened in binary so that no line ends are translated and contents compare byte for byte. A
// missing file reads as an empty string.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LocalLeaderboard, KeepsTheBestScoreOfEachPlayerBestFirstAcrossRuns) {
    TempDir dir;
    // The data folder does not exist yet, so the first save has to create it.
    const fs::path file = dir.path() / "data" / "leaderboard.json";
    // The inner block ends the first board, so the second one can know the scores only from the
    // file.
    QuietLog quiet;
    {
        LocalLeaderboard board(file, quiet.log);
        for (const auto& [name, score] : std::vector<std::pair<std::string, int>>{
                 {"Ann", 5}, {"Bob", 9}, {"Ann", 3}, {"Cy", 9}, {"Ann", 12}, {"Bob", 1}}) {
            // Ann's 3 and Bob's 1 are below their best and still count as Saved: the result says
            // the report was dealt with, not that the ranking changed.
            EXPECT_EQ(board.record(name, score), Report::Saved) << name << " " << score;
        }
        EXPECT_EQ(board.ranking(), (std::vector<Entry>{{"Ann", 12}, {"Bob", 9}, {"Cy", 9}}));
        // Places count from 1, which leaves 0 for a name that is not on the board. Cy shares Bob's
        // score but has the next place.
        EXPECT_EQ(board.placeOf("Cy"), 3U);
        EXPECT_EQ(board.placeOf("Dee"), 0U);
    }
    LocalLeaderboard again(file, quiet.log);
    EXPECT_EQ(again.ranking(), (std::vector<Entry>{{"Ann", 12}, {"Bob", 9}, {"Cy", 9}}));
    EXPECT_TRUE(quiet.errors.empty());
    // Only the leaderboard and its lock file may remain, so the temporary files used for writing
    // must be gone.
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "leaderboard.json" || name == "leaderboard.json.lock") << "left behind: " << name;
    }
}

TEST(LocalLeaderboard, TwoGamesOnOneFolderKeepEachOthersScores) {
    TempDir dir;
    const fs::path file = dir.path() / "leaderboard.json";
    QuietLog quiet;
    LocalLeaderboard first(file, quiet.log);
    // Both boards open before anything is written, so neither starts with the other's scores. Each
    // record has to take in what is on disk before it writes, or Bob's save would wipe out Ann's
    // 4.
    LocalLeaderboard second(file, quiet.log);
    ASSERT_EQ(first.record("Ann", 4), Report::Saved);
    ASSERT_EQ(second.record("Bob", 7), Report::Saved);
    ASSERT_EQ(first.record("Ann", 6), Report::Saved);
    // Bob appears in the first board although only the second was told of him: the last record
    // picked him up from the file.
    EXPECT_EQ(first.ranking(), (std::vector<Entry>{{"Bob", 7}, {"Ann", 6}}));
    EXPECT_EQ(LocalLeaderboard(file, quiet.log).ranking(), first.ranking());
}

TEST(LocalLeaderboard, GamesEndingTogetherOnOneFolderLoseNoReport) {
    TempDir dir;
    const fs::path file = dir.path() / "leaderboard.json";
    constexpr int kGames = 3;
    constexpr int kReports = 40;
    std::vector<std::thread> games;
    // Each thread writes only its own element, and the vector is read after the joins, so no lock
    // is needed. With bool elements, neighbours would share a byte and the writes would collide.
    std::vector<int> unsaved(kGames, 0);
    for (int game = 0; game < kGames; ++game) {
        games.emplace_back([&file, &unsaved, game] {
            QuietLog quiet;
            LocalLeaderboard board(file, quiet.log);
            for (int report = 0; report < kReports; ++report) {
                // Every name is different, so one overwritten save shows up as fewer than the 120
                // players expected at the end.
                const std::string name = "G" + std::to_string(game) + "-" + std::to_string(report);
                unsaved[static_cast<std::size_t>(game)] += board.record(name, report) != Report::Saved;
            }
        });
    }
    for (std::thread& game : games) {
        game.join();
    }
    EXPECT_EQ(unsaved, std::vector<int>(kGames, 0)) << "each waits for the others' writes";
    QuietLog quiet;
    EXPECT_EQ(LocalLeaderboard(file, quiet.log).ranking().size(), static_cast<std::size_t>(kGames * kReports));
}

TEST(LocalLeaderboard, AReportThatFindsTheLockHeldIsKeptAndTriedAgainLater) {
    TempDir dir;
    const fs::path file = dir.write("leaderboard.json", LocalLeaderboard::serialise({{"Bob", 9}}));
    QuietLog quiet;
    // The last argument is how long a record waits for the lock; short here, as the lock is held
    // throughout and each try runs the full time.
    LocalLeaderboard board(file, quiet.log, std::chrono::milliseconds(50));
    FileLock other(file);
    ASSERT_TRUE(other.held());
    EXPECT_EQ(board.record("Ann", 4, 10.0), Report::Kept);
    EXPECT_EQ(board.record("Cy", 2, 10.5), Report::Kept);
    EXPECT_EQ(board.kept(), 2U);
    EXPECT_EQ(board.ranking(), (std::vector<Entry>{{"Bob", 9}, {"Ann", 4}, {"Cy", 2}})) << "shown meanwhile";
    // The ranking above already shows the kept scores, but the file must stay untouched while
    // another holder has the lock.
    EXPECT_EQ(readBytes(file), LocalLeaderboard::serialise({{"Bob", 9}}));
    ASSERT_EQ(quiet.errors.size(), 1U) << "one line for the streak";
    EXPECT_NE(quiet.errors[0].find("kept and tried again"), std::string::npos) << quiet.errors[0];
    // Tried at 10.5, failed again: the wait doubles.
    EXPECT_DOUBLE_EQ(board.idleSeconds(11.0), 1.5);
    EXPECT_FALSE(board.retryKept(12.0)) << "not due";
    EXPECT_FALSE(board.retryKept(12.5)) << "due, the lock still held";
    // The failure at 12.5 doubles the wait from 2 seconds to 4, so the next try is due at 16.5.
    EXPECT_DOUBLE_EQ(board.idleSeconds(12.5), 4.0);
    other.release();
    // The lock is free by now, but the time has not come, so no try is made.
    EXPECT_FALSE(board.retryKept(16.0));
    EXPECT_TRUE(board.retryKept(16.5));
    EXPECT_EQ(board.kept(), 0U);
    // Infinity means that nothing is waiting, so there is no time at which to wake up for a retry.
    EXPECT_EQ(board.idleSeconds(16.5), std::numeric_limits<double>::infinity());
    EXPECT_EQ(LocalLeaderboard(file, quiet.log).ranking(), (std::vector<Entry>{{"Bob", 9}, {"Ann", 4}, {"Cy", 2}}));
    // Still the one line from the first failure: neither the failed retries nor the final success
    // added another.
    EXPECT_EQ(quiet.errors.size(), 1U);
}

TEST(LocalLeaderboard, ALockHeldForAMomentIsWaitedFor) {
    TempDir dir;
    const fs::path file = dir.path() / "leaderboard.json";
    QuietLog quiet;
    LocalLeaderboard board(file, quiet.log);
    auto other = std::make_unique<FileLock>(file);
    // The thread uses the lock through a reference, so it has to be joined before the lock goes
    // away.
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other->release();
    });
    // An EXPECT, because an ASSERT would leave the function before the join, and destroying a
    // thread that is still joinable ends the program.
    EXPECT_EQ(board.record("Ann", 4), Report::Saved);
    release.join();
    EXPECT_TRUE(quiet.errors.empty());
}

TEST(LocalLeaderboard, KeptReportsGetOneMoreTryAtTheEnd) {
    TempDir dir;
    const fs::path file = dir.path() / "leaderboard.json";
    QuietLog quiet;
    {
        auto other = std::make_unique<FileLock>(file);
        LocalLeaderboard board(file, quiet.log, std::chrono::milliseconds(20));
        EXPECT_EQ(board.record("Ann", 4), Report::Kept);
        // Let go by hand while the board still lives. Left to the end of the block, the board
        // would be destroyed first, and its last try would find the lock held.
        other.reset();
    }
    EXPECT_EQ(LocalLeaderboard(file, quiet.log).ranking(), (std::vector<Entry>{{"Ann", 4}}));
    {
        FileLock other(file);
    ASSERT_TRUE(other.held());
        LocalLeaderboard board(file, quiet.log, std::chrono::milliseconds(20));
        EXPECT_EQ(board.record("Bob", 5), Report::Kept);
        // Drops the line logged by record, so that the one counted next comes from flush.
        quiet.errors.clear();
        EXPECT_FALSE(board.flush());
        ASSERT_EQ(quiet.errors.size(), 1U);
        EXPECT_NE(quiet.errors[0].find("never saved"), std::string::npos) << quiet.errors[0];
        // The board is destroyed before this lock, so releasing it here lets the destructor's own
        // try find it free.
        other.release();
    }
}

TEST(LocalLeaderboard, TheStartRemovesWritesCutShortAndOnlyThose) {
    TempDir dir;
    const fs::path file = dir.write("leaderboard.json", LocalLeaderboard::serialise({{"Ann", 4}}));
    dir.write("leaderboard.json.tmp-a1B2c3", "{\"players\": [");
    dir.write("leaderboard.json.tmp-zzzzzz", "");
    // Near misses that must survive: a suffix of five characters where the removed files have six,
    // the temporary file of another name, and a file moved aside earlier.
    const std::vector<std::string> others = {"leaderboard.json.tmp-short", "prefs.json.tmp-a1B2c3",
                                             "leaderboard.json.corrupt-1"};
    for (const std::string& name : others) {
        dir.write(name, "not ours");
    }
    QuietLog quiet;
    LocalLeaderboard board(file, quiet.log);
    EXPECT_EQ(board.ranking(), (std::vector<Entry>{{"Ann", 4}}));
    EXPECT_FALSE(fs::exists(dir.path() / "leaderboard.json.tmp-a1B2c3"));
    EXPECT_FALSE(fs::exists(dir.path() / "leaderboard.json.tmp-zzzzzz"));
    for (const std::string& name : others) {
        EXPECT_EQ(readBytes(dir.path() / name), "not ours") << name;
    }
    EXPECT_TRUE(quiet.errors.empty());
}

TEST(LocalLeaderboard, NamesAreEscapedAndBounded) {
    const std::string longName(100, 'x');
    struct Case {
        std::string given;
        std::string kept;
    };
    // The length cases fit a limit of 24 characters, counted after escaping and with the ellipsis
    // as one. Twenty y and two tabs come to 20 + 4 = 24 and stay. Twenty-one come to 25 and are
    // cut to 21 + 2 + 1. Twenty-two and two line feeds are cut to 23, since an escape is kept
    // whole or left out and 22 + 2 would leave no room for the ellipsis.
    const std::vector<Case> cases = {
        {"  Ann  ", "Ann"},
        {"two\nlines", "two\\nlines"},
        {"\x1b[31mred", "\\u001B[31mred"},
        {"bad\xff byte", "bad\\xFF byte"},
        {"\xe2\x80\xae"
         "evil",
         "\\u202Eevil"},                                 // right-to-left override
        {"quote\" and \\ stay", "quote\" and \\ stay"},  // JSON escapes them in the file
        {"Zoë 🎲", "Zoë 🎲"},
        {longName, std::string(LocalLeaderboard::kLongestName - 1, 'x') + "…"},
        {std::string(22, 'y') + "\n\n", std::string(22, 'y') + "…"},
        {std::string(20, 'y') + "\t\t", std::string(20, 'y') + "\\t\\t"},
        {std::string(21, 'y') + "\t\t", std::string(21, 'y') + "\\t…"},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        const std::string kept = LocalLeaderboard::cleanName(c.given);
        EXPECT_EQ(kept, c.kept) << c.given;
        // Cleaning twice must change nothing, which is why a backslash is left alone: escaping it
        // would make "two\nlines" grow each time its kept form was recorded again.
        EXPECT_EQ(LocalLeaderboard::cleanName(kept), kept) << "a kept name stays as it is: " << kept;
    }
}

TEST(LocalLeaderboard, HostileNamesGoIntoTheFileEscapedAndComeBackTheSame) {
    TempDir dir;
    const fs::path file = dir.path() / "leaderboard.json";
    QuietLog quiet;
    LocalLeaderboard board(file, quiet.log);
    // The first name tries to close the JSON string and add a player, the fourth has a UTF-8 lead
    // byte with no continuation byte after it, and the last starts with a right-to-left override.
    const std::vector<std::string> names = {"a\"}]}, {\"name\": \"x", "line\nfeed", std::string(5000, 'z'),
                                            "\xc3\x28 broken",
                                            "\xe2\x80\xae"
                                            "flipped"};
    std::int64_t score = 1;
    for (const std::string& name : names) {
        ASSERT_EQ(board.record(name, score++), Report::Saved) << name;
    }
    // Its 99 would lead the board, so the comparison of sizes below also shows that it left no
    // entry.
    EXPECT_EQ(board.record("  ", 99), Report::Refused) << "a blank name is nobody";
    const std::string text = readBytes(file);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    // The name of 5000 letters alone would break this limit if it were stored whole.
    EXPECT_LT(text.size(), 1000U) << "names are bounded in the file too";
    std::string problem;
    const auto read = LocalLeaderboard::parse(text, problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(*read, board.ranking());
    EXPECT_EQ(read->size(), names.size());
    // Scores rise from 1 in the order of the list, so this name has 2 and comes fourth of five.
    // The lookup takes the raw name and must clean it as record does.
    EXPECT_EQ(LocalLeaderboard(file, quiet.log).placeOf("line\nfeed"), 4U);
}

TEST(LocalLeaderboard, AFileThatIsNotALeaderboardIsMovedAsideWithOneLine) {
    // Most of these are valid JSON and fail on content. The large score is the highest unsigned
    // 64-bit number, which a signed one cannot hold. The line feed in "a\nb" is real once decoded,
    // and a saved name would have it escaped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not json", "{\"players\": [{\"name\": \"Ann\""},
        {"an array", "[]"},
        {"another key", "{\"players\": [], \"cheat\": 1}"},
        {"a fractional score", "{\"players\": [{\"name\": \"Ann\", \"score\": 1.5}]}"},
        {"a score beyond 64 bits", "{\"players\": [{\"name\": \"Ann\", \"score\": 18446744073709551615}]}"},
        {"a name it would not write", "{\"players\": [{\"name\": \"a\\nb\", \"score\": 1}]}"},
        {"a name twice", "{\"players\": [{\"name\": \"Ann\", \"score\": 1}, {\"name\": \"Ann\", \"score\": 2}]}"},
        {"bytes that are not UTF-8", "{\"players\": [{\"name\": \"\xff\", \"score\": 1}]}"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        const fs::path file = dir.write("leaderboard.json", text);
        // Takes the first number, so the board has to find the next free one instead of
        // overwriting this file.
        dir.write("leaderboard.json.corrupt-1", "an earlier one");
        QuietLog quiet;
        LocalLeaderboard board(file, quiet.log);
        EXPECT_TRUE(board.ranking().empty());
        ASSERT_EQ(quiet.errors.size(), 1U);
        EXPECT_NE(quiet.errors[0].find("moved it aside"), std::string::npos) << quiet.errors[0];
        EXPECT_EQ(readBytes(dir.path() / "leaderboard.json.corrupt-2"), text) << "kept whole, beside the earlier one";
        EXPECT_EQ(readBytes(dir.path() / "leaderboard.json.corrupt-1"), "an earlier one");
        EXPECT_FALSE(fs::exists(file));
        ASSERT_EQ(board.record("Ann", 3), Report::Saved);
        EXPECT_EQ(LocalLeaderboard(file, quiet.log).ranking(), (std::vector<Entry>{{"Ann", 3}}));
        // Saving afterwards and opening the new file add no errors: the bad file is reported once
        // and is then out of the way.
        EXPECT_EQ(quiet.errors.size(), 1U);
    }
}

TEST(LocalLeaderboard, AFailedSaveSaysSoOnceAndLosesNothingOnDisk) {
    TempDir dir;
    QuietLog quiet;
    // A file where the folder should be: nothing can be written below it.
    dir.write("data", "a file");
    // The log is declared before the boards, so it is still there when this one is destroyed with
    // a report unsaved.
    LocalLeaderboard blocked(dir.path() / "data" / "leaderboard.json", quiet.log);
    EXPECT_EQ(blocked.record("Ann", 3), Report::Kept);
    ASSERT_EQ(quiet.errors.size(), 1U);
    EXPECT_NE(quiet.errors[0].find("could not save the leaderboard"), std::string::npos) << quiet.errors[0];
    EXPECT_EQ(readBytes(dir.path() / "data"), "a file");

    const fs::path file = dir.path() / "leaderboard.json";
    LocalLeaderboard board(file, quiet.log);
    ASSERT_EQ(board.record("Ann", 3), Report::Saved);
    const std::string before = readBytes(file);
    EXPECT_EQ(board.record("Ann", 2), Report::Saved) << "a lower score is taken and changes nothing";
    // Compares contents, so writing the same bytes again would pass too; what counts is that 3 is
    // not replaced by 2.
    EXPECT_EQ(readBytes(file), before);
}

TEST(LocalLeaderboard, InMemoryWithoutAFile) {
    QuietLog quiet;
    // An empty path means no file at all: reports still return Saved, and the best score is kept
    // for as long as the board lives.
    LocalLeaderboard board({}, quiet.log);
    EXPECT_EQ(board.record("Ann", 3), Report::Saved);
    EXPECT_EQ(board.record("Ann", 8), Report::Saved);
    EXPECT_EQ(board.ranking(), (std::vector<Entry>{{"Ann", 8}}));
}

}  // namespace
}  // namespace quibbix
