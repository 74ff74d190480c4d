#include "headless/HeadlessGame.h"

#include <cstdio>
#include <thread>
#include <istream>
#include <ostream>

#include "game/data/GameGlobal.h"
#include "headless/ControlLines.h"
#include "host/RecordedHttpClient.h"
#include "services/AtomicFile.h"

namespace quibbix {

namespace {

bool isQuit(const std::string& line) {
    const auto begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return false;
    }
    const auto end = line.find_first_of(" \t\r", begin);
    return line.compare(begin, end == std::string::npos ? std::string::npos : end - begin, "quit") == 0;
}

}  // namespace

HeadlessGame::HeadlessGame(Options options)
    : options_(std::move(options)),
      host_(options_.host),
      audio_(host_.runtime().events(), host_.runtime().timeSource()),
      addresses_(host_.runtime().events()),
      http_(host_.runtime().events()),
      ads_(host_.runtime().events()),
      bridge_(host_.runtime().events()),
      games_(host_.runtime().events()) {}

HeadlessGame::~HeadlessGame() {
    session_.reset();
    host_.tearDown();
}

bool HeadlessGame::start(const std::string& sceneNameOrFile, std::string& error) {
    if (!host_.open(sceneNameOrFile, error)) {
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
    if (!host_.openText(sceneJson, error) || !prepare("none", error)) {
        return false;
    }
    begin();
    return true;
}

bool HeadlessGame::prepare(const std::string& scene, std::string& error) {
    if (options_.startPreferences) {
        for (const auto& [key, value] : options_.startPreferences->items()) {
            if (value.is_string()) {
                host_.preferences().setString(key, value.get<std::string>());
            } else {
                host_.preferences().setInt(key, value.get<std::int32_t>());
            }
        }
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
    header.preferences = host_.preferences().toJson();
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
    const bool unrecorded = recorder_.isOpen() && kept && !recorder_.record(host_.runtime().frameCount(), line);
    if (ticketRecorder_.isOpen() && kept && !isRead(line)) {
        ticketRecorder_.record(host_.runtime().frameCount(), line);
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
    session_->addFrameInput(std::move(observer));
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
        host_.log().info("the ticket's game has ended with a score of " + std::to_string(ticketWatch_->score()));
        return;
    }
    const auto& file = options_.ticketGame->submission;
    if (const auto problem = atomic_file::replaceFile(file, body.dump() + "\n")) {
        host_.log().error("cannot write the submission " + file.string() + ": " + *problem);
        return;
    }
    host_.log().info("the ticket's game has ended with a score of " + std::to_string(ticketWatch_->score()) +
                     "; its submission is in " + file.string());
}

bool HeadlessGame::replay(const std::vector<ReplayStep>& steps, std::string& error,
                          const std::function<bool()>& stopWhen) {
    // A real server answers when it answers, mostly in the middle of a wait:
    // the answer is recorded at its frame and is given there again.
    std::size_t i = 0;
    replayAnswers_ = [&] {
        while (i + 1 < steps.size() && !steps[i + 1].seconds && steps[i + 1].frame == host_.runtime().frameCount() &&
               isHttpAnswer(steps[i + 1].command)) {
            execute(steps[++i].command);
        }
    };
    struct Done {
        std::function<void()>& answers;
        ~Done() { answers = nullptr; }
    } done{replayAnswers_};
    for (; i < steps.size() && !finished(); ++i) {
        const auto frame = host_.runtime().frameCount();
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
    platform_.emplace(
        Platform{host_.preferences(), audio_, addresses_, options_.config, http(), ads_, bridge_, games_});
    session_ = std::make_unique<ControlSession>(host_.runtime(), input_, host_.preferences(), options_.fps);
    if (realHttp_ == nullptr) {
        session_->setHttp(http_);
    } else {
        session_->addFrameInput([this] {
            if (realHttp_->busy()) {
                host_.runtime().queueInput([this] { realHttp_->deliver(); });
            }
        });
    }
    session_->addFrameInput([this] {
        if (replayAnswers_) {
            replayAnswers_();
        }
    });
    session_->setAds(&ads_);
    session_->addFrameInput([this] { ads_.deliver(); });
    session_->setBridge(bridge_);
    session_->setGamesService(&games_);
    session_->addFrameInput([this] {
        if (games_.awaitsDelivery()) {
            host_.runtime().queueInput([this] { games_.deliver(); });
        }
    });
    session_->setShutdownHook([this] {
        sendLeaderboardGames();
        host_.shutDown();
        std::string lost = host_.unsavedPreferences().value_or("");
        if (!recorder_.failure().empty()) {
            lost += (lost.empty() ? "" : "; ") + recorder_.failure();
        }
        return lost;
    });
    if (options_.ticketGame) {
        ticketWatch_ = std::make_unique<GameWatch>(host_.runtime());
        session_->addFrameInput([this] { watchTicketGame(); });
    }
    host_.begin(*platform_);
    // No window to lose: the game has the focus from the start.
    host_.runtime().notifyFocus(true);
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
    host_.deferWrites();
    // Events are for a script to read; the bot reads the scene.
    host_.runtime().events().setEnabled(false);
    Bot player(host_.runtime(), *session_, bot);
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

HttpClient& HeadlessGame::http() {
    return realHttp_ != nullptr ? *realHttp_ : static_cast<HttpClient&>(http_);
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
    realHttp_ = std::make_unique<RecordedHttpClient>(options_.realHttp(host_.log()), [this](const std::string& answer) {
        const auto frame = host_.runtime().frameCount();
        if (recorder_.isOpen()) {
            recorder_.record(frame, answer);
        }
        if (ticketRecorder_.isOpen()) {
            ticketRecorder_.record(frame, answer);
        }
    });
    if (options_.config.leaderboardServer.empty() || options_.ticketGame) {
        return;
    }
    leaderboard_ = std::make_unique<LeaderboardClient>(*realHttp_, host_.preferences(), host_.log(),
                                                       options_.config.leaderboardServer, "Player");
    leaderboard_->setMode(LeaderboardClient::modeOf(host_.preferences().getString(GameGlobal::GAMETYPE)));
    bool answered = false;
    bool signedIn = false;
    leaderboard_->signIn([&](bool ok) {
        answered = true;
        signedIn = ok;
    });
    double now = 0.0;
    pumpUntil(*realHttp_, *leaderboard_, now, kOnlineWaitSeconds, [&] {
        return (answered && !signedIn) || leaderboard_->ticket().has_value() || (signedIn && !realHttp_->busy());
    });
    onlineTicket_ = leaderboard_->takeTicket();
    if (!onlineTicket_ || onlineTicket_->version != Runtime::version()) {
        host_.log().info("no leaderboard ticket: this session's games are local");
        onlineTicket_.reset();
        return;
    }
    // The session is the ticket's game from its start, as the server will play it.
    ticketAt_ = std::chrono::steady_clock::now();
    const std::string& mode = onlineTicket_->mode;
    host_.preferences().setString(GameGlobal::GAMETYPE, mode == "truefalse" ? GameGlobal::TrueFalseGameType
                                                        : mode == "fill"    ? GameGlobal::FillBlanksGameType
                                                                            : GameGlobal::AnswerGameType);
    options_.host.seed = onlineTicket_->seed;
    host_.runtime().random().reseed(onlineTicket_->seed);
    options_.ticketGame = Options::TicketGame{onlineTicket_->ticket, {}};
    host_.log().info("signed in to the leaderboard server: the first game is played on its ticket");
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
    pumpUntil(*realHttp_, *leaderboard_, now, kOnlineWaitSeconds,
              [&] { return leaderboard_->queued() == 0 && !realHttp_->busy(); });
    if (leaderboard_->queued() > 0) {
        host_.log().info(std::to_string(leaderboard_->queued()) +
                         " leaderboard games could not be sent: they wait for the next session");
    }
}

}  // namespace quibbix
