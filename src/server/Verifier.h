#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "server/Ticket.h"

namespace quibbix::server {

// What the server's own replay of a submitted game found: the score it gives,
// or why the game is refused (a status and one line).
struct Verdict {
    int status = 0;  // 0: accepted
    std::string reason;
    std::int32_t score = 0;
    // Game time from the session's start to the game's end.
    double seconds = 0.0;
    std::int32_t answers = 0;
    std::optional<std::int32_t> medianAnswerMs;
    // Kept and counted, but a person should look: why.
    std::optional<std::string> review;
};

// Plays a submitted replay with the game's own core, headless, and judges it
// against its ticket. Holds nothing between games; safe on many threads.
class Verifier {
public:
    struct Limits {
        std::size_t inputs = 20000;
        double gameSeconds = 3600.0;
        // A faster clock drains the timer bar more slowly (the bar loses a
        // step's worth each frame), so no faster than a fast display.
        double framesPerSecond = 240.0;
        // The client's clock and the network: a game may come back this much
        // sooner than it lasted.
        double earlySeconds = 2.0;
        // Answers come faster than a person reads the question: marked.
        std::int32_t reviewFloorMs = 250;
        std::int32_t reviewAnswers = 5;
    };

    explicit Verifier(std::filesystem::path scenesFolder) : Verifier(std::move(scenesFolder), Limits{}) {}
    Verifier(std::filesystem::path scenesFolder, Limits limits);

    Verdict verify(const Ticket& ticket, const std::string& replay, std::int64_t claimedScore,
                   std::int64_t receivedMs) const;
    const Limits& limits() const { return limits_; }

private:
    std::filesystem::path scenes_;
    Limits limits_;
};

}  // namespace quibbix::server
