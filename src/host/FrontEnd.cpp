/*
 * Puts a game host, a player's input and the platform's services together and drives them frame by
 * frame. The services are built on an opened host and handed to begin(), after which step() moves
 * their answers into each frame before running it. With a leaderboard server set, localGames() may
 * also make a ticket game, which sees taps through a gate and is told of inputs, service answers
 * and frames. localGames() must therefore run before begin(), where the recording wrappers are
 * added only if a ticket game exists.
 */
#include "host/FrontEnd.h"

#include <algorithm>

#include "game/data/GameGlobal.h"
#include "game/data/PlayerRecord.h"
#include "host/RecordedGamesService.h"
#include "host/RecordedHttpClient.h"
#include "host/ReplayFormat.h"
#include "services/local/HouseAdsSdk.h"
#include "services/local/LocalGamesService.h"
#include "services/local/LocalServiceTypes.h"

namespace quibbix {

namespace {

GameHost::Options hostOptions(const FrontEnd::Options& options) {
    GameHost::Options host = options.host;
    if (options.localServices) {
        // The front end's own hook is copied into the new one before being replaced, so both run:
        // the local types first, then the extra ones.
        host.extraTypes = [extra = options.host.extraTypes](TypeRegistry& types) {
            registerLocalServiceTypes(types);
            if (extra) {
                extra(types);
            }
        };
    }
    return host;
}

}  // namespace

// hostOptions() reads the member options_, since the parameter has been moved from by then. This
// relies on options_ and log_ being declared before host_, and host_ before input_.
FrontEnd::FrontEnd(Options options)
    : options_(std::move(options)), host_(hostOptions(options_), log_), input_(host_.runtime()) {}

FrontEnd::~FrontEnd() = default;

void FrontEnd::setPreferences(const nlohmann::json& values) {
    for (const auto& [key, value] : values.items()) {
        if (value.is_string()) {
            host_.preferences().setString(key, value.get<std::string>());
        } else {
            // Whatever is not a string must be a number or a boolean: get() throws on null, an
            // array or an object. A fraction is cut, so 2.7 is stored as 2.
            host_.preferences().setInt(key, value.get<std::int32_t>());
        }
    }
}

std::unique_ptr<AdsSdk> FrontEnd::houseAds(AddressOpener& opener) {
    auto ads = std::make_unique<HouseAdsSdk>(host_.runtime(), opener, options_.config.otherAppStoreUrl);
    // Only a borrowed pointer is kept; the caller owns the ads and normally gives them back
    // through begin().
    houseAds_ = ads.get();
    return ads;
}

std::unique_ptr<GamesService> FrontEnd::localGames(std::filesystem::path leaderboardFile, HttpClient& http) {
    auto games = std::make_unique<LocalGamesService>(host_.runtime(), std::move(leaderboardFile),
                                                     [this] { return PlayerRecord::playerName(host_.preferences()); });
    // With no server set there is no client and no ticket game, and the games service stays local.
    if (!options_.config.leaderboardServer.empty()) {
        PreferenceStore& preferences = host_.preferences();
        leaderboard_ = std::make_unique<LeaderboardClient>(http, preferences, log_, options_.config.leaderboardServer,
                                                           PlayerRecord::playerName(preferences));
        // Reads the preference at each call, so the games service follows a change of mode. The
        // reference needs the store that open() made.
        const auto mode = [&preferences] { return LeaderboardClient::modeOf(preferences.getString(GameGlobal::GAMETYPE)); };
        leaderboard_->setMode(mode());
        if (options_.ticketGames) {
            // The callback looks at houseAds_ when it runs, so houseAds() may be called before or
            // after this, or not at all.
            ticketGame_ = std::make_unique<TicketGame>(host_, input_, *leaderboard_, log_, [this](bool held) {
                if (houseAds_ != nullptr) {
                    houseAds_->hold(held);
                }
            });
            // A tap for which the gate returns true stops there and does not reach the runtime.
            input_.setTapGate([this](const HitResult& hit, Vec2 point) { return ticketGame_->gate(hit, point); });
            games->setOnline(leaderboard_.get(), mode,
                             [this](const LeaderboardClient::Ticket& ticket) { ticketGame_->playDaily(ticket); });
        } else {
            games->setOnline(leaderboard_.get(), mode, {});
        }
        leaderboard_->signIn();
    }
    return games;
}

void FrontEnd::begin(Services services) {
    services_ = std::move(services);
    // Taken before the wrapping below, which moves the owning pointers but leaves the objects
    // where they are.
    givenHttp_ = services_.http.get();
    givenGames_ = services_.games.get();
    if (ticketGame_ != nullptr) {
        // The services' answers are a leaderboard game's input: the server's
        // replay gives them at the same frames. The leaderboard client's own
        // calls pass unrecorded.
        const auto record = [this](const std::string& answer) { ticketGame_->recordAnswer(answer); };
        services_.http = std::make_unique<RecordedHttpClient>(std::move(services_.http), record);
        services_.games = std::make_unique<RecordedGamesService>(std::move(services_.games), record);
    }
    // Made after the wrapping, so the game's calls go through the recorders. It holds references,
    // so each service named here must be non-null, and it is a member because the host keeps its
    // address.
    platform_.emplace(Platform{host_.preferences(), *services_.audio, *services_.addresses, options_.config,
                               *services_.http, *services_.ads, *services_.bridge, *services_.games});
    host_.begin(*platform_);
}

void FrontEnd::step(double seconds) {
    if (ticketGame_ != nullptr) {
        ticketGame_->beforeFrame();
    }
    // Asked after beforeFrame(), which may just have started a game; that game's first frame
    // already has to keep the limits below.
    if (ticketGame_ == nullptr || !ticketGame_->playing()) {
        frame(seconds);
        return;
    }
    // A leaderboard game runs only frames its replay may hold: none shorter
    // than the server plays (an input's catch-up), a long one (a sleep) as
    // frames of at most the longest a replay takes. The game's clock may run
    // ahead of the front end's by the few milliseconds made up.
    seconds = std::max(seconds, TicketGame::kShortestFrame);
    // A step of 2.5 times the longest frame runs as two longest frames and a half one. playing()
    // is asked again each time because a frame can end the game, and what is left then goes as a
    // single frame.
    while (seconds > kLongestReplayFrame && ticketGame_->playing()) {
        frame(kLongestReplayFrame);
        seconds -= kLongestReplayFrame;
    }
    // The subtraction can leave a remainder below the shortest frame, so the lower limit is
    // applied again.
    frame(std::max(seconds, TicketGame::kShortestFrame));
}

void FrontEnd::frame(double seconds) {
    Runtime& runtime = host_.runtime();
    // Only while a request is out, so that an idle frame queues nothing. An
    // answer the protocol gave is queued by its command already; this one
    // then finds nothing left.
    if (services_.http->busy()) {
        runtime.queueInput([this] { services_.http->deliver(); });
    }
    for (const auto& input : frameInputs_) {
        input();
    }
    // Between frames, after the pass's own input: the input step.
    services_.ads->deliver();
    if (services_.games->awaitsDelivery()) {
        runtime.queueInput([this] { services_.games->deliver(); });
    }
    if (!options_.controlled) {
        input_.advance(seconds);
    }
    if (services_.leaderboardHttp != nullptr && services_.leaderboardHttp->busy()) {
        services_.leaderboardHttp->deliver();
    }
    // Under the protocol the client is updated only if it has an HTTP client of its own; otherwise
    // its requests would go out on the game's, which commands answer.
    if (leaderboard_ != nullptr && (!options_.controlled || services_.leaderboardHttp != nullptr)) {
        leaderboard_->update(runtime.time());
    }
    for (const auto& observer : beforeFrame_) {
        observer();
    }
    // Read before the frame runs, so that afterFrame() gets the count the frame started from.
    const std::uint64_t number = runtime.frameCount();
    host_.frame(seconds);
    if (ticketGame_ != nullptr) {
        ticketGame_->afterFrame(number, seconds);
    }
}

void FrontEnd::noteInput(const std::string& command) {
    if (ticketGame_ != nullptr) {
        ticketGame_->record(command);
    }
}

void FrontEnd::notifyFocus(bool focused) {
    noteInput(focused ? "focus true" : "focus false");
    host_.runtime().notifyFocus(focused);
}

// The smallest wait wins: with the host idle for 3 s and an ad due in 0.5 s, the result is 0.5. It
// needs begin() to have run, as the services are used unchecked.
double FrontEnd::idleSeconds() const {
    double idle = std::min({host_.idleSeconds(), services_.http->idleSeconds(), services_.ads->idleSeconds(),
                            services_.games->idleSeconds()});
    if (!options_.controlled) {
        idle = std::min(idle, input_.caretIdleSeconds());
    }
    if (services_.leaderboardHttp != nullptr) {
        idle = std::min(idle, services_.leaderboardHttp->idleSeconds());
    }
    // A game about to start needs the next step at once, since beforeFrame() is called there.
    if (ticketGame_ != nullptr && ticketGame_->starting()) {
        idle = 0.0;
    }
    return idle;
}

// One press closes at most one thing, the leaderboard before an ad. escapeTaken_ then answers
// further downs with Held until escapeUp() clears it.
FrontEnd::Escape FrontEnd::escapeDown(bool repeat) {
    if (escapeTaken_) {
        return Escape::Held;
    }
    if (services_.games->closeOverlay()) {
        escapeTaken_ = true;
        return Escape::ClosedLeaderboard;
    }
    if (!repeat && services_.ads->closeTopAd()) {
        escapeTaken_ = true;
        return Escape::ClosedAd;
    }
    return Escape::ToTheGame;
}

bool FrontEnd::escapeUp() {
    const bool taken = escapeTaken_;
    escapeTaken_ = false;
    return taken;
}

}  // namespace quibbix
