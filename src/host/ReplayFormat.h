#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quibbix {

// A recorded session: what it started from and every command with the frame
// it reached the game at. The run is a function of these alone, so playing the
// commands back on the same seed, frame rate and preferences ends in the same
// state. One JSON object a line: the header, then one line a command.
struct ReplayStep {
    std::uint64_t frame = 0;
    std::string command;
    // A window's frame instead of a command: its measured length.
    std::optional<double> seconds;
};

struct Replay {
    std::uint64_t seed = 0;
    double fps = 60.0;
    std::string version;
    // The start scene as --scene gave it.
    std::string scene = "SplashScene";
    // "window" for a player's window: its frames are steps of their own,
    // each as long as it was; "headless" runs on the fixed clock.
    std::string madeBy = "headless";
    // The preferences as the session found them (an object of ints and strings).
    nlohmann::json preferences = nlohmann::json::object();
    std::vector<ReplayStep> steps;
    // Where the file ends in a cut line (a recording killed mid-write), a
    // line that says so; the steps stop before it.
    std::string cut;
};

// The longest window frame a replay takes (the window clamps its own to 0.1 s).
inline constexpr double kLongestReplayFrame = 1.0;

// The lines of a replay file, line feed aside. A command that is not UTF-8
// has none: the session refuses it whole, so it changed nothing.
std::string replayHeaderLine(const Replay& header);
std::optional<std::string> replayCommandLine(std::uint64_t frame, const std::string& command);
std::string replayFrameLine(std::uint64_t frame, double seconds);

}  // namespace quibbix
