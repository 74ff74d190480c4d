#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Ref.h"
#include "services/GamesService.h"
#include "services/LocalLeaderboard.h"
#include "services/online/LeaderboardClient.h"

namespace quibbix {

class LeaderboardClient;
class LeaderboardOverlay;
class Runtime;

// The games service of a computer without one: a local profile that signs in
// as the saved player name, one leaderboard file beside the preferences
// (LocalLeaderboard), and the leaderboard view as an overlay over the game.
// A sign-in takes a short while on the frame clock, as an interactive one
// does, and every result comes in a frame's input step.
class LocalGamesService final : public GamesService {
public:
    // How long a sign-in takes, in seconds of frame time.
    static constexpr double kSignInSeconds = 0.5;

    // `leaderboardFile` empty: the board is kept in memory. `playerName` is
    // asked at each sign-in.
    LocalGamesService(Runtime& runtime, std::filesystem::path leaderboardFile,
                        std::function<std::string()> playerName);
    ~LocalGamesService() override;

    void initialize() override;
    void enableDebugLog(bool /*enabled*/) override {}
    void activate() override {}
    void signIn(Outcome done) override;
    void signOut() override { player_.reset(); }
    bool isSignedIn() override { return player_.has_value(); }
    void reportScore(std::int64_t score, const std::string& leaderboard, Outcome done) override;
    void showLeaderboard() override { viewAsked_ = true; }
    void deliver() override;
    bool awaitsDelivery() const override;
    // Frame time until a deliver() has something to do: the sign-in's end, a
    // kept report's next try, 0 while results wait, infinity when nothing is
    // under way.
    double idleSeconds() const override;

    bool overlayShown() const;
    // Escape: true when it closed the overlay (and so the key goes no further).
    bool closeOverlay() override;

    const LocalLeaderboard& leaderboard() const { return board_; }
    // A leaderboard server's board beside this computer's in the view; `mode`
    // names the mode being played, as the server does. `playDaily` starts a
    // game on today's challenge (none: the view offers no challenge).
    void setOnline(LeaderboardClient* online, std::function<std::string()> mode,
                   std::function<void(const LeaderboardClient::Ticket&)> playDaily) {
        online_ = online;
        onlineMode_ = std::move(mode);
        playDaily_ = std::move(playDaily);
    }
    const std::optional<std::string>& player() const { return player_; }

private:
    void openOverlay();

    Runtime& runtime_;
    LocalLeaderboard board_;
    std::function<std::string()> playerName_;
    std::optional<std::string> player_;
    // Sign-ins under way join the first one: they all end at its time.
    std::vector<Outcome> signIns_;
    double signInDone_ = 0.0;
    std::vector<std::pair<Outcome, bool>> arrived_;
    // Of the reports the board keeps until it can write them: each is
    // answered when they are written.
    std::vector<Outcome> keptReports_;
    bool viewAsked_ = false;
    Ref<LeaderboardOverlay> overlay_;
    LeaderboardClient* online_ = nullptr;
    std::function<std::string()> onlineMode_;
    std::function<void(const LeaderboardClient::Ticket&)> playDaily_;
};

}  // namespace quibbix
