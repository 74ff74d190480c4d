#pragma once

// The leaderboard server as its tests meet it: a PostgreSQL cluster of the
// test's own (initdb in a temporary folder, as an unprivileged user when the
// test runs as root), the real quibbix-server on loopback, and real
// submissions made by playing headless games on the server's tickets.
//
//   test::PostgresCluster db;                 // initdb + start, or the test fails
//   test::ServerProcess server(db.conninfo("t1"), dataFolder);
//   httplib::Client http("127.0.0.1", server.port());
//   Json player = test::createPlayer(http, "Ann");
//   Json ticket = test::getTicket(http, player, "answer");
//   test::Submission game = test::playTicketGame(ticket, 2);   // two right answers, then a wrong one

#include <httplib.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TempDir.h"

namespace quibbix::test {

using Json = nlohmann::json;

class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    bool running() const { return running_; }
    // A new, empty database of that name, and how to reach it.
    std::string createDatabase(const std::string& name);
    std::string conninfo(const std::string& database) const;
    void stop();
    void start();

private:
    bool postgres(const std::vector<std::string>& arguments);

    TempDir folder_;
    bool running_ = false;
};

class ServerProcess {
public:
    ServerProcess(std::string conninfo, std::filesystem::path data, std::vector<std::string> extra = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Serving, with its port; false when it stopped instead (stderr says why).
    bool start();
    int port() const { return port_; }
    void kill(int signal);
    std::string errors() const;

private:
    std::string conninfo_;
    std::filesystem::path data_;
    std::vector<std::string> extra_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path errorFile_;
};

// {"player", "token", "name"}, from POST /v1/players.
Json createPlayer(httplib::Client& http, const std::string& name);
httplib::Headers bearer(const Json& player);
// The server's answer to POST /v1/tickets.
Json getTicket(httplib::Client& http, const Json& player, const std::string& mode, bool daily = false);

struct Submission {
    // The body for POST /v1/games, as the headless game wrote it.
    Json body;
    std::int32_t score = 0;
    std::chrono::steady_clock::time_point ticketAt;
};
// Plays the ticket's game headless in process, as a player would through the
// control protocol: `rights` right answers each given at once, then a wrong
// one (none: the bar runs out). At most three, so no second chance is offered.
Submission playTicketGame(const Json& ticket, int rights, bool wrongAtEnd = true);
// Waits until the game could have been played since its ticket came.
void waitOutGame(const Submission& game);

// The response's status and JSON body (null when it is not JSON).
struct Answer {
    int status = 0;
    Json body;
};
Answer post(httplib::Client& http, const std::string& path, const std::string& body,
            const httplib::Headers& headers = {});
Answer get(httplib::Client& http, const std::string& path, const httplib::Headers& headers = {});

}  // namespace quibbix::test
