// The load side of bench/server_bench.py: makes real submissions on a
// running quibbix-server, sends them or reads boards on many connections at
// once, and prints what it measured as one JSON object. `replay` times the
// server's own replay of a submission, in process, for perf and callgrind.
//
//   quibbix_server_bench submissions PORT FIRST COUNT OUT   players FIRST.. on daily tickets
//   quibbix_server_bench submit PORT FILE CONNECTIONS
//   quibbix_server_bench get PORT PATH SECONDS CONNECTIONS [FIRST COUNT]   with FIRST..: around me
//   quibbix_server_bench replay DATA FILE COUNT
//   quibbix_server_bench bot GAMES     the bot's answer times, as the server's replay sees them
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/GameWatch.h"
#include "headless/HeadlessGame.h"
#include "server/SigningKey.h"
#include "server/Ticket.h"
#include "server/Verifier.h"

namespace {

using namespace quibbix;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Every bulk-loaded player's secret: 32 bytes of 0x01, base64url.
constexpr const char* kSecret = "AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE";
// A game of about 30 s: this many right answers spread over it, then a wrong one.
constexpr int kShortestGame = 10;
// The variants run from 10 to 25 right answers. `submissions` deals them out in turn, so
// neighbouring players get different games.
constexpr int kGameVariants = 16;
// Shared out evenly over the right answers: a game of 10 waits 2.8 s after each, one of 25 waits
// 1.12 s.
constexpr double kGameSeconds = 28.0;

// The root is fixed at compile time, so playing or replaying needs the source tree still in place.
std::filesystem::path scenesFolder() {
    return std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
}

// The player's number, a dot and the shared secret; callers put "Bearer " in front of it.
std::string token(long long player) {
    return std::to_string(player) + "." + kSecret;
}

// The body for POST /v1/games of a game played headless on the ticket:
// `rights` right answers `gap` seconds apart, then a wrong one.
Json playGame(const Json& ticket, int rights, double gap) {
    // The game leaves its submission in this file, and the code below reads it back. The name
    // depends on `rights` alone, which is enough because the games are played one after another.
    const std::filesystem::path submission =
        std::filesystem::temp_directory_path() / ("quibbix-bench-" + std::to_string(rights) + ".json");
    HeadlessGame::Options options;
    // The ticket's own seed decides the game, which is what lets one game be sent on other tickets
    // of the same day.
    options.host.seed = ticket.at("seed").get<std::uint64_t>();
    options.host.scenesFolder = scenesFolder();
    options.host.echoLogToStderr = false;
    options.startPreferences = Json{{"GAMETYPE", "AnswerGameType"}};
    options.ticketGame = HeadlessGame::Options::TicketGame{ticket.at("ticket").get<std::string>(), submission};
    HeadlessGame game(std::move(options));
    std::string error;
    if (!game.start("MainScene", error)) {
        std::cerr << "quibbix_server_bench: " << error << "\n";
        std::exit(1);
    }
    game.execute("wait 0.5");
    game.execute("press HomeScreen.OnGamePlayClick");
    game.execute("wait 1");
    // Reads one value out of the running scene through a `get` command. If the reply has no
    // "value" this is null, and asking it for a number or comparing it as a label fails to match
    // or throws.
    const auto value = [&game](const std::string& path) { return game.execute("get " + path)["value"]; };
    const auto answer = [&](bool right) {
        const std::string wanted = std::to_string(value("GamePlayScript.ansValue").get<int>());
        // The empty first entry lets the button number, counted from 1, index the names directly.
        static const char* const kPresses[] = {"", "One", "Two", "Three"};
        for (int i = 1; i <= 3; ++i) {
            // With `right` true this picks the first button whose label is the answer, with false
            // the first whose label is not. For an answer of 7 and labels 5, 7, 9, a right answer
            // presses Two and a wrong one presses One.
            if ((value("GamePlayScript.ans_" + std::to_string(i) + ".text") == wanted) == right) {
                game.execute(std::string("press GamePlayScript.onAnsButton") + kPresses[i] + "Click");
                return;
            }
        }
    };
    // The wait follows each right answer, so the next question is read only after `gap` seconds,
    // and the final wrong answer comes after the last gap.
    for (int i = 0; i < rights; ++i) {
        answer(true);
        game.execute("wait " + std::to_string(gap));
    }
    answer(false);
    game.execute("wait 30");
    game.shutDown();
    std::ifstream in(submission);
    // Parsing with exceptions off turns a missing or broken file into a value that is not an
    // object, so the one check below covers both.
    Json body = Json::parse(in, nullptr, false);
    // Removed even when it could not be parsed, so a later game with the same `rights` cannot pick
    // up an old result.
    std::filesystem::remove(submission);
    if (!body.is_object()) {
        std::cerr << "quibbix_server_bench: the game did not end\n";
        std::exit(1);
    }
    return body;
}

// Runs `work(client, index)` on `connections` keep-alive connections until it
// returns false; latencies in ms, and the statuses seen.
struct Measured {
    // One entry for each call that returned true, grouped by connection and not in order of time.
    // The statuses count the same calls, with 0 standing for no HTTP answer at all.
    std::vector<double> latencies;
    std::map<int, long> statuses;
    double seconds = 0.0;
};

// The threads draw indices from one shared counter, so no index is handed out twice. `work` is
// called from several threads at once and must guard what it shares. It must also cope with
// indices past its data: with 100 items on 8 connections it sees 0 to 107, and the last eight
// calls return false. An exception leaving `work` ends the process, because it escapes a thread
// and never reaches the catch in main.
template <typename Work>
Measured drive(int port, int connections, Work work) {
    Measured out;
    std::mutex lock;
    std::atomic<long> next{0};
    const auto begin = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            http.set_read_timeout(30, 0);
            // Results are kept per thread and merged once at the end, so the connections do not
            // wait on each other's lock between requests.
            std::vector<double> mine;
            std::map<int, long> statuses;
            for (;;) {
                const long index = next++;
                // The time covers the whole of `work`, including building headers and parsing an
                // answer, not just the network. The last call, which returns false, is left out.
                const auto sent = Clock::now();
                int status = 0;
                if (!work(http, index, status)) {
                    break;
                }
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                ++statuses[status];
            }
            const std::lock_guard<std::mutex> hold(lock);
            out.latencies.insert(out.latencies.end(), mine.begin(), mine.end());
            for (const auto& [status, count] : statuses) {
                out.statuses[status] += count;
            }
        });
    }
    // The threads write to `out` and hold references to locals here, so they must all have ended
    // before the time is taken and the result returned.
    for (auto& thread : threads) {
        thread.join();
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    return out;
}

// Takes the nearest value, without interpolating. For 200 values and p = 0.99 the index is 0.99 *
// 199 + 0.5 = 197.51, cut to 197; for four values the median is index 2, the upper of the middle
// two. The copy is sorted, so the caller's order stays as it was.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void print(const Measured& measured) {
    // JSON keys are strings, so the numeric statuses are converted. Starting from an object prints
    // {} rather than null when nothing was sent.
    Json statuses = Json::object();
    for (const auto& [status, count] : measured.statuses) {
        statuses[std::to_string(status)] = count;
    }
    // Refused and unanswered requests count here too, so the rate and the latencies mean little
    // without the statuses beside them.
    std::cout << Json{{"requests", measured.latencies.size()},
                      {"seconds", measured.seconds},
                      {"per_second", static_cast<double>(measured.latencies.size()) / measured.seconds},
                      {"p50_ms", percentile(measured.latencies, 0.50)},
                      {"p99_ms", percentile(measured.latencies, 0.99)},
                      {"statuses", statuses}}
                     .dump()
              << std::endl;
}

// One daily ticket for each player FIRST.., and the games played on them:
// one line each, {"token", "body"}, and a first line with the time the last
// game may be sent (its ticket plus the game's length).
int submissions(int port, long long first, long long count, const std::string& out) {
    // Sized before the threads start: each index writes its own element, so no lock is needed and
    // nothing is reallocated under another thread.
    std::vector<std::string> tickets(static_cast<std::size_t>(count));
    Json sample;
    const Measured asked = drive(port, 8, [&](httplib::Client& http, long index, int& status) {
        if (index >= count) {
            return false;
        }
        const auto answer = http.Post("/v1/tickets", {{"Authorization", "Bearer " + token(first + index)}},
                                      R"({"mode": "answer", "daily": true})", "application/json");
        status = answer ? answer->status : 0;
        // One refusal stops the whole run. Past this point each player has a ticket, and the file
        // has no gaps.
        if (status != 201) {
            std::cerr << "quibbix_server_bench: a ticket was refused: " << (answer ? answer->body : "no answer")
                      << "\n";
            std::exit(1);
        }
        const Json ticket = Json::parse(answer->body);
        tickets[static_cast<std::size_t>(index)] = ticket.at("ticket").get<std::string>();
        // Only one call gets index 0, and `sample` is read after `drive` has joined its threads,
        // so it needs no lock either.
        if (index == 0) {
            sample = ticket;
        }
        return true;
    });
    // Taken after the last ticket arrived, so a delay counted from here is long enough for the
    // earlier ones too. It is wall-clock time because `submit` reads it in another process, where
    // a steady clock's value need not mean the same.
    const auto issued = std::chrono::system_clock::now();
    // The day's seed is every player's: a handful of games of different
    // scores, each sent on many tickets.
    std::vector<Json> games;
    for (int v = 0; v < kGameVariants; ++v) {
        const int rights = kShortestGame + v;
        games.push_back(playGame(sample, rights, kGameSeconds / rights));
    }
    const auto played = std::chrono::system_clock::now();
    std::ofstream file(out);
    // 45 s after the last ticket, which covers the 28 s of answers and the short waits before
    // them.
    const auto sendable = std::chrono::duration_cast<std::chrono::milliseconds>(issued.time_since_epoch()).count() +
                          45000;
    file << Json{{"sendable_ms", sendable}, {"tickets_per_second", asked.latencies.size() / asked.seconds}}.dump()
         << "\n";
    for (long long i = 0; i < count; ++i) {
        // With 16 variants, i = 17 gets game 1. The copy then takes this player's ticket in place
        // of the sample one it was played on.
        Json body = games[static_cast<std::size_t>(i % kGameVariants)];
        body["ticket"] = tickets[static_cast<std::size_t>(i)];
        // The body is stored as a string inside the line's JSON, so `submit` can send it as it
        // stands without building it again while the clock runs.
        file << Json{{"token", token(first + i)}, {"body", body.dump()}}.dump() << "\n";
    }
    std::cout << Json{{"tickets", count},
                      {"tickets_per_second", static_cast<double>(count) / asked.seconds},
                      {"ms_a_made_game", std::chrono::duration<double, std::milli>(played - issued).count() /
                                             kGameVariants}}
                     .dump()
              << std::endl;
    return 0;
}

int submit(int port, const std::string& path, int connections) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    const std::int64_t sendable = Json::parse(line).at("sendable_ms").get<std::int64_t>();
    // Everything is read and unpacked before the first request, so file reading and parsing stay
    // out of the measurement.
    std::vector<std::pair<std::string, std::string>> bodies;
    while (std::getline(in, line)) {
        const Json item = Json::parse(line);
        bodies.emplace_back("Bearer " + item.at("token").get<std::string>(), item.at("body").get<std::string>());
    }
    // Returns at once if the moment has already passed, as with a file made some minutes ago.
    std::this_thread::sleep_until(std::chrono::system_clock::time_point(std::chrono::milliseconds(sendable)));
    const auto count = static_cast<long>(bodies.size());
    print(drive(port, connections, [&](httplib::Client& http, long index, int& status) {
        if (index >= count) {
            return false;
        }
        // The list no longer changes once the threads run, so they read it without a lock.
        const auto& [authorization, body] = bodies[static_cast<std::size_t>(index)];
        const auto answer = http.Post("/v1/games", {{"Authorization", authorization}}, body, "application/json");
        // A refusal does not stop the run here, unlike in `submissions`; it shows up in the
        // printed statuses.
        status = answer ? answer->status : 0;
        return true;
    }));
    return 0;
}

int get(int port, const std::string& path, double seconds, int connections, long long first, long long count) {
    // The deadline is checked before a request and not during it. Requests under way at the end
    // are finished and counted, so the measured time can be a little longer than asked for.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    // The fixed seed draws the same sequence of players each run, though which connection gets
    // which player varies. The generator is not thread-safe, hence the lock around each draw.
    std::mt19937_64 random(1);
    std::mutex lock;
    print(drive(port, connections, [&](httplib::Client& http, long, int& status) {
        if (Clock::now() >= end) {
            return false;
        }
        httplib::Headers headers;
        // A count of 0, which main passes for the short form, sends no token. Otherwise the player
        // lies in first to first + count - 1: 1000 and 500 give 1000 to 1499.
        if (count > 0) {
            long long player = 0;
            {
                const std::lock_guard<std::mutex> hold(lock);
                player = first + static_cast<long long>(random() % static_cast<unsigned long long>(count));
            }
            headers.emplace("Authorization", "Bearer " + token(player));
        }
        const auto answer = http.Get(path, headers);
        status = answer ? answer->status : 0;
        return true;
    }));
    return 0;
}

// The server's replay of one submission, COUNT times in a row.
int replay(const std::string& data, const std::string& path, int count) {
    std::string error;
    // The ticket is checked with this key, so DATA has to be the folder of the server that issued
    // it.
    const auto key = server::loadOrMakeSigningKey(data, error);
    if (!key) {
        std::cerr << "quibbix_server_bench: " << error << "\n";
        return 1;
    }
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    // The second read replaces the header line with the first player's line, so the game timed is
    // the shortest variant, with 10 right answers.
    std::getline(in, line);
    const Json body = Json::parse(Json::parse(line).at("body").get<std::string>());
    const auto ticket = server::readTicket(body.at("ticket").get<std::string>(), *key);
    if (!ticket) {
        std::cerr << "quibbix_server_bench: the ticket is not this data folder's\n";
        return 1;
    }
    // Built once before the clock starts, so its set-up is not part of the time per replay.
    const server::Verifier verifier(scenesFolder());
    const std::string replayText = body.at("replay").get<std::string>();
    const auto begin = Clock::now();
    server::Verdict verdict;
    for (int i = 0; i < count; ++i) {
        // The time passed is 60 s after the ticket's issue, not the present, so an old file gives
        // the same call whenever it is run.
        verdict = verifier.verify(*ticket, replayText, body.at("score").get<std::int64_t>(), ticket->issuedMs + 60000);
    }
    // An average over all runs; COUNT must be at least 1 for it to be a number.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count() / count;
    std::cout << Json{{"replay_ms", ms},
                      {"status", verdict.status},
                      {"reason", verdict.reason},
                      {"game_seconds", verdict.seconds},
                      {"answers", verdict.answers}}
                     .dump()
              << std::endl;
    // The verdict is that of the last run, and it decides the exit code, so a script notices when
    // the timed replay was not accepted.
    return verdict.status == 0 ? 0 : 1;
}

// The game's own bot (--headless --bot) in each mode, watched as the
// verifier watches a replay: from each question shown to its answer.
int bot(int games) {
    Json out = Json::object();
    for (const auto mode : {Bot::Mode::Answer, Bot::Mode::TrueFalse, Bot::Mode::Fill}) {
        HeadlessGame::Options options;
        options.host.seed = 1;
        options.host.scenesFolder = scenesFolder();
        options.host.echoLogToStderr = false;
        HeadlessGame game(std::move(options));
        std::string error;
        if (!game.start("SplashScene", error)) {
            std::cerr << "quibbix_server_bench: " << error << "\n";
            return 1;
        }
        std::vector<double> answers;
        // Optional so that a finished watch can be replaced in place by a fresh one for the next
        // game.
        std::optional<GameWatch> watch;
        watch.emplace(game.runtime());
        game.addFrameObserver([&] {
            watch->observe();
            if (watch->ended()) {
                // The times are copied out before `emplace`, which destroys the watch that holds
                // them. A game that has not ended by the last frame adds nothing.
                answers.insert(answers.end(), watch->answerSeconds().begin(), watch->answerSeconds().end());
                watch.emplace(game.runtime());
            }
        });
        Bot::Options play;
        play.games = static_cast<std::uint64_t>(games);
        play.mode = mode;
        play.answersPerGame = 20;
        // The bot's own report is collected and dropped, since standard output should carry just
        // the one JSON object.
        std::ostringstream report;
        game.runBot(play, report);
        std::vector<double> ms;
        for (const double seconds : answers) {
            ms.push_back(seconds * 1000.0);
        }
        // An empty list has no smallest or largest element to read, so a mode without answers
        // reports zeros.
        out[mode == Bot::Mode::Answer ? "answer" : mode == Bot::Mode::TrueFalse ? "truefalse" : "fill"] = {
            {"answers", ms.size()},
            {"min_ms", ms.empty() ? 0.0 : *std::min_element(ms.begin(), ms.end())},
            {"median_ms", percentile(ms, 0.5)},
            {"max_ms", ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end())}};
    }
    std::cout << out.dump() << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Text that is not a number becomes 0 without an error.
    const auto number = [&args](std::size_t i) { return std::atoll(args.at(i).c_str()); };
    // Catches what is thrown on this thread, such as a file that is not JSON, and turns it into
    // exit code 1. A wrong command or number of arguments falls through to the usage text and 2.
    try {
        if (args.size() == 5 && args[0] == "submissions") {
            return submissions(static_cast<int>(number(1)), number(2), number(3), args[4]);
        }
        if (args.size() == 4 && args[0] == "submit") {
            return submit(static_cast<int>(number(1)), args[2], static_cast<int>(number(3)));
        }
        // FIRST and COUNT come together or not at all; six arguments match nothing and end at the
        // usage text.
        if ((args.size() == 5 || args.size() == 7) && args[0] == "get") {
            return get(static_cast<int>(number(1)), args[2], std::atof(args[3].c_str()),
                       static_cast<int>(number(4)), args.size() == 7 ? number(5) : 0,
                       args.size() == 7 ? number(6) : 0);
        }
        if (args.size() == 2 && args[0] == "bot") {
            return bot(static_cast<int>(number(1)));
        }
        if (args.size() == 4 && args[0] == "replay") {
            return replay(args[1], args[2], static_cast<int>(number(3)));
        }
    } catch (const std::exception& failure) {
        std::cerr << "quibbix_server_bench: " << failure.what() << "\n";
        return 1;
    }
    std::cerr << "usage: quibbix_server_bench submissions PORT FIRST COUNT OUT | submit PORT FILE CONNECTIONS |"
                 " get PORT PATH SECONDS CONNECTIONS [FIRST COUNT] | replay DATA FILE COUNT\n";
    return 2;
}
