#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/HttpClient.h"

namespace quibbix {

class Log;
class PreferenceStore;

// The game's side of a leaderboard server (its routes under /v1): the player
// it signs in as, a ticket held ahead for the mode being played, the games
// waiting to be sent, and the boards. Its player's token is kept with the
// preferences and never written to a log or an event.
//
// Unsent games wait in a queue kept with the preferences (on the page, in
// localStorage), so a game played offline goes out at a later start. A game
// the server refuses (4xx) is dropped with one log line; a failure to reach
// it (no connection, 5xx, 429) is tried again after a back-off that doubles.
// Time is the caller's clock (the game's frame time), so a run is the same
// for the same frames.
class LeaderboardClient {
public:
    static constexpr const char* kTokenKey = "leaderboardToken";
    static constexpr const char* kPlayerKey = "leaderboardPlayer";
    static constexpr const char* kQueueKey = "leaderboardQueue";
    static constexpr std::size_t kMaxQueued = 16;
    static constexpr std::size_t kMaxQueuedBytes = 1U << 20U;
    static constexpr double kFirstBackOffSeconds = 2.0;
    static constexpr double kLongestBackOffSeconds = 300.0;

    struct Ticket {
        std::string ticket;
        std::uint64_t seed = 0;
        // "answer", "truefalse" or "fill".
        std::string mode;
        std::string version;
        bool daily = false;
    };

    struct Entry {
        std::int64_t rank = 0;
        std::string name;
        std::int64_t score = 0;
    };
    struct Board {
        std::vector<Entry> entries;
        std::optional<Entry> me;
        std::vector<Entry> around;
        std::int64_t players = 0;
    };
    // Empty `error` when the board came.
    using BoardDone = std::function<void(const Board&, const std::string& error)>;

    // `server` is the address the routes hang below, e.g. http://127.0.0.1:8390
    // (a trailing slash is allowed).
    LeaderboardClient(HttpClient& http, PreferenceStore& preferences, Log& log, std::string server,
                      std::string playerName);

    // Reuses the kept player, or creates one (the first run); then fetches a
    // ticket for the mode. `done` says whether the player is known.
    void signIn(std::function<void(bool)> done = {});
    bool signedIn() const { return !token_.empty(); }

    // The server's name of a mode, from the game's GAMETYPE preference value.
    static std::string modeOf(const std::string& gameType);

    // The mode being played: a ticket for it is fetched when none is held.
    void setMode(const std::string& mode);
    const std::string& mode() const { return mode_; }
    // The ticket held for the mode, if one came and was not taken.
    const std::optional<Ticket>& ticket() const { return ticket_; }
    // Asks for a ticket for the mode unless one is held or on its way: after
    // a game that had none (offline), say.
    void fetchTicket();
    // Hands the held ticket to a starting game; the next one is fetched when
    // that game is submitted.
    std::optional<Ticket> takeTicket();
    // Today's challenge in the current mode; `done` gets it, or nothing.
    void fetchDailyTicket(std::function<void(std::optional<Ticket>)> done);

    // A ticket's game has ended: `replay` is its replay text. Queued, sent at
    // once when nothing else is on its way, and a new ticket fetched.
    void submit(const Ticket& ticket, const std::string& replay, std::int64_t score);
    std::size_t queued() const { return queue_.size(); }

    // `period` is all, week, day or daily.
    void fetchBoard(const std::string& mode, const std::string& period, BoardDone done);

    // Called once a frame: sends the queue when its back-off has passed.
    void update(double now);

private:
    HttpCall call(const std::string& method, const std::string& path, const nlohmann::json& body) const;
    void createPlayer(std::function<void(bool)> done);
    void sendNext();
    void saveQueue();
    void loadQueue();
    static std::optional<Ticket> parseTicket(const std::string& body, bool daily);

    HttpClient& http_;
    PreferenceStore& preferences_;
    Log& log_;
    std::string server_;
    std::string playerName_;
    std::string token_;
    std::string mode_ = "answer";
    std::optional<Ticket> ticket_;
    HttpRequest signInRequest_;
    HttpRequest ticketRequest_;
    HttpRequest dailyRequest_;
    HttpRequest sendRequest_;
    HttpRequest boardRequest_;
    bool ticketComing_ = false;
    // Submission bodies, oldest first.
    std::vector<std::string> queue_;
    bool sending_ = false;
    double now_ = 0.0;
    double nextTry_ = 0.0;
    double backOff_ = 0.0;
};

}  // namespace quibbix
