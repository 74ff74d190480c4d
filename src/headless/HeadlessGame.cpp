#include "headless/HeadlessGame.h"

#include <cstdio>
#include <istream>
#include <ostream>
#include <thread>

#include "game/data/GameGlobal.h"
#include "headless/ControlLines.h"
#include "host/RecordedHttpClient.h"
#include "services/AtomicFile.h"
#include "services/headless/HeadlessAddressOpener.h"
#include "services/headless/HeadlessAdsSdk.h"
#include "services/headless/HeadlessAudioOutput.h"
#include "services/headless/HeadlessGamesService.h"
#include "services/headless/HeadlessHttpClient.h"
#include "services/headless/HeadlessJavaBridge.h"

namespace quibbix {

namespace {

bool isQuit(const std::string& line) {
    return ControlSession::useOf(line) == CommandUse::Quit;
}

}  // namespace

HeadlessGame::HeadlessGame(Options options)
    : options_(std::move(options)),
      front_(FrontEnd::Options{.host = options_.host, .config = options_.config, .controlled = true}) {}

HeadlessGame::~HeadlessGame() = default;

bool HeadlessGame::start(const std::string& sceneNameOrFile, std::string& error) {
    if (!front_.open(sceneNameOrFile, error)) {
        return false;
    }
    goOnline();
    if (!prepare(sceneNameOrFile, error)) {
        return false;
    }
    begin();
    return true;
}

bool HeadlessGame::startFromText(const std::string& sceneJson, std::string& error) {
    if (!front_.openText(sceneJson, error) || !prepare("none", error)) {
        return false;
    }
    begin();
    return true;
}

bool HeadlessGame::prepare(const std::string& scene, std::string& error) {
    if (options_.startPreferences) {
        front_.setPreferences(*options_.startPreferences);
    }
    if (options_.recordFile.empty() && !options_.ticketGame) {
        return true;
    }
    // The preferences are part of where the run starts: a high score or a
    // setting changes what the same presses do.
    Replay header;
    header.seed = options_.host.seed;
    header.fps = options_.fps;
    header.version = Runtime::version();
    header.scene = scene;
    header.preferences = front_.preferences().toJson();
    // The player's token and unsent games are the client's, not the game's:
    // a replay is handed to others (a bug report, a server's public evidence).
    for (const char* key :
         {LeaderboardClient::kTokenKey, LeaderboardClient::kPlayerKey, LeaderboardClient::kQueueKey}) {
        header.preferences.erase(key);
    }
    if (options_.ticketGame) {
        ticketRecorder_.openInMemory(header);
    }
    return options_.recordFile.empty() || recorder_.open(options_.recordFile, header, error);
}

Json HeadlessGame::execute(const std::string& line) {
    // `quit` is left out: a replay goes on to take commands of its own. An
    // overlong line is refused and changes nothing: not worth a line either.
    const bool kept = !session_->finished() && !isQuit(line) && line.size() <= kLongestControlLine;
    const bool unrecorded = recorder_.isOpen() && kept && !recorder_.record(front_.runtime().frameCount(), line);
    if (ticketRecorder_.isOpen() && kept && !isRead(line)) {
        ticketRecorder_.record(front_.runtime().frameCount(), line);
    }
    Json reply = session_->execute(line);
    if (unrecorded) {
        // The command itself ran; the script learns that the replay ends before it.
        reply["record"] = recorder_.failure();
    }
    if (ticketWatch_) {
        watchTicketGame();
    }
    return reply;
}

Json HeadlessGame::inspect(const std::string& line) {
    return session_->execute(line);
}

void HeadlessGame::addFrameObserver(std::function<void()> observer) {
    front_.addBeforeFrame(std::move(observer));
}

void HeadlessGame::watchTicketGame() {
    ticketWatch_->observe();
    if (!ticketWatch_->ended() || !ticketRecorder_.isOpen()) {
        return;
    }
    // The game is over: its replay ends here, and is sent whole.
    const Json body{{"ticket", options_.ticketGame->ticket},
                    {"replay", ticketRecorder_.text()},
                    {"score", ticketWatch_->score()}};
    ticketRecorder_.close();
    if (leaderboard_ != nullptr) {
        // Sent at the session's end, once the game could have been played.
        endedGame_ = EndedGame{body["replay"].get<std::string>(), ticketWatch_->score(), ticketWatch_->endTime()};
        front_.log().info("the ticket's game has ended with a score of " + std::to_string(ticketWatch_->score()));
        return;
    }
    const auto& file = options_.ticketGame->submission;
    if (const auto problem = atomic_file::replaceFile(file, body.dump() + "\n")) {
        front_.log().error("cannot write the submission " + file.string() + ": " + *problem);
        return;
    }
    front_.log().info("the ticket's game has ended with a score of " + std::to_string(ticketWatch_->score()) +
                     "; its submission is in " + file.string());
}

bool HeadlessGame::replay(const std::vector<ReplayStep>& steps, std::string& error,
                          const std::function<bool()>& stopWhen) {
    // A real server answers when it answers, mostly in the middle of a wait:
    // the answer is recorded at its frame and is given there again.
    std::size_t i = 0;
    replayAnswers_ = [&] {
        while (i + 1 < steps.size() && !steps[i + 1].seconds && steps[i + 1].frame == front_.runtime().frameCount() &&
               isHttpAnswer(steps[i + 1].command)) {
            execute(steps[++i].command);
        }
    };
    struct Done {
        std::function<void()>& answers;
        ~Done() { answers = nullptr; }
    } done{replayAnswers_};
    for (; i < steps.size() && !finished(); ++i) {
        const auto frame = front_.runtime().frameCount();
        if (frame != steps[i].frame) {
            error = replayLeftItsRecording(steps, i, frame);
            return false;
        }
        if (steps[i].seconds) {
            if (recorder_.isOpen()) {
                recorder_.recordFrame(frame, *steps[i].seconds);
            }
            session_->advance(*steps[i].seconds);
        } else {
            execute(steps[i].command);
        }
        if (stopWhen && stopWhen()) {
            break;
        }
    }
    return true;
}

void HeadlessGame::begin() {
    EventStream& events = front_.runtime().events();
    FrontEnd::Services services;
    services.audio = std::make_unique<HeadlessAudioOutput>(events, front_.runtime().timeSource());
    services.addresses = std::make_unique<HeadlessAddressOpener>(events);
    if (realHttp_ != nullptr) {
        services.http = std::move(realHttp_);
    } else {
        services.http = std::make_unique<HeadlessHttpClient>(events);
    }
    services.ads = std::make_unique<HeadlessAdsSdk>(events);
    services.bridge = std::make_unique<HeadlessJavaBridge>(events);
    services.games = std::make_unique<HeadlessGamesService>(events);
    front_.begin(std::move(services));
    session_ = std::make_unique<ControlSession>(front_, options_.fps);
    front_.addFrameInput([this] {
        if (replayAnswers_) {
            replayAnswers_();
        }
    });
    session_->setShutdownHook([this] {
        sendLeaderboardGames();
        front_.host().shutDown();
        std::string lost = front_.host().unsavedPreferences().value_or("");
        if (!recorder_.failure().empty()) {
            lost += (lost.empty() ? "" : "; ") + recorder_.failure();
        }
        return lost;
    });
    if (options_.ticketGame) {
        ticketWatch_ = std::make_unique<GameWatch>(front_.runtime());
        front_.addBeforeFrame([this] { watchTicketGame(); });
    }
    // No window to lose: the game has the focus from the start.
    front_.runtime().notifyFocus(true);
}

int HeadlessGame::run(std::istream& in, std::ostream& out) {
    std::string line;
    while (!finished() && readControlLine(in, line)) {
        // A reply may echo bytes that are not UTF-8 (a bare-word string): they
        // become U+FFFD instead of aborting the run with preferences unsaved.
        out << execute(line).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        // A script that sends ahead gets its replies in one write; one that
        // waits for each reply gets it before the next read blocks.
        if (in.rdbuf()->in_avail() <= 0) {
            out.flush();
        }
    }
    shutDown();
    // The reason is on stderr already, logged when the write failed.
    return unsavedPreferences() || !recordingStopped().empty() ? 1 : 0;
}

int HeadlessGame::runBot(const Bot::Options& bot, std::ostream& out) {
    front_.host().deferWrites();
    // Events are for a script to read; the bot reads the scene.
    front_.runtime().events().setEnabled(false);
    Bot player(front_.runtime(), *session_, bot);
    const Bot::Result result = player.play();
    shutDown();
    Bot::report(result, bot, out);
    if (!result.error.empty()) {
        std::fprintf(stderr, "quibbix: bot: %s\n", result.error.c_str());
    }
    // The log, which said why at the failed write, is not echoed for the bot.
    const auto unsaved = unsavedPreferences();
    if (unsaved) {
        std::fprintf(stderr, "quibbix: bot: %s\n", unsaved->c_str());
    }
    return result.error.empty() && !unsaved ? 0 : 1;
}

namespace {

// Real HTTP against a headless clock: waits in real time, bounded.
template <typename Done>
void pumpUntil(HttpClient& http, LeaderboardClient& client, double& now, double seconds, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        now += 0.005;
        client.update(now);
        http.deliver();
    }
}

constexpr double kOnlineWaitSeconds = 20.0;

}  // namespace

void HeadlessGame::goOnline() {
    if (!options_.realHttp) {
        return;
    }
    // The game's own GETs answered for real are its input: each goes into the
    // recordings as the command a headless replay answers them with.
    realHttp_ = std::make_unique<RecordedHttpClient>(options_.realHttp(front_.log()), [this](const std::string& answer) {
        const auto frame = front_.runtime().frameCount();
        if (recorder_.isOpen()) {
            recorder_.record(frame, answer);
        }
        if (ticketRecorder_.isOpen()) {
            ticketRecorder_.record(frame, answer);
        }
    });
    online_ = realHttp_.get();
    if (options_.config.leaderboardServer.empty() || options_.ticketGame) {
        return;
    }
    leaderboard_ = std::make_unique<LeaderboardClient>(*online_, front_.preferences(), front_.log(),
                                                       options_.config.leaderboardServer, "Player");
    leaderboard_->setMode(LeaderboardClient::modeOf(front_.preferences().getString(GameGlobal::GAMETYPE)));
    bool answered = false;
    bool signedIn = false;
    leaderboard_->signIn([&](bool ok) {
        answered = true;
        signedIn = ok;
    });
    double now = 0.0;
    pumpUntil(*online_, *leaderboard_, now, kOnlineWaitSeconds, [&] {
        return (answered && !signedIn) || leaderboard_->ticket().has_value() || (signedIn && !online_->busy());
    });
    onlineTicket_ = leaderboard_->takeTicket();
    if (!onlineTicket_ || onlineTicket_->version != Runtime::version()) {
        front_.log().info("no leaderboard ticket: this session's games are local");
        onlineTicket_.reset();
        return;
    }
    // The session is the ticket's game from its start, as the server will play it.
    ticketAt_ = std::chrono::steady_clock::now();
    const std::string& mode = onlineTicket_->mode;
    front_.preferences().setString(GameGlobal::GAMETYPE, mode == "truefalse" ? GameGlobal::TrueFalseGameType
                                                         : mode == "fill"    ? GameGlobal::FillBlanksGameType
                                                                             : GameGlobal::AnswerGameType);
    options_.host.seed = onlineTicket_->seed;
    front_.runtime().random().reseed(onlineTicket_->seed);
    options_.ticketGame = Options::TicketGame{onlineTicket_->ticket, {}};
    front_.log().info("signed in to the leaderboard server: the first game is played on its ticket");
}

void HeadlessGame::sendLeaderboardGames() {
    if (leaderboard_ == nullptr) {
        return;
    }
    double now = 0.0;
    if (endedGame_ && onlineTicket_) {
        // The server takes no game back sooner than it lasts.
        const auto due = ticketAt_ + std::chrono::duration<double>(endedGame_->seconds + 0.5);
        std::this_thread::sleep_until(due);
        leaderboard_->submit(*onlineTicket_, endedGame_->replay, endedGame_->score);
        endedGame_.reset();
    }
    pumpUntil(*online_, *leaderboard_, now, kOnlineWaitSeconds,
              [&] { return leaderboard_->queued() == 0 && !online_->busy(); });
    if (leaderboard_->queued() > 0) {
        front_.log().info(std::to_string(leaderboard_->queued()) +
                          " leaderboard games could not be sent: they wait for the next session");
    }
}

}  // namespace quibbix
