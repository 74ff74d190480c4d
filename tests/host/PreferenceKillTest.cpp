// Kills the game with SIGKILL at random moments while it writes its
// preferences in a storm, then checks what the next start finds.
//
// QUIBBIX_KILLS=800 runs the full count; the default run keeps it small.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "engine/Reflection.h"
#include "support/GameProcess.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;
using test::GameProcess;

constexpr int kDefaultKills = 25;
// Rounds queued per run: about 20 KB of commands, well within a pipe's
// buffer, so queuing them never blocks the test.
constexpr std::int64_t kRoundsPerRun = 250;
// Each round costs a synced write, so kills come early in a run; the rounds
// still queued keep the game writing at the moment of the kill.
constexpr std::int64_t kMaxRoundsBeforeKill = 12;

int killCount() {
    if (const char* text = std::getenv("QUIBBIX_KILLS"); text != nullptr && *text != '\0') {
        return std::max(1, std::atoi(text));
    }
    return kDefaultKills;
}

// Round i writes A = i and B = a string that names i, then runs a frame,
// whose end writes the file; its reply means round i is on disk. A file
// with A and B from different rounds would be a torn write.
std::string label(std::int64_t round) {
    return "round " + std::to_string(round) + " " + std::string(40, 'x');
}

std::string roundCommands(std::int64_t round) {
    return "pref A int " + std::to_string(round) + "\npref B string " + label(round) + "\nstep\n";
}

GameProcess::Options gameOptions(const fs::path& prefs) {
    return {{"--headless", "--control", "--seed", "1", "--scene", "none", "--prefs", prefs.string()}, {}, {}, {}, {}, {}, {}};
}

struct Leftovers {
    int temporary = 0;
    int corrupt = 0;
};

Leftovers leftoversIn(const fs::path& folder) {
    Leftovers found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        found.temporary += name.find(".tmp-") != std::string::npos ? 1 : 0;
        found.corrupt += name.find(".corrupt-") != std::string::npos ? 1 : 0;
    }
    return found;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PreferenceKill, EveryKillLeavesAWholeStateNoOlderThanTheLastAcknowledgedWrite) {
    test::TempDir dir;
    const fs::path prefs = dir.path() / "preferences.json";
    const int kills = killCount();
    // Fixed seed: the same kill schedule every run (where a kill lands in the
    // child's work still varies, which is the point).
    std::mt19937 random(20261223);
    std::int64_t acknowledged = 0;  // the last round known to be on disk
    std::int64_t sent = 0;          // the last round ever queued
    std::int64_t onDisk = 0;        // what the file held after the previous kill
    int killsWithTemporaryFile = 0;

    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill + 1));
        GameProcess game(gameOptions(prefs));

        // The start must have cleared every leftover of the previous kill, and
        // read back exactly the file's state.
        ASSERT_TRUE(game.send("pref A\n"));
        const auto first = game.readLine();
        ASSERT_TRUE(first.has_value()) << "the game did not start";
        const Json read = Json::parse(*first);
        EXPECT_EQ(read["value"], onDisk == 0 ? Json(nullptr) : Json(onDisk)) << *first;
        const Leftovers afterStart = leftoversIn(dir.path());
        EXPECT_EQ(afterStart.temporary, 0) << "a temporary file outlived the next start";
        EXPECT_EQ(afterStart.corrupt, 0) << "a kill broke the file";

        std::string storm;
        const std::int64_t firstRound = sent + 1;
        for (std::int64_t round = firstRound; round < firstRound + kRoundsPerRun; ++round) {
            storm += roundCommands(round);
        }
        sent += kRoundsPerRun;
        ASSERT_TRUE(game.send(storm));

        // Kill after a random number of acknowledged rounds, plus a random
        // sliver of a frame, so kills land at every stage of a write.
        const auto waitFor = std::uniform_int_distribution<std::int64_t>(0, kMaxRoundsBeforeKill)(random);
        for (std::int64_t round = 0; round < waitFor; ++round) {
            for (int reply = 0; reply < 3; ++reply) {
                ASSERT_TRUE(game.readLine().has_value()) << "the game ended by itself";
            }
            acknowledged = firstRound + round;
        }
        const auto spin = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 400)(random));
        for (const auto until = std::chrono::steady_clock::now() + spin; std::chrono::steady_clock::now() < until;) {
        }
        game.kill();
        EXPECT_EQ(game.wait(), -SIGKILL);

        killsWithTemporaryFile += leftoversIn(dir.path()).temporary > 0 ? 1 : 0;
        if (!fs::exists(prefs)) {
            ASSERT_EQ(acknowledged, 0) << "the file vanished after round " << acknowledged << " was written";
            continue;
        }
        const std::string text = readAll(prefs);
        const Json state = Json::parse(text, nullptr, false);
        ASSERT_TRUE(state.is_object()) << "a broken file: " << text;
        ASSERT_TRUE(state.contains("A") && state["A"].is_number_integer()) << text;
        const auto round = state["A"].get<std::int64_t>();
        EXPECT_EQ(state, Json({{"A", round}, {"B", label(round)}})) << "not one whole round";
        EXPECT_GE(round, acknowledged) << "older than the last acknowledged write";
        EXPECT_GE(round, onDisk) << "older than what an earlier run left";
        EXPECT_LE(round, sent);
        onDisk = round;
    }
    std::cout << "[ kills    ] " << kills << " SIGKILLs, last round on disk " << onDisk << " of " << sent
              << " queued; a temporary file was left behind by " << killsWithTemporaryFile << " kills\n";
}

}  // namespace
}  // namespace quibbix
