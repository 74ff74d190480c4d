#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/HitTest.h"
#include "engine/Vec.h"
#include "host/GameWatch.h"
#include "services/online/LeaderboardClient.h"

namespace quibbix {

class GameHost;
class Log;
class PlayerInput;

// A game played on a leaderboard server's ticket, in any front end. The
// server replays a game from a new run of the main scene on the ticket's
// seed, so when the home screen's Play is pressed with a ticket held for the
// mode (or today's challenge comes), the main scene starts afresh on that
// seed with the preferences as they are, and the press is made again there.
// From that start the game's input is recorded in the replay format (frames
// as long as they were, taps, keys, focus, the services' answers); when the
// game ends, its replay and score go to the client. Ads are held meanwhile:
// a replay has none to answer, so none loads or shows.
class TicketGame {
public:
    using Ticket = LeaderboardClient::Ticket;
    static constexpr const char* kPlay = "HomeScreen.OnGamePlayClick";
    // A replay longer than this is not worth sending (a game left paused for
    // an hour): it becomes a local one.
    static constexpr std::size_t kLongestReplay = LeaderboardClient::kMaxQueuedBytes;
    // The shortest frame the server replays (its timer bar loses a step a
    // frame, so a faster clock would drain it more slowly).
    static constexpr double kShortestFrame = 1.0 / 240.0;

    TicketGame(GameHost& host, PlayerInput& input, LeaderboardClient& client, Log& log,
               std::function<void(bool)> holdAds);

    // PlayerInput's tap gate: takes the press of Play that starts a game on
    // the held ticket (it is made again in the new scene), and records every
    // tap of a game in play.
    bool gate(const HitResult& hit, Vec2 point);
    // Today's challenge: the game starts on it before the next frame.
    void playDaily(const Ticket& ticket) { pending_ = ticket; }
    // A player's input the front end gave the game (a key held, the focus,
    // a field's text), as a replay command.
    void record(const std::string& command);
    // An answer of the game's services (HTTP, games service).
    void recordAnswer(const std::string& command) { record(command); }
    // Before each frame: a start asked for.
    void beforeFrame();
    // After each frame, numbered `frame` before it ran.
    void afterFrame(std::uint64_t frame, double seconds);

    bool playing() const { return ticket_.has_value(); }
    // A start waits for the next frame.
    bool starting() const { return pending_.has_value(); }
    // The score of the last game sent.
    std::optional<std::int32_t> lastScore() const { return lastScore_; }

private:
    bool start(const Ticket& ticket);
    void line(const std::string& text);
    void abandon(const std::string& why);

    GameHost& host_;
    PlayerInput& input_;
    LeaderboardClient& client_;
    Log& log_;
    std::function<void(bool)> holdAds_;
    std::optional<Ticket> pending_;
    std::optional<Ticket> ticket_;
    std::optional<GameWatch> watch_;
    std::string replay_;
    std::uint64_t firstFrame_ = 0;
    std::optional<std::int32_t> lastScore_;
};

}  // namespace quibbix
