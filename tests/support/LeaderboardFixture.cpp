/*
 * Runs a throwaway PostgreSQL cluster and the server under test as real processes, and gives tests
 * the HTTP calls and played games to use against them. PostgresCluster makes databases and hands
 * out their connection strings; ServerProcess passes one to the server and reports whether it came
 * up. Requests then go through post and get, with createPlayer and getTicket on top.
 * playTicketGame plays a ticket's game in this process and returns the submission it wrote, and
 * waitOutGame holds the test until a fixed time after that game's start.
 */
#include "support/LeaderboardFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <libpq-fe.h>

#include "headless/HeadlessGame.h"

namespace quibbix::test {

namespace {

const std::filesystem::path kPostgres = "/usr/lib/postgresql/15/bin";

// Runs a program to its end with stdout dropped and stderr left to the test. Gives the exit
// status, 127 when execv fails, or -1 after a death by signal.
int run(const std::vector<std::string>& arguments) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Port 0, from the zeroed address, lets the system pick a free port; getsockname then reads which
// one, in network byte order.
int freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

PostgresCluster::PostgresCluster() {
    // PostgreSQL refuses to run as root: the cluster then belongs to nobody.
    if (::geteuid() == 0) {
        // Handed over before initdb, which runs as nobody and has to create data inside this
        // folder.
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::chown(folder_.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            ADD_FAILURE() << "cannot hand " << folder_.path() << " to the user nobody";
            return;
        }
    }
    // trust lets the tests connect without a password, and the C locale sorts by byte, so results
    // do not depend on the machine's own locale.
    if (!postgres({(kPostgres / "initdb").string(), "-D", (folder_.path() / "data").string(), "-U", "quibbix",
                   "--auth=trust", "--no-sync", "-E", "UTF8", "--locale=C"})) {
        ADD_FAILURE() << "initdb failed in " << folder_.path();
        return;
    }
    start();
}

PostgresCluster::~PostgresCluster() {
    if (running_) {
        // Immediate mode stops without a shutdown checkpoint, enough for data that is not opened
        // again. stop() uses fast mode, a clean shutdown that start() can follow. -w waits until
        // the server is gone.
        postgres({(kPostgres / "pg_ctl").string(), "-D", (folder_.path() / "data").string(), "-m", "immediate", "-w",
                  "stop"});
    }
}

bool PostgresCluster::postgres(const std::vector<std::string>& arguments) {
    std::vector<std::string> command;
    if (::geteuid() == 0) {
        command = {"/usr/sbin/runuser", "-u", "nobody", "--"};
    }
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run(command) == 0;
}

void PostgresCluster::start() {
    // With listen_addresses empty the server takes no TCP connections, just the Unix socket in the
    // folder, so clusters running side by side need no port of their own. -w waits until it
    // accepts connections.
    running_ = postgres({(kPostgres / "pg_ctl").string(), "-D", (folder_.path() / "data").string(), "-l",
                         (folder_.path() / "log").string(), "-w", "-o",
                         "-c listen_addresses='' -c unix_socket_directories=" + folder_.path().string() +
                             " -c fsync=off -c max_connections=200",
                         "start"});
    if (!running_) {
        ADD_FAILURE() << "PostgreSQL did not start: " << readFile(folder_.path() / "log");
    }
}

void PostgresCluster::stop() {
    postgres({(kPostgres / "pg_ctl").string(), "-D", (folder_.path() / "data").string(), "-m", "fast", "-w", "stop"});
    running_ = false;
}

std::string PostgresCluster::conninfo(const std::string& database) const {
    // libpq takes a host that begins with a slash as the folder of a Unix socket.
    return "host=" + folder_.path().string() + " user=quibbix dbname=" + database + " connect_timeout=5";
}

std::string PostgresCluster::createDatabase(const std::string& name) {
    // CREATE DATABASE needs a connection to an existing database; initdb has made the one named
    // postgres.
    PGconn* connection = PQconnectdb(conninfo("postgres").c_str());
    // A test's own fixed name, never outside text.
    PGresult* result = PQexec(connection, ("CREATE DATABASE " + name).c_str());
    EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(connection);
    PQclear(result);
    PQfinish(connection);
    return conninfo(name);
}

ServerProcess::ServerProcess(std::string conninfo, std::filesystem::path data, std::vector<std::string> extra)
    : conninfo_(std::move(conninfo)), data_(std::move(data)), extra_(std::move(extra)) {}

ServerProcess::~ServerProcess() {
    kill(SIGKILL);
}

bool ServerProcess::start() {
    port_ = freePort();
    errorFile_ = data_.string() + ".stderr";
    int ready[2];
    if (::pipe(ready) != 0) {
        return false;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(ready[1], STDOUT_FILENO);
        // Appends, so errors() still shows the earlier runs after a restart on the same data.
        const int errors = ::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(errors, STDERR_FILENO);
        std::vector<std::string> arguments = {QUIBBIX_SERVER_BINARY, "--database", conninfo_, "--data",
                                              data_.string(), "--port", std::to_string(port_)};
        arguments.insert(arguments.end(), extra_.begin(), extra_.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ready[1]);
    // The server prints its address once it listens; end of output: it stopped.
    std::string seen;
    char buffer[256];
    while (seen.find('\n') == std::string::npos) {
        const auto got = ::read(ready[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ready[0]);
    // A server that exits first or prints another line gives false. pid_ stays set then, and
    // kill() or the destructor reaps the process.
    return seen.find("serving http://") != std::string::npos;
}

void ServerProcess::kill(int signal) {
    // Guards a second call: with pid_ at -1, ::kill would signal every process the user may reach.
    // waitpid makes this return after the process has ended.
    if (pid_ > 0) {
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::string ServerProcess::errors() const {
    return readFile(errorFile_);
}

Answer post(httplib::Client& http, const std::string& path, const std::string& body,
            const httplib::Headers& headers) {
    const auto result = http.Post(path.c_str(), headers, body, "application/json");
    // No reply at all gives a default Answer. A body that is not JSON becomes a discarded value
    // instead of an exception.
    if (!result) {
        return {};
    }
    return {result->status, Json::parse(result->body, nullptr, false)};
}

Answer get(httplib::Client& http, const std::string& path, const httplib::Headers& headers) {
    const auto result = http.Get(path.c_str(), headers);
    if (!result) {
        return {};
    }
    return {result->status, Json::parse(result->body, nullptr, false)};
}

Json createPlayer(httplib::Client& http, const std::string& name) {
    const Answer answer = post(http, "/v1/players", Json{{"name", name}}.dump());
    EXPECT_EQ(answer.status, 201) << answer.body;
    return answer.body;
}

httplib::Headers bearer(const Json& player) {
    return {{"Authorization", "Bearer " + player.value("token", std::string())}};
}

Json getTicket(httplib::Client& http, const Json& player, const std::string& mode, bool daily) {
    const Answer answer = post(http, "/v1/tickets", Json{{"mode", mode}, {"daily", daily}}.dump(), bearer(player));
    EXPECT_EQ(answer.status, 201) << answer.body;
    return answer.body;
}

Submission playTicketGame(const Json& ticket, int rights, bool wrongAtEnd) {
    Submission made;
    made.ticketAt = std::chrono::steady_clock::now();
    TempDir folder;
    HeadlessGame::Options options;
    options.host.seed = ticket.at("seed").get<std::uint64_t>();
    options.host.scenesFolder = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
    options.host.echoLogToStderr = false;
    const std::string mode = ticket.at("mode").get<std::string>();
    options.startPreferences = Json{{"GAMETYPE", mode == "answer"      ? "AnswerGameType"
                                                 : mode == "truefalse" ? "TrueFalseGameType"
                                                                       : "FillBlanksGameType"}};
    // The file lies in folder, which lives as long as this function, so the submission has to be
    // read before the return.
    options.ticketGame = HeadlessGame::Options::TicketGame{ticket.at("ticket").get<std::string>(),
                                                           folder.path() / "submission.json"};
    HeadlessGame game(std::move(options));
    std::string error;
    if (!game.start("MainScene", error)) {
        ADD_FAILURE() << error;
        return made;
    }
    game.execute("wait 0.5");
    game.execute("press HomeScreen.OnGamePlayClick");
    game.execute("wait 1");
    const auto value = [&game](const std::string& path) { return game.execute("get " + path)["value"]; };
    const auto answer = [&](bool right) {
        if (mode == "truefalse") {
            const bool statementTrue = value("GamePlayScript.ActualTrueFalseAns") == "TRUE";
            // The equality covers four cases: for a false statement, a right answer presses False,
            // while a wrong one finds false == false and presses True.
            game.execute(statementTrue == right ? "press GamePlayScript.onTrueButtonClicked"
                                                : "press GamePlayScript.onFalseButtonClicked");
            return;
        }
        const std::string wanted = std::to_string(value("GamePlayScript.ansValue").get<int>());
        for (int i = 1; i <= 3; ++i) {
            // A right answer presses the choice that equals ansValue, a wrong one the first that
            // differs: with 7 wanted among 5, 7 and 9, right presses Two and wrong presses One.
            const bool match = value("GamePlayScript.ans_" + std::to_string(i) + ".text") == wanted;
            if (match == right) {
                static const char* const kPresses[] = {"", "One", "Two", "Three"};
                game.execute(std::string("press GamePlayScript.onAnsButton") + kPresses[i] + "Click");
                return;
            }
        }
    };
    for (int i = 0; i < rights; ++i) {
        answer(true);
        game.execute("wait 0.6");
    }
    if (wrongAtEnd) {
        answer(false);
    }
    // Without a wrong answer nothing more is pressed, and the game has this time to end by itself.
    game.execute("wait 30");
    game.shutDown();
    std::ifstream in(folder.path() / "submission.json");
    // An absent or broken file parses to a discarded value, which the check below reports.
    made.body = Json::parse(in, nullptr, false);
    EXPECT_TRUE(made.body.is_object()) << "the ticket's game did not end";
    made.score = made.body.value("score", -1);
    return made;
}

void waitOutGame(const Submission& game) {
    // The longest of these games: the bar of a first question and the way home.
    constexpr auto kLongest = std::chrono::milliseconds(4500);
    // Time already spent counts: 1200 ms after ticketAt it sleeps 3300 ms, and past 4500 ms it
    // returns at once.
    std::this_thread::sleep_until(game.ticketAt + kLongest);
}

}  // namespace quibbix::test
