#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/ReplayFormat.h"

namespace quibbix {

// What a player's hands and the platform's answers can do to a session
// (steps, waits, taps, presses, keys, focus, service answers): the only
// commands a game sent to the leaderboard server may hold.
bool isPlayerInput(std::string_view command);
// A command that only reads (get, state, events, draw): a replay without it
// plays the same.
bool isRead(std::string_view command);
// An answer to the game's HTTP request, which may come in the middle of a wait.
bool isHttpAnswer(std::string_view command);

// The longest line a replay holds, line feed aside: far above any command a
// session takes, and what bounds the reader's memory for one line.
inline constexpr std::size_t kLongestReplayLine = 4U << 20U;

// The whole file, or a one-line reason naming the line at fault.
std::optional<Replay> readReplay(const std::filesystem::path& file, std::string& error);
// The same from text already read (a replay sent to the leaderboard server);
// `name` starts the reason, as the file's path does.
std::optional<Replay> parseReplay(std::istream& in, const std::string& name, std::string& error);

// The lines on stderr before a replay plays: its cut, another version.
std::vector<std::string> replayWarnings(const Replay& replay);

// Why a replay stops: step `index` was recorded at another frame than `frame`.
std::string replayLeftItsRecording(const std::vector<ReplayStep>& steps, std::size_t index, std::uint64_t frame);

// Why `--record file` must not write there: it is one of `kept` (a file and
// what it is, "the preference file"), the same file or a link to it. Nothing
// when it may.
std::optional<std::string> recordTargetRefused(const std::filesystem::path& file,
                                               const std::vector<std::pair<std::filesystem::path, std::string>>& kept);

// Writes a replay as the session goes, a line at a time, each written through
// at once, so a session that crashes still leaves its replay behind. Every
// write is checked: at the first that fails, the line it cut is taken off
// again, one line on stderr says so, and the recording stops.
class ReplayRecorder {
public:
    ReplayRecorder() = default;
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // Refuses anything but a regular file or a new name (a FIFO, a device, a
    // folder), without waiting on it, and a header it cannot write.
    bool open(const std::filesystem::path& file, const Replay& header, std::string& error);
    // Into memory instead, for text() (a ticket's game, sent whole at its end).
    void openInMemory(const Replay& header);
    // False once closed or a write has failed: nothing more is recorded.
    bool isOpen() const { return fd_ >= 0 || inMemory_; }
    // False when this line could not be written (the recording stopped).
    bool record(std::uint64_t frame, const std::string& command);
    bool recordFrame(std::uint64_t frame, double seconds);
    // What was recorded in memory so far.
    const std::string& text() const { return memory_; }
    void close();
    // Why the recording stopped early; empty while it goes well.
    const std::string& failure() const { return failure_; }

private:
    bool writeLine(std::string line);

    int fd_ = -1;
    bool inMemory_ = false;
    std::string memory_;
    std::filesystem::path file_;
    std::uint64_t lines_ = 0;
    std::uint64_t bytes_ = 0;
    std::string failure_;
};

}  // namespace quibbix
