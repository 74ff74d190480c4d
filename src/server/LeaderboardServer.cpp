/*
 * Serves the leaderboard's HTTP API and, for other GET paths, the files of an optional page. A
 * request first passes the header count and the address's rate limit, then a route handler that
 * may check the token, the body and the ticket before it touches the stored data. Helpers that can
 * turn a request down write the refusal themselves, so a handler that gets nothing back just
 * returns. The path of a game is a signed ticket from issueTicket(), then submitGame() with that
 * ticket and a replay. bind() has to succeed before run().
 */
#include "server/LeaderboardServer.h"

#include <httplib.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/JsonInput.h"
#include "engine/Runtime.h"
#include "server/Clock.h"
#include "server/Crypto.h"
#include "server/Database.h"
#include "server/Leaderboard.h"
#include "server/PlayerName.h"
#include "server/Ticket.h"

namespace quibbix::server {

using Json = nlohmann::json;

namespace {

constexpr std::int64_t kHourMs = 3600000;
// 86,400,000 ms, for tickets that are not daily. Daily ones expire by the calendar instead.
constexpr std::int64_t kTicketLifeMs = 24 * kHourMs;
constexpr std::size_t kSecretBytes = 32;
constexpr int kLongestBoard = 100;

// Hands the text back so that one expression can both log a message and send it.
std::string line(const std::string& text) {
    std::fprintf(stderr, "quibbix-server: %s\n", text.c_str());
    return text;
}

// The body as a JSON object, or a refusal sent.
std::optional<Json> bodyObject(const httplib::Request& request, httplib::Response& response) {
    // Depth-bounded: a megabyte of brackets would take the whole process down
    // through the stack.
    std::string problem;
    // `problem` is filled in by the parser and ends up in the answer, so the client learns what
    // was wrong with its body.
    auto body = parseJson(request.body, problem);
    if (!body) {
        refuse(response, 400, "the body is not JSON: " + problem);
        return std::nullopt;
    }
    if (!body->is_object()) {
        refuse(response, 400, "the body is not a JSON object");
        return std::nullopt;
    }
    return body;
}

// The pointer leads into `body` and is good only while that object lives. A field sent as null is
// found, so callers must still check the type.
const Json* field(const Json& body, const char* name) {
    const auto it = body.find(name);
    return it == body.end() ? nullptr : &*it;
}

}  // namespace

void sendJson(httplib::Response& response, int status, const std::string& body) {
    response.status = status;
    response.set_content(body, "application/json");
}

void refuse(httplib::Response& response, int status, const std::string& reason) {
    // dump() throws on text that is not valid UTF-8. With `replace` it writes the replacement
    // character instead, so a refusal can be sent whatever the reason contains.
    sendJson(response, status, Json{{"error", reason}}.dump(-1, ' ', false, Json::error_handler_t::replace));
}

struct LeaderboardServer::Caller {
    leaderboard::Player player;
};

// The other members read options_, not the parameter that was moved from, so options_ has to be
// declared ahead of them. The handlers set up in routes() capture `this`, so the object must stay
// where it is.
LeaderboardServer::LeaderboardServer(ServerOptions options, std::string signingKey)
    : options_(std::move(options)),
      key_(std::move(signingKey)),
      verifier_(options_.scenes, options_.limits),
      byAddress_(options_.addressPerSecond, options_.addressBurst),
      byPlayer_(options_.playerPerSecond, options_.playerBurst),
      newPlayers_(options_.newPlayersPerSecond, options_.newPlayersBurst),
      http_(std::make_unique<httplib::Server>()) {
    routes();
}

LeaderboardServer::~LeaderboardServer() = default;

bool LeaderboardServer::loadPage(std::string& error) {
    // With no page configured there is nothing to load, and that counts as success.
    return options_.page.empty() || page_.load(options_.page, error);
}

bool LeaderboardServer::bind(std::string& error) {
    // Binding apart from serving lets the caller report a taken port before run() blocks.
    if (!http_->bind_to_port(options_.host, options_.port)) {
        error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port) +
                " (in use, or not an address of this machine)";
        return false;
    }
    return true;
}

void LeaderboardServer::run() {
    http_->listen_after_bind();
}

void LeaderboardServer::stop() {
    // run() blocks its thread, so this has to be called from another one.
    http_->stop();
}

Database& LeaderboardServer::database() {
    // One connection a worker thread, made at its first request and made
    // again after the database went away.
    thread_local std::unique_ptr<Database> connection;
    // The thread_local pair is shared by all server objects used on this thread. Comparing the
    // owner keeps one server from using a connection made with another's options.
    thread_local const LeaderboardServer* owner = nullptr;
    if (!connection || owner != this) {
        connection = std::make_unique<Database>(options_.database);
        owner = this;
    }
    return *connection;
}

std::string LeaderboardServer::addressOf(const httplib::Request& request) const {
    // Behind a proxy remote_addr is the proxy's address, and all its clients would share one rate
    // limit. The configured header, when the request has it, gives each its own key.
    if (!options_.addressHeader.empty() && request.has_header(options_.addressHeader.c_str())) {
        return request.get_header_value(options_.addressHeader.c_str());
    }
    return request.remote_addr;
}

bool LeaderboardServer::limited(RateLimiter& limiter, const std::string& key, httplib::Response& response) {
    // The limiter returns the seconds to wait, or none when the request may go on. When this
    // function returns true the 429 is already written, so the caller must only return.
    if (const auto wait = limiter.take(key)) {
        response.set_header("Retry-After", std::to_string(*wait));
        refuse(response, 429, "too many requests: try again in " + std::to_string(*wait) + " s");
        return true;
    }
    return false;
}

std::optional<LeaderboardServer::Caller> LeaderboardServer::authenticate(const httplib::Request& request,
                                                                         httplib::Response& response) {
    const std::string header = request.get_header_value("Authorization");
    constexpr std::string_view kBearer = "Bearer ";
    if (header.empty()) {
        refuse(response, 401, "no token: send Authorization: Bearer TOKEN");
        return std::nullopt;
    }
    // ID.SECRET: the id finds the player, the secret's hash is compared in
    // constant time with the one kept.
    const auto dot = header.find('.');
    std::optional<std::string> secret;
    std::int64_t id = 0;
    // Up to 18 digits stay below the 64-bit limit of about 9.2e18, so stoll cannot overflow. In
    // "Bearer 42.abcd" the prefix is 7 long and the dot is at 9, so the id is the two characters
    // "42". Any mismatch leaves `secret` empty.
    if (header.compare(0, kBearer.size(), kBearer) == 0 && dot != std::string::npos && dot > kBearer.size() &&
        dot - kBearer.size() <= 18) {
        const std::string digits = header.substr(kBearer.size(), dot - kBearer.size());
        if (digits.find_first_not_of("0123456789") == std::string::npos) {
            id = std::stoll(digits);
            secret = fromBase64Url(std::string_view(header).substr(dot + 1));
        }
    }
    // A malformed token does not reach the database. It gets the same 401 as an unknown id or a
    // wrong secret, so the answer does not tell which ids exist.
    const auto player = secret ? leaderboard::findPlayer(database(), id) : std::nullopt;
    if (!player || !constantTimeEqual(sha256(*secret), player->tokenHash)) {
        refuse(response, 401, "the token is not a player's");
        return std::nullopt;
    }
    // The player's allowance is charged only after the secret has matched, so requests that merely
    // name someone's id cannot use it up.
    if (limited(byPlayer_, std::to_string(id), response)) {
        return std::nullopt;
    }
    return Caller{*player};
}

void LeaderboardServer::routes() {
    httplib::Server& http = *http_;
    const int threads = options_.threads;
    // httplib takes ownership of the returned pool. Each worker that runs a database route keeps
    // its own connection, so more threads also mean more connections to PostgreSQL.
    http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    http.set_payload_max_length(options_.largestBody);
    http.set_keep_alive_max_count(1000);
    // A response goes out in two writes (head, body): with Nagle's algorithm
    // the second waits for the client's delayed ACK, 40 ms a request.
    http.set_tcp_nodelay(true);
    // Ten seconds and zero microseconds. A client that stalls gives its worker thread back after
    // that.
    http.set_read_timeout(10, 0);
    http.set_write_timeout(10, 0);
    http.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // This runs ahead of every route, page files included. A request with too many headers is
        // turned away before it counts against its address.
        if (request.headers.size() > options_.mostHeaders) {
            refuse(response, 431, "more than " + std::to_string(options_.mostHeaders) + " headers");
            return httplib::Server::HandlerResponse::Handled;
        }
        return limited(byAddress_, addressOf(request), response) ? httplib::Server::HandlerResponse::Handled
                                                                 : httplib::Server::HandlerResponse::Unhandled;
    });
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&,
                                                                   httplib::Response& response) {
        // httplib calls this handler for every error status, also for those the routes set. A body
        // that is already there came from refuse() and must be kept; only httplib's own bare
        // errors get a text here.
        if (!response.body.empty()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        const char* reason = response.status == 413   ? "the body is larger than this server takes"
                             : response.status == 404 ? "no such route"
                             : response.status == 405 ? "no such route"
                                                      : "the request is not one this server reads";
        refuse(response, response.status, reason);
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Every route answers a fault of the database with 503 and one line, and
    // any other fault with 500, never with a dropped connection.
    const auto guarded = [this](void (LeaderboardServer::*route)(const httplib::Request&, httplib::Response&)) {
        // The member pointer is captured by value because the returned handler outlives this call
        // to routes().
        return [this, route](const httplib::Request& request, httplib::Response& response) {
            try {
                (this->*route)(request, response);
            } catch (const DatabaseDown& down) {
                refuse(response, 503, line(down.what()));
            } catch (const std::exception& fault) {
                // DatabaseError lands here as well. The detail goes to the log only and the client
                // gets a fixed sentence. DatabaseDown is also a std::exception, so its catch has
                // to stay first.
                line(std::string("a request failed: ") + fault.what());
                refuse(response, 500, "the server failed on this request");
            }
        };
    };
    http.Post("/v1/players", guarded(&LeaderboardServer::createPlayer));
    http.Patch("/v1/players/me", guarded(&LeaderboardServer::renamePlayer));
    http.Delete("/v1/players/me", guarded(&LeaderboardServer::deletePlayer));
    http.Post("/v1/tickets", guarded(&LeaderboardServer::issueTicket));
    http.Post("/v1/games", guarded(&LeaderboardServer::submitGame));
    http.Get(R"(/v1/boards/([^/]+)/([^/]+))", guarded(&LeaderboardServer::readBoard));
    // The 18-digit bound keeps the std::stoll in readGame() within range. A longer number falls
    // through to the last route and gets 404.
    http.Get(R"(/v1/games/([0-9]{1,18}))", guarded(&LeaderboardServer::readGame));
    http.Get("/v1/health", guarded(&LeaderboardServer::health));
    // httplib tries patterns in the order they were added, so this one must stay last or it would
    // swallow the GET routes above.
    http.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        // rfind with position 0 tests only for a prefix. Unknown paths under /v1/ get a JSON 404
        // and are not looked up among the page's files.
        const Page::File* file = request.path.rfind("/v1/", 0) == 0 ? nullptr : page_.find(request.path);
        if (file == nullptr) {
            refuse(response, 404, "no such route");
            return;
        }
        response.set_content(file->content, file->type.c_str());
    });
}

void LeaderboardServer::createPlayer(const httplib::Request& request, httplib::Response& response) {
    // A caller here has no token yet, so the limit goes by address. It comes on top of the general
    // one and is checked before the body is parsed.
    if (limited(newPlayers_, addressOf(request), response)) {
        return;
    }
    const auto body = bodyObject(request, response);
    if (!body) {
        return;
    }
    const Json* name = field(*body, "name");
    if (name == nullptr || !name->is_string()) {
        refuse(response, 400, "the body has no \"name\" string");
        return;
    }
    std::string problem;
    // What gets stored and answered is the name acceptName() returns, not the text that was sent.
    const auto kept = acceptName(name->get<std::string>(), problem);
    if (!kept) {
        refuse(response, 400, problem);
        return;
    }
    // Only the hash is stored, so this response is the one chance to hand out the token; a lost
    // one cannot be read back. The 32 bytes become 43 characters, so player 42 gets "42." followed
    // by those 43.
    const std::string secret = randomBytes(kSecretBytes);
    const std::int64_t id = leaderboard::createPlayer(database(), *kept, sha256(secret));
    sendJson(response, 201,
             Json{{"player", id}, {"name", *kept}, {"token", std::to_string(id) + "." + base64Url(secret)}}.dump());
}

void LeaderboardServer::renamePlayer(const httplib::Request& request, httplib::Response& response) {
    const auto caller = authenticate(request, response);
    if (!caller) {
        return;
    }
    const auto body = bodyObject(request, response);
    if (!body) {
        return;
    }
    const Json* name = field(*body, "name");
    if (name == nullptr || !name->is_string()) {
        refuse(response, 400, "the body has no \"name\" string");
        return;
    }
    std::string problem;
    const auto kept = acceptName(name->get<std::string>(), problem);
    if (!kept) {
        refuse(response, 400, problem);
        return;
    }
    // The player can be deleted between the token check and this update. No row changes then, and
    // the answer is the one for an unknown token.
    if (!leaderboard::renamePlayer(database(), caller->player.id, *kept)) {
        refuse(response, 401, "the token is not a player's");
        return;
    }
    sendJson(response, 200, Json{{"player", caller->player.id}, {"name", *kept}}.dump());
}

void LeaderboardServer::deletePlayer(const httplib::Request& request, httplib::Response& response) {
    const auto caller = authenticate(request, response);
    if (!caller) {
        return;
    }
    // The result is not looked at: a player whom another request has just deleted gets 204 as
    // well, since the outcome is the same.
    leaderboard::deletePlayer(database(), caller->player.id);
    response.status = 204;
}

void LeaderboardServer::issueTicket(const httplib::Request& request, httplib::Response& response) {
    const auto caller = authenticate(request, response);
    if (!caller) {
        return;
    }
    const auto body = bodyObject(request, response);
    if (!body) {
        return;
    }
    const Json* mode = field(*body, "mode");
    const Json* daily = field(*body, "daily");
    // The type is tested before get(), which would throw on a number and turn the client's mistake
    // into a 500.
    if (mode == nullptr || !mode->is_string() || !modeNumber(mode->get<std::string>())) {
        refuse(response, 400, "\"mode\" is not \"answer\", \"truefalse\" or \"fill\"");
        return;
    }
    if (daily != nullptr && !daily->is_boolean()) {
        refuse(response, 400, "\"daily\" is not true or false");
        return;
    }
    Ticket ticket;
    // A used ticket is recognised by this id when its game is sent in.
    ticket.id = randomBytes(16);
    ticket.player = caller->player.id;
    ticket.mode = mode->get<std::string>();
    ticket.daily = daily != nullptr && daily->get<bool>();
    ticket.version = Runtime::version();
    ticket.issuedMs = nowMs();
    // The day comes from issuedMs, not from a second look at the clock. Otherwise a request at
    // midnight could get a day and an expiry that disagree.
    ticket.day = utcDay(ticket.issuedMs);
    if (ticket.daily) {
        // The player and the ticket's id are not inputs to this seed; the day and the key are. A
        // daily ticket issued at 2024-05-06T10:00:00Z expires at 2024-05-07T01:00:00Z.
        ticket.seed = dailySeed(ticket.day, key_);
        // A game begun just before midnight still counts for its day.
        ticket.expiresMs = nextUtcMidnight(ticket.issuedMs) + kHourMs;
    } else {
        const std::string bytes = randomBytes(8);
        for (const char c : bytes) {
            ticket.seed = (ticket.seed << 8U) | static_cast<unsigned char>(c);
        }
        // Keeps the lower 53 bits, at most 9007199254740991. Clients that read JSON numbers as
        // doubles, as JavaScript does, would round larger seeds and play a different game.
        ticket.seed &= (std::uint64_t{1} << 53U) - 1U;
        ticket.expiresMs = ticket.issuedMs + kTicketLifeMs;
    }
    // Nothing about the ticket is stored when it is issued. The signed text carries what
    // submitGame() needs later, so changing the key makes outstanding tickets unreadable.
    sendJson(response, 201,
             Json{{"ticket", signTicket(ticket, key_)},
                  {"seed", ticket.seed},
                  {"mode", ticket.mode},
                  {"daily", ticket.daily},
                  {"version", ticket.version},
                  {"expires", rfc3339(ticket.expiresMs)}}
                 .dump());
}

void LeaderboardServer::submitGame(const httplib::Request& request, httplib::Response& response) {
    // Read before anything else, so time spent on the database or on checking the replay does not
    // count against the ticket's expiry.
    const std::int64_t received = nowMs();
    const auto caller = authenticate(request, response);
    if (!caller) {
        return;
    }
    const auto body = bodyObject(request, response);
    if (!body) {
        return;
    }
    const Json* ticketText = field(*body, "ticket");
    const Json* replay = field(*body, "replay");
    const Json* score = field(*body, "score");
    // is_number_integer() also turns down 10.0, as a JSON number with a fraction is stored as a
    // double.
    if (ticketText == nullptr || !ticketText->is_string() || replay == nullptr || !replay->is_string() ||
        score == nullptr || !score->is_number_integer()) {
        refuse(response, 400, "the body is not {\"ticket\": T, \"replay\": R, \"score\": N}");
        return;
    }
    // The player, expiry and seed below are believed only because the ticket was read with the
    // server's key, so this has to come before any use of them.
    const auto ticket = readTicket(ticketText->get<std::string>(), key_);
    if (!ticket) {
        refuse(response, 403, "the ticket is not one this server gave");
        return;
    }
    if (ticket->player != caller->player.id) {
        refuse(response, 403, "the ticket is another player's");
        return;
    }
    // A game received in the very millisecond of expiry still counts.
    if (received > ticket->expiresMs) {
        refuse(response, 403, "the ticket expired at " + rfc3339(ticket->expiresMs));
        return;
    }
    Database& db = database();
    // Turns a used ticket away before the replay is checked. Two submissions at once can both pass
    // here, and recordGame() then settles which one is stored.
    if (leaderboard::ticketTaken(db, ticket->id)) {
        refuse(response, 409, "the ticket has been used");
        return;
    }
    // A reference into `body`, which saves copying the replay. game.replay points at the same
    // string, so `body` must live until recordGame() has returned.
    const std::string& replayText = replay->get_ref<const std::string&>();
    Verdict verdict;
    // In this mode the replay is stored without being checked and the score is the client's. The
    // other fields of the verdict keep their defaults.
    if (options_.unverified) {
        verdict.score = static_cast<std::int32_t>(score->get<std::int64_t>());
    } else {
        verdict = verifier_.verify(*ticket, replayText, score->get<std::int64_t>(), received);
        // Status 0 means accepted. Any other value is itself the HTTP status to answer with.
        if (verdict.status != 0) {
            refuse(response, verdict.status, verdict.reason);
            return;
        }
    }
    leaderboard::NewGame game;
    game.player = caller->player.id;
    game.ticketId = ticket->id;
    // The dereference relies on issueTicket(), which signs only modes that modeNumber() knows.
    game.mode = *modeNumber(ticket->mode);
    game.daily = ticket->daily;
    game.day = ticket->day;
    game.seed = ticket->seed;
    game.score = verdict.score;
    game.seconds = verdict.seconds;
    game.answers = verdict.answers;
    game.medianAnswerMs = verdict.medianAnswerMs;
    game.review = verdict.review;
    game.replay = &replayText;
    Json answer;
    switch (leaderboard::recordGame(db, game, answer)) {
    case leaderboard::Recorded::PlayerGone:
        refuse(response, 401, "the token is not a player's");
        return;
    case leaderboard::Recorded::TicketUsed:
        // Reached when another request used the same ticket after the check above. The client gets
        // the same 409 in both cases.
        refuse(response, 409, "the ticket has been used");
        return;
    case leaderboard::Recorded::Stored:
        break;
    }
    // A marked game is stored and ranked in the answer like any other. The mark goes to the log
    // and the table, and the player is not told.
    if (verdict.review) {
        line("game " + answer["game"].dump() + " is marked for review: " + *verdict.review);
    }
    sendJson(response, 201, answer.dump());
}

void LeaderboardServer::readBoard(const httplib::Request& request, httplib::Response& response) {
    const auto mode = modeNumber(request.matches[1].str());
    const auto board = leaderboard::boardNamed(request.matches[2].str());
    if (!mode) {
        refuse(response, 404, "no such mode: answer, truefalse or fill");
        return;
    }
    if (!board) {
        refuse(response, 404, "no such board: all, week, day or daily");
        return;
    }
    int limit = 10;
    if (request.has_param("limit")) {
        const std::string text = request.get_param_value("limit");
        // The length and digit tests come first so that std::stoi cannot throw. "007" passes as 7,
        // while "000" and "101" are refused.
        if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(text) < 1 || std::stoi(text) > kLongestBoard) {
            refuse(response, 400, "limit is a whole number from 1 to " + std::to_string(kLongestBoard));
            return;
        }
        limit = std::stoi(text);
    }
    const bool around = request.has_param("around");
    if (around && request.get_param_value("around") != "me") {
        refuse(response, 400, "around takes only \"me\"");
        return;
    }
    std::optional<std::int64_t> me;
    // Boards can be read without a token. Once a token is sent it has to be valid, and a bad one
    // gets 401 instead of the anonymous board. `around` needs to know the player, so it requires
    // one.
    if (around || request.has_header("Authorization")) {
        const auto caller = authenticate(request, response);
        if (!caller) {
            return;
        }
        me = caller->player.id;
    }
    sendJson(response, 200, leaderboard::board(database(), *mode, *board, limit, me, around).dump());
}

void LeaderboardServer::readGame(const httplib::Request& request, httplib::Response& response) {
    const auto found = leaderboard::game(database(), std::stoll(request.matches[1].str()));
    if (!found) {
        refuse(response, 404, "no such game");
        return;
    }
    sendJson(response, 200, found->dump());
}

void LeaderboardServer::health(const httplib::Request&, httplib::Response& response) {
    // The rows do not matter, only that the round trip works. When the database is away run()
    // throws, and the guard around the route answers 503.
    database().run("SELECT 1");
    sendJson(response, 200, R"({"ok":true})");
}

}  // namespace quibbix::server
