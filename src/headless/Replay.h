#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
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
};

// What a player's hands and the platform's answers can do to a session
// (steps, waits, taps, presses, keys, focus, service answers): the only
// commands a game sent to the leaderboard server may hold.
bool isPlayerInput(std::string_view command);
// A command that only reads (get, state, events, draw): a replay without it
// plays the same.
bool isRead(std::string_view command);
// An answer to the game's HTTP request, which may come in the middle of a wait.
bool isHttpAnswer(std::string_view command);

// The longest window frame a replay takes (the window clamps its own to 0.1 s).
inline constexpr double kLongestReplayFrame = 1.0;

// The whole file, or a one-line reason naming the line at fault.
std::optional<Replay> readReplay(const std::filesystem::path& file, std::string& error);
// The same from text already read (a replay sent to the leaderboard server);
// `name` starts the reason, as the file's path does.
std::optional<Replay> parseReplay(std::istream& in, const std::string& name, std::string& error);

// Why a replay stops: step `index` was recorded at another frame than `frame`.
std::string replayLeftItsRecording(const std::vector<ReplayStep>& steps, std::size_t index, std::uint64_t frame);

// Writes a replay as the session goes, a line at a time and flushed, so a
// session that crashes still leaves its replay behind.
class ReplayRecorder {
public:
    bool open(const std::filesystem::path& file, const Replay& header, std::string& error);
    // Into memory instead, for text() (a ticket's game, sent whole at its end).
    void openInMemory(const Replay& header);
    bool isOpen() const { return out_ != nullptr; }
    void record(std::uint64_t frame, const std::string& command);
    void recordFrame(std::uint64_t frame, double seconds);
    // What was recorded in memory so far.
    std::string text() const { return memory_.str(); }
    void close() { out_ = nullptr; }

private:
    void writeHeader(const Replay& header);

    std::ofstream file_;
    std::ostringstream memory_;
    std::ostream* out_ = nullptr;
};

}  // namespace quibbix
