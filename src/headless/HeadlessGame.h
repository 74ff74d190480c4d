#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "headless/Bot.h"
#include "headless/ControlSession.h"
#include "host/GameWatch.h"
#include "headless/Replay.h"
#include "host/FrontEnd.h"
#include "host/GameHost.h"
#include "services/AppConfig.h"
#include "services/online/LeaderboardClient.h"

namespace quibbix {

// The headless front end: fixed clock, recording services, the control
// protocol. The executable and the end-to-end tests share it.
class HeadlessGame {
public:
    struct Options {
        GameHost::Options host;
        double fps = 60.0;
        AppConfig config;
        // Given: the preferences the game starts from, set over the store's
        // own before the scene comes alive (a replay's).
        std::optional<nlohmann::json> startPreferences;
        // Given: every command is recorded there as a replay.
        std::filesystem::path recordFile;
        // Given: the session's first game is one on a leaderboard server's
        // ticket (the session runs on its seed); when that game ends, the
        // body to submit it with is written to `submission` instead of sent.
        struct TicketGame {
            std::string ticket;
            std::filesystem::path submission;
        };
        std::optional<TicketGame> ticketGame;
        // Given (--online): the session speaks real HTTP through this client
        // instead of the recorded one. With the settings' leaderboardServer
        // set, it then signs in before the start, plays its first game on a
        // ticket the server gave, and submits it at the end of the session.
        std::function<std::unique_ptr<HttpClient>(Log&)> realHttp;
    };

    explicit HeadlessGame(Options options);
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    // Reads the whole start scene before anything is written; "none" loads nothing.
    bool start(const std::string& sceneNameOrFile, std::string& error);
    bool startFromText(const std::string& sceneJson, std::string& error);
    // After a failed start: another game holds the preference file.
    bool preferencesInUse() const { return front_.host().preferencesInUse(); }

    // Commands from `in`, one JSON reply per line to `out`, until `quit` or the
    // end of input; then the last write. The exit status: 0, or 1 when the
    // preferences could not be saved.
    int run(std::istream& in, std::ostream& out);

    // Plays the bot's games in process, writes the preferences once at the
    // end and prints the bot's report to `out`. The exit status: 0, or 1 when
    // the games did not all end or the preferences could not be saved.
    int runBot(const Bot::Options& bot, std::ostream& out);
    std::uint64_t preferenceWrites() const { return front_.host().preferenceWrites(); }

    // Runs one command, recorded when the game records. A reply whose line
    // could not be recorded says so in "record".
    Json execute(const std::string& line);
    // Runs one command without recording it: a look at where a replay ended.
    Json inspect(const std::string& line);
    // Runs a replay's commands, each at its recorded frame; false, with the
    // reason, where the run has left the recording.
    // `stopWhen`, asked after each step, ends the run early (true).
    bool replay(const std::vector<ReplayStep>& steps, std::string& error,
                const std::function<bool()>& stopWhen = {});
    // Called between frames, right before each one.
    void addFrameObserver(std::function<void()> observer);
    bool finished() const { return session_->finished(); }
    void shutDown() { session_->shutDown(); }
    // After shutDown(): why some preferences are not on disk, if they are not.
    std::optional<std::string> unsavedPreferences() const { return front_.host().unsavedPreferences(); }
    // Why the recording stopped before the end; empty when it did not.
    const std::string& recordingStopped() const { return recorder_.failure(); }

    Runtime& runtime() { return front_.runtime(); }
    PreferenceStore& preferences() { return front_.preferences(); }
    Log& log() { return front_.log(); }

private:
    // Between the open and the scene's start: the start preferences, the recording.
    bool prepare(const std::string& scene, std::string& error);
    void begin();
    void watchTicketGame();
    // Signs in and takes a ticket for the mode about to be played; false
    // leaves the session a local one.
    void goOnline();
    // Sends what waits, once its game could have been played, for a bounded time.
    void sendLeaderboardGames();

    Options options_;
    FrontEnd front_;
    std::unique_ptr<ControlSession> session_;
    ReplayRecorder recorder_;
    ReplayRecorder ticketRecorder_;
    std::unique_ptr<GameWatch> ticketWatch_;
    // Online: the real client until begin() hands it to the front end, and
    // where it is after.
    std::unique_ptr<HttpClient> realHttp_;
    HttpClient* online_ = nullptr;
    std::unique_ptr<LeaderboardClient> leaderboard_;
    std::optional<LeaderboardClient::Ticket> onlineTicket_;
    std::chrono::steady_clock::time_point ticketAt_;
    // The ended ticket game, until it is handed to the leaderboard client.
    struct EndedGame {
        std::string replay;
        std::int32_t score = 0;
        double seconds = 0.0;
    };
    std::optional<EndedGame> endedGame_;
    // While a replay runs: gives the recorded HTTP answers due at this frame.
    std::function<void()> replayAnswers_;
};

}  // namespace quibbix
