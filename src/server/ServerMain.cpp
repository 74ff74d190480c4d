// quibbix-server: the leaderboard server. It takes a game only after playing
// it again itself with the game's own core, and keeps everything in
// PostgreSQL. `quibbix-server review` lists the games marked for a person.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>

#include "host/DataFiles.h"
#include "server/Database.h"
#include "server/Leaderboard.h"
#include "server/LeaderboardServer.h"
#include "server/Migrations.h"
#include "server/SigningKey.h"

namespace {

using namespace quibbix::server;

// Exit statuses: 2 for a bad command line, missing scenes, or a key, page or address that cannot
// be used; 1 when the work on the database throws, for the server and for review alike.
constexpr int kBadStart = 2;
constexpr int kNoDatabase = 1;

// XDG_DATA_HOME=/data gives /data/quibbix-server. A relative value is ignored and HOME is tried
// next; with neither usable the path is empty, and main asks for --data.
std::filesystem::path defaultDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "quibbix-server";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".local/share/quibbix-server";
    }
    return {};
}

int review(const std::string& conninfo, int limit) {
    try {
        Database db(conninfo);
        // The listing migrates first as well, so its query meets the current schema even if no
        // server has started on this database yet.
        migrate(db);
        const auto games = leaderboard::reviews(db, limit);
        if (games.empty()) {
            std::cout << "no game is marked for review\n";
        }
        for (const auto& game : games) {
            // A value streamed as JSON keeps its quotes and escapes when it is a string;
            // get<std::string>() prints the bare text.
            std::cout << "game " << game["game"] << "  player " << game["player"] << " " << game["name"] << "  "
                      << game["mode"].get<std::string>() << " " << game["score"] << "  " << game["time"].get<std::string>()
                      << "\n  " << game["review"].get<std::string>() << "\n";
        }
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "quibbix-server: %s\n", failure.what());
        return kNoDatabase;
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"quibbix-server: the leaderboard server; it replays every game it takes", "quibbix-server"};
    ServerOptions options;
    // Filled before the options are declared, because capture_default_str() copies the value at
    // that moment into the help text.
    std::string dataFolder = defaultDataFolder().string();
    int reviewLimit = 100;
    cli.set_version_flag("--version", std::string("quibbix-server ") + QUIBBIX_VERSION);
    cli.add_option("--database", options.database,
                   "libpq connection string, such as \"host=/run/db dbname=quibbix\" (default: libpq's PG* variables)");
    cli.add_option("--data", dataFolder, "Folder of the signing key, made at the first start")->capture_default_str();
    cli.add_option("--host", options.host, "Address to listen on")->capture_default_str();
    // Port 0, which would let the system choose one, is refused.
    cli.add_option("--port", options.port, "Port to listen on")->capture_default_str()->check(CLI::Range(1, 65535));
    cli.add_option("--page", options.page, "The built page's folder, served at / beside the API");
    cli.add_option("--threads", options.threads, "Worker threads (each with its own database connection)")
        ->capture_default_str()
        ->check(CLI::Range(1, 256));
    cli.add_option("--largest-body", options.largestBody, "Largest request body, in bytes")->capture_default_str();
    cli.add_option("--address-rate", options.addressPerSecond, "Requests a second from one address")
        ->capture_default_str();
    cli.add_option("--address-burst", options.addressBurst, "... of which at once")->capture_default_str();
    cli.add_option("--player-rate", options.playerPerSecond, "Requests a second with one player's token")
        ->capture_default_str();
    cli.add_option("--player-burst", options.playerBurst, "... of which at once")->capture_default_str();
    cli.add_option("--new-player-rate", options.newPlayersPerSecond, "New players a second from one address")
        ->capture_default_str();
    cli.add_option("--new-player-burst", options.newPlayersBurst, "... of which at once")->capture_default_str();
    cli.add_option("--address-header", options.addressHeader,
                   "Read the client's address from this header (only behind a proxy that sets it)");
    cli.add_option("--review-floor-ms", options.limits.reviewFloorMs,
                   "Mark games whose median answer comes sooner than this")
        ->capture_default_str();
    cli.add_flag("--unverified", options.unverified,
                 "Benchmark only: store the sent score without playing the game again");
    auto* reviewCommand = cli.add_subcommand("review", "List the games marked for review, newest first");
    reviewCommand->add_option("--limit", reviewLimit, "How many")->capture_default_str();
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& failure) {
        // --help and --version arrive here as exceptions too: exit() prints their text and returns
        // 0. The library's various error codes all become kBadStart.
        const int status = cli.exit(failure);
        return status == 0 ? 0 : kBadStart;
    }
    // Handled before the scenes and the signing key are looked for, so the listing needs nothing
    // but the database.
    if (reviewCommand->parsed()) {
        return review(options.database, reviewLimit);
    }

    const quibbix::DataFiles files = quibbix::DataFiles::find();
    if (files.scenesFolder.empty()) {
        std::fprintf(stderr, "quibbix-server: cannot find the game's scenes, which it replays games with\n");
        return kBadStart;
    }
    options.scenes = files.scenesFolder;
    if (dataFolder.empty()) {
        std::fprintf(stderr, "quibbix-server: no data folder: pass --data DIR\n");
        return kBadStart;
    }
    std::string error;
    // Comes before the database is opened, so a start that fails over its key leaves the schema
    // untouched.
    const auto key = loadOrMakeSigningKey(dataFolder, error);
    if (!key) {
        std::fprintf(stderr, "quibbix-server: %s\n", error.c_str());
        return kBadStart;
    }
    // The schema is brought up to date here, before the server object exists, so no request meets
    // an older one. This connection belongs to the block and is not the one requests use.
    try {
        Database db(options.database);
        for (const int number : migrate(db)) {
            std::fprintf(stderr, "quibbix-server: applied migration %03d\n", number);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "quibbix-server: %s\n", failure.what());
        return kNoDatabase;
    }
    if (options.unverified) {
        std::fprintf(stderr, "quibbix-server: --unverified: games are stored without being played again\n");
    }

    // Ctrl-C and SIGTERM end the serving on a thread of their own; the
    // workers never see them.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    // Threads inherit the signal mask of the thread that starts them, so this has to come before
    // the server and the waiter are made. sigwait() also needs the signals blocked: otherwise
    // their default action could end the process first.
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    // By default, writing to a connection the client has closed would kill the process; ignored,
    // the write just fails with an error.
    signal(SIGPIPE, SIG_IGN);

    // The options are passed as a copy, since host, port and page are still read below.
    LeaderboardServer server(options, *key);
    // The address is bound only after the page has loaded, and whichever step fails has set the
    // error. Binding apart from run() lets a taken port be reported before the serving line is
    // printed.
    if (!server.loadPage(error) || !server.bind(error)) {
        std::fprintf(stderr, "quibbix-server: %s\n", error.c_str());
        return kBadStart;
    }
    // The waiter sleeps until one of the two signals comes, then makes run() return by calling
    // stop(). It is an ordinary thread, so stop() is not bound by the limits on what a signal
    // handler may call.
    std::thread waiter([&server, stopping] {
        int signal = 0;
        sigwait(&stopping, &signal);
        server.stop();
    });
    // Not joined: if run() ended without a signal, a join would wait in sigwait() for one that may
    // not come.
    waiter.detach();
    const std::string address = "http://" + options.host + ":" + std::to_string(options.port) + "/";
    std::cout << "quibbix-server: serving " << address << " (the API under " << address << "v1/"
              << (options.page.empty() ? "" : ", the page at " + address) << ")" << std::endl;
    server.run();
    return 0;
}
