#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "server/Page.h"
#include "server/RateLimiter.h"
#include "server/Verifier.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace quibbix::server {

class Database;

struct ServerOptions {
    // libpq's connection string.
    std::string database;
    std::string host = "127.0.0.1";
    int port = 8390;
    // Given: the built page, served at / beside the API.
    std::filesystem::path page;
    std::filesystem::path scenes;
    int threads = 8;
    std::size_t largestBody = 1U << 20U;
    std::size_t mostHeaders = 64;
    double addressPerSecond = 20.0;
    double addressBurst = 100.0;
    double playerPerSecond = 5.0;
    double playerBurst = 30.0;
    // New players from one address: a few a minute.
    double newPlayersPerSecond = 0.1;
    double newPlayersBurst = 10.0;
    // Given: the client's address is read from this header, set by a
    // reverse proxy in front (only then: a client could send it itself).
    std::string addressHeader;
    // For the benchmark's comparison only: the sent score is stored as it
    // came, without the server's replay.
    bool unverified = false;
    Verifier::Limits limits;
};

// The routes of /v1 on cpp-httplib, over PostgreSQL. It keeps nothing
// between requests but its rate limits: any number of servers may share a
// database (and the signing key).
class LeaderboardServer {
public:
    LeaderboardServer(ServerOptions options, std::string signingKey);
    ~LeaderboardServer();
    LeaderboardServer(const LeaderboardServer&) = delete;
    LeaderboardServer& operator=(const LeaderboardServer&) = delete;

    bool loadPage(std::string& error);
    // Binds the address; false with the reason when it is taken.
    bool bind(std::string& error);
    // Serves until stop().
    void run();
    void stop();

private:
    struct Caller;
    void routes();
    Database& database();
    std::optional<Caller> authenticate(const httplib::Request& request, httplib::Response& response);
    bool limited(RateLimiter& limiter, const std::string& key, httplib::Response& response);
    std::string addressOf(const httplib::Request& request) const;

    void createPlayer(const httplib::Request& request, httplib::Response& response);
    void renamePlayer(const httplib::Request& request, httplib::Response& response);
    void deletePlayer(const httplib::Request& request, httplib::Response& response);
    void issueTicket(const httplib::Request& request, httplib::Response& response);
    void submitGame(const httplib::Request& request, httplib::Response& response);
    void readBoard(const httplib::Request& request, httplib::Response& response);
    void readGame(const httplib::Request& request, httplib::Response& response);
    void health(const httplib::Request& request, httplib::Response& response);

    ServerOptions options_;
    std::string key_;
    Verifier verifier_;
    Page page_;
    RateLimiter byAddress_;
    RateLimiter byPlayer_;
    RateLimiter newPlayers_;
    std::unique_ptr<httplib::Server> http_;
};

// Answers and refusals as the routes send them.
void sendJson(httplib::Response& response, int status, const std::string& body);
void refuse(httplib::Response& response, int status, const std::string& reason);

}  // namespace quibbix::server
