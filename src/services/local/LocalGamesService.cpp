/*
 * Plays the part of a games service on this computer, with sign-in, score reports and the
 * leaderboard view. Requests queue their callbacks, and deliver() later runs them with the
 * outcome, so a caller is not answered from inside its own call. idleSeconds() tells how long
 * deliver() can wait before it has work. Scores go through board_, and the view is a
 * LeaderboardOverlay built from its ranking.
 */
#include "services/local/LocalGamesService.h"

#include <algorithm>
#include <limits>

#include "engine/GameObject.h"
#include "engine/JsonInput.h"
#include "engine/Runtime.h"
#include "services/local/LeaderboardOverlay.h"

namespace quibbix {

LocalGamesService::LocalGamesService(Runtime& runtime, std::filesystem::path leaderboardFile,
                                         std::function<std::string()> playerName)
    : runtime_(runtime), board_(std::move(leaderboardFile), runtime.log()), playerName_(std::move(playerName)) {}

LocalGamesService::~LocalGamesService() = default;

void LocalGamesService::initialize() {
    runtime_.log().info(board_.path().empty()
                            ? std::string("games service: a local profile, with a leaderboard kept in memory")
                            : "games service: a local profile, with its leaderboard in " +
                                  quotedName(board_.path().string(), 4096));
}

void LocalGamesService::signIn(Outcome done) {
    // Only the first request starts the clock; those made while it runs join it and are answered
    // together.
    if (signIns_.empty()) {
        signInDone_ = runtime_.time() + kSignInSeconds;
    }
    signIns_.push_back(std::move(done));
}

void LocalGamesService::reportScore(std::int64_t score, const std::string& /*leaderboard*/, Outcome done) {
    // One board for the whole app; a score without a signed-in player has
    // nobody to go to, as with a real service.
    if (!player_) {
        arrived_.emplace_back(std::move(done), false);
        return;
    }
    const LocalLeaderboard::Report report = board_.record(*player_, score, runtime_.time());
    // A kept report gets no answer yet: its callback waits until retryKept() succeeds in
    // deliver(), and is then told true.
    if (report == LocalLeaderboard::Report::Kept) {
        keptReports_.push_back(std::move(done));
    } else {
        arrived_.emplace_back(std::move(done), report == LocalLeaderboard::Report::Saved);
    }
}

bool LocalGamesService::awaitsDelivery() const {
    return !signIns_.empty() || !arrived_.empty() || viewAsked_ ||
           (!keptReports_.empty() && board_.idleSeconds(runtime_.time()) <= 0.0);
}

void LocalGamesService::deliver() {
    if (!keptReports_.empty() && board_.retryKept(runtime_.time())) {
        for (Outcome& done : keptReports_) {
            arrived_.emplace_back(std::move(done), true);
        }
        keptReports_.clear();
    }
    // Taken out first, because a callback may report another score and so append to arrived_; that
    // answer waits for the next deliver().
    auto arrived = std::move(arrived_);
    arrived_.clear();
    // The small margin keeps rounding in the frame clock from putting sign-in off by a frame.
    if (!signIns_.empty() && runtime_.time() + 1e-9 >= signInDone_) {
        // The name is read when sign-in completes, not when it was asked for. One that cleans to
        // nothing fails the sign-in and leaves player_ as it was.
        const std::string name = playerName_ ? playerName_() : std::string();
        const bool signedIn = !LocalLeaderboard::cleanName(name).empty();
        if (signedIn) {
            player_ = name;
        }
        for (Outcome& done : signIns_) {
            arrived.emplace_back(std::move(done), signedIn);
        }
        signIns_.clear();
    }
    // Comes after sign-in, so a player signed in by this same call is already marked in the view.
    if (viewAsked_) {
        viewAsked_ = false;
        openOverlay();
    }
    for (auto& [done, outcome] : arrived) {
        if (done) {
            done(outcome);
        }
    }
}

// Takes the nearest of the retry and the sign-in: due at 2.5 with the clock at 2.0 gives 0.5, and
// infinity means nothing is pending.
double LocalGamesService::idleSeconds() const {
    if (!arrived_.empty() || viewAsked_) {
        return 0.0;
    }
    const double retry = keptReports_.empty() ? std::numeric_limits<double>::infinity()
                                              : board_.idleSeconds(runtime_.time());
    if (signIns_.empty()) {
        return retry;
    }
    return std::min(retry, std::max(0.0, signInDone_ - runtime_.time()));
}

void LocalGamesService::openOverlay() {
    if (overlayShown()) {
        return;
    }
    const auto& ranking = board_.ranking();
    // Places count from 1, so 0 matches no row.
    const std::size_t own = player_ ? board_.placeOf(*player_) : 0;
    std::vector<LeaderboardOverlay::Row> rows;
    for (std::size_t i = 0; i < ranking.size() && i < LeaderboardOverlay::kRowsShown; ++i) {
        rows.push_back({i + 1, ranking[i].name, ranking[i].score, own == i + 1});
    }
    // A player in 14th place follows the ten best as an eleventh row, read from ranking[13].
    if (own > LeaderboardOverlay::kRowsShown) {
        rows.push_back({own, ranking[own - 1].name, ranking[own - 1].score, true});
    }
    overlay_ = Ref<LeaderboardOverlay>(online_ != nullptr
                                           ? &LeaderboardOverlay::showTabs(runtime_, rows, *online_, onlineMode_(), playDaily_)
                                           : &LeaderboardOverlay::show(runtime_, rows));
}

bool LocalGamesService::overlayShown() const {
    // The overlay's own Close button does not notify this class; the Ref turning null is what
    // shows it has gone.
    return overlay_.get() != nullptr;
}

bool LocalGamesService::closeOverlay() {
    LeaderboardOverlay* overlay = overlay_.get();
    if (overlay == nullptr) {
        return false;
    }
    overlay->close();
    overlay_.reset();
    return true;
}

}  // namespace quibbix
