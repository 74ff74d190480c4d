/*
 * Talks JSON over HTTP to a leaderboard server: it obtains a player token, holds one ticket ahead
 * for the next game and sends finished games from a queue saved in the preferences. Tickets and
 * submissions wait for a token, so signing in comes first and then starts both. Submissions go out
 * one at a time; each leaves the queue when the server takes it, refuses it for good, or room is
 * needed. update() supplies the clock that decides when a failed one goes again. Boards can be
 * read without a token.
 */
#include "services/online/LeaderboardClient.h"

#include <algorithm>

#include "engine/JsonInput.h"
#include "engine/Log.h"
#include "services/PreferenceStore.h"

namespace quibbix {

namespace {

using Json = nlohmann::json;

// Depth-bounded: the answer is another machine's text.
Json parseObject(const std::string& text) {
    std::string problem;
    auto parsed = parseJson(text, problem);
    // Null stands both for text that does not parse and for JSON that is not an object. contains()
    // is false on null, so callers look for a key without checking first.
    return parsed && parsed->is_object() ? std::move(*parsed) : Json();
}

// Refused for good: the same body would be refused again. 408 and 429 are
// the server's way of saying "later".
bool refusedForGood(const HttpResult& result) {
    // A 404 gives true and the game is given up; a 503 lies outside the range, so the game stays
    // queued.
    return result.status >= 400 && result.status < 500 && result.status != 408 && result.status != 429;
}

// The server's one-line reason, cut short: it is the server's text.
std::string reasonOf(const HttpResult& result) {
    const Json answer = parseObject(result.body);
    // Without a string under "error" the HTTP layer's own error text is used.
    std::string reason =
        answer.contains("error") && answer["error"].is_string() ? answer["error"].get<std::string>() : result.error;
    if (reason.size() > 200) {
        reason.resize(200);
    }
    // Line breaks become spaces so that the reason stays on one log line.
    std::replace_if(
        reason.begin(), reason.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return reason;
}

// All three fields must have the right type before get() reads them, as it throws on a wrong one.
// A score of 12.5 is no integer and gives nothing.
std::optional<LeaderboardClient::Entry> parseEntry(const Json& json) {
    if (!json.is_object() || !json.contains("rank") || !json["rank"].is_number_integer() || !json.contains("name") ||
        !json["name"].is_string() || !json.contains("score") || !json["score"].is_number_integer()) {
        return std::nullopt;
    }
    return LeaderboardClient::Entry{json["rank"].get<std::int64_t>(), json["name"].get<std::string>(),
                                    json["score"].get<std::int64_t>()};
}

// A malformed item is skipped and the others keep their order; anything but an array gives an
// empty list.
std::vector<LeaderboardClient::Entry> parseEntries(const Json& json) {
    std::vector<LeaderboardClient::Entry> entries;
    if (json.is_array()) {
        for (const auto& item : json) {
            if (auto entry = parseEntry(item)) {
                entries.push_back(std::move(*entry));
            }
        }
    }
    return entries;
}

}  // namespace

LeaderboardClient::LeaderboardClient(HttpClient& http, PreferenceStore& preferences, Log& log, std::string server,
                                     std::string playerName)
    : http_(http),
      preferences_(preferences),
      log_(log),
      server_(std::move(server)),
      playerName_(std::move(playerName)) {
    // The paths begin with a slash, so those at the end of the address are removed, however many
    // there are.
    while (!server_.empty() && server_.back() == '/') {
        server_.pop_back();
    }
    // Games kept from an earlier run enter the queue before any new one can, so they stay the
    // oldest. None is sent until there is a token.
    loadQueue();
}

HttpCall LeaderboardClient::call(const std::string& method, const std::string& path, const Json& body) const {
    HttpCall call;
    call.method = method;
    call.url = server_ + path;
    // A null body becomes an empty string; dump() would turn it into the text "null".
    call.jsonBody = body.is_null() ? std::string() : body.dump();
    call.bearerToken = token_;
    return call;
}

// With a kept token no request is needed and `done` runs before this returns; otherwise it runs
// when the server's answer to createPlayer() comes. An empty kept token counts as none.
void LeaderboardClient::signIn(std::function<void(bool)> done) {
    if (preferences_.hasKey(kTokenKey) && !preferences_.getString(kTokenKey).empty()) {
        token_ = preferences_.getString(kTokenKey);
        fetchTicket();
        sendNext();
        if (done) {
            done(true);
        }
        return;
    }
    createPlayer(std::move(done));
}

void LeaderboardClient::createPlayer(std::function<void(bool)> done) {
    signInRequest_ =
        http_.send(call("POST", "/v1/players", Json{{"name", playerName_}}),
                   [this, done = std::move(done)](const HttpResult& result) {
                       const Json answer = result.ok() ? parseObject(result.body) : Json();
                       // An empty token cannot be accepted, because signedIn() reads it as not
                       // signed in.
                       const bool made = answer.contains("token") && answer["token"].is_string() &&
                                         !answer["token"].get<std::string>().empty();
                       if (!made) {
                           log_.error("the leaderboard server did not take a new player: " +
                                      (result.ok() ? std::string("its answer has no token") : reasonOf(result)));
                           if (done) {
                               done(false);
                           }
                           return;
                       }
                       token_ = answer["token"].get<std::string>();
                       preferences_.setString(kTokenKey, token_);
                       if (answer.contains("player") && answer["player"].is_number_integer()) {
                           preferences_.setInt(kPlayerKey, answer["player"].get<std::int32_t>());
                       }
                       log_.info("signed in to the leaderboard server as a new player");
                       // token_ has to be set before these two calls, which return at once without
                       // it. The queue may already hold games from an earlier run.
                       fetchTicket();
                       sendNext();
                       if (done) {
                           done(true);
                       }
                   });
}

// The seed must parse as a non-negative integer: 7 passes, -7 and 7.0 do not. `daily` is taken
// from the caller, since it is known from the request and not read from the answer.
std::optional<LeaderboardClient::Ticket> LeaderboardClient::parseTicket(const std::string& body, bool daily) {
    const Json answer = parseObject(body);
    if (!answer.contains("ticket") || !answer["ticket"].is_string() || !answer.contains("seed") ||
        !answer["seed"].is_number_unsigned() || !answer.contains("mode") || !answer["mode"].is_string() ||
        !answer.contains("version") || !answer["version"].is_string()) {
        return std::nullopt;
    }
    return Ticket{answer["ticket"].get<std::string>(), answer["seed"].get<std::uint64_t>(),
                  answer["mode"].get<std::string>(), answer["version"].get<std::string>(), daily};
}

// Any value not named here maps to "answer", which is also the mode a new client starts in.
std::string LeaderboardClient::modeOf(const std::string& gameType) {
    return gameType == "TrueFalseGameType" ? "truefalse" : gameType == "FillBlanksGameType" ? "fill" : "answer";
}

void LeaderboardClient::setMode(const std::string& mode) {
    if (mode == mode_) {
        return;
    }
    mode_ = mode;
    // The held ticket belongs to the old mode. The flag below is cleared with it, or fetchTicket()
    // would return at once and the new mode would get no ticket.
    ticket_.reset();
    ticketRequest_.drop();
    ticketComing_ = false;
    fetchTicket();
}

void LeaderboardClient::fetchTicket() {
    // Keeps it to one ticket held or one on its way, so callers may ask as often as they like.
    if (!signedIn() || ticket_ || ticketComing_) {
        return;
    }
    ticketComing_ = true;
    // The mode is copied for the handler to compare with mode_ when the answer comes, so a ticket
    // asked for in "fill" is not kept once the mode is "answer".
    const std::string mode = mode_;
    ticketRequest_ = http_.send(
        call("POST", "/v1/tickets", Json{{"mode", mode}, {"daily", false}}), [this, mode](const HttpResult& result) {
            // Cleared whatever the answer is, so a later fetchTicket() can ask again; a failure is
            // not retried from here.
            ticketComing_ = false;
            auto ticket = result.ok() ? parseTicket(result.body, false) : std::nullopt;
            if (!ticket) {
                // Offline, or refused: the next game is a local one.
                log_.info("no leaderboard ticket: " + (result.ok() ? std::string("not a ticket") : reasonOf(result)));
                return;
            }
            if (mode == mode_) {
                ticket_ = std::move(ticket);
            }
        });
}

std::optional<LeaderboardClient::Ticket> LeaderboardClient::takeTicket() {
    std::optional<Ticket> taken = std::move(ticket_);
    // A moved-from optional still holds a value, so without the reset fetchTicket() would think a
    // ticket is held.
    ticket_.reset();
    return taken;
}

// The daily ticket goes straight to `done` and leaves ticket_ alone. `done` must be callable, and
// it runs before this returns when nobody is signed in.
void LeaderboardClient::fetchDailyTicket(std::function<void(std::optional<Ticket>)> done) {
    if (!signedIn()) {
        done(std::nullopt);
        return;
    }
    dailyRequest_ = http_.send(call("POST", "/v1/tickets", Json{{"mode", mode_}, {"daily", true}}),
                               [this, done = std::move(done)](const HttpResult& result) {
                                   auto ticket = result.ok() ? parseTicket(result.body, true) : std::nullopt;
                                   if (!ticket) {
                                       log_.info("no daily challenge ticket: " +
                                                 (result.ok() ? std::string("not a ticket") : reasonOf(result)));
                                   }
                                   done(std::move(ticket));
                               });
}

void LeaderboardClient::submit(const Ticket& ticket, const std::string& replay, std::int64_t score) {
    queue_.push_back(Json{{"ticket", ticket.ticket}, {"replay", replay}, {"score", score}}.dump());
    // Two bodies of 600,000 bytes exceed the limit of 1,048,576, so the older one goes. The last
    // one left is kept whatever its size.
    std::size_t bytes = 0;
    for (const auto& body : queue_) {
        bytes += body.size();
    }
    // Full: the oldest game goes, so the newest can wait.
    while (queue_.size() > 1 && (queue_.size() > kMaxQueued || bytes > kMaxQueuedBytes)) {
        bytes -= queue_.front().size();
        queue_.erase(queue_.begin());
        log_.error("the leaderboard queue is full: its oldest unsent game is dropped");
    }
    // Saved before sending, so that the game is still there at the next start if no answer comes
    // in this run.
    saveQueue();
    // A new game is a reason to try at once.
    nextTry_ = now_;
    // The back-off length is not reset by a new game: if this try fails as well, the next wait
    // still doubles.
    sendNext();
    fetchTicket();
}

void LeaderboardClient::sendNext() {
    if (sending_ || queue_.empty() || !signedIn() || now_ < nextTry_) {
        return;
    }
    sending_ = true;
    HttpCall submission = call("POST", "/v1/games", Json());
    // The queued body is JSON text already; passing it through call() as a string would quote it a
    // second time.
    submission.jsonBody = queue_.front();
    sendRequest_ = http_.send(std::move(submission), [this](const HttpResult& result) {
        // Must come first, as the sendNext() below does nothing while this is set.
        sending_ = false;
        if (result.ok() || refusedForGood(result)) {
            if (!result.ok()) {
                log_.error("the leaderboard server refused a game (status " + std::to_string(result.status) +
                           "): " + reasonOf(result));
            }
            if (!queue_.empty()) {
                queue_.erase(queue_.begin());
            }
            saveQueue();
            backOff_ = 0.0;
            nextTry_ = now_;
            // The next game follows at once, so a queue of several empties one answer at a time.
            sendNext();
            return;
        }
        // Waits run 2, 4, 8 and so on to 256 seconds, then stay at 300. No timer is set: the first
        // update() at or after nextTry_ sends again.
        backOff_ = backOff_ == 0.0 ? kFirstBackOffSeconds : std::min(backOff_ * 2.0, kLongestBackOffSeconds);
        nextTry_ = now_ + backOff_;
    });
}

void LeaderboardClient::fetchBoard(const std::string& mode, const std::string& period, BoardDone done) {
    HttpCall read = call("GET", "/v1/boards/" + mode + "/" + period + "?limit=10&around=me", Json());
    // Without a token there is no "me" to centre on, so only the top ten are asked for.
    if (!signedIn()) {
        read.url = server_ + "/v1/boards/" + mode + "/" + period + "?limit=10";
    }
    boardRequest_ = http_.send(std::move(read), [done = std::move(done)](const HttpResult& result) {
        Board board;
        const Json answer = result.ok() ? parseObject(result.body) : Json();
        // "entries" is the one required key; the player's own entry, the neighbours and the player
        // count keep their defaults when absent.
        if (!answer.contains("entries")) {
            done(board, result.ok() ? std::string("not a board") : result.error);
            return;
        }
        board.entries = parseEntries(answer["entries"]);
        if (answer.contains("me")) {
            board.me = parseEntry(answer["me"]);
        }
        if (answer.contains("around")) {
            board.around = parseEntries(answer["around"]);
        }
        if (answer.contains("players") && answer["players"].is_number_integer()) {
            board.players = answer["players"].get<std::int64_t>();
        }
        done(board, {});
    });
}

void LeaderboardClient::update(double now) {
    // The time is stored first because sendNext() compares it with nextTry_.
    now_ = now;
    sendNext();
}

void LeaderboardClient::saveQueue() {
    // Stored as a JSON array of strings, each of which is itself the JSON text of one submission.
    preferences_.setString(kQueueKey, Json(queue_).dump());
}

void LeaderboardClient::loadQueue() {
    if (!preferences_.hasKey(kQueueKey)) {
        return;
    }
    std::string problem;
    // Text that does not parse becomes null and so takes the same path as a value that is not a
    // list.
    const Json kept = parseJson(preferences_.getString(kQueueKey), problem).value_or(Json());
    if (!kept.is_array()) {
        log_.error("the leaderboard queue kept with the preferences is not a list: it is dropped");
        return;
    }
    for (const auto& body : kept) {
        // Items that are not strings are skipped. The byte limit is not applied here but at the
        // next submit().
        if (body.is_string() && queue_.size() < kMaxQueued) {
            queue_.push_back(body.get<std::string>());
        }
    }
}

}  // namespace quibbix
