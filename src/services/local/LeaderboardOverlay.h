#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Reflection.h"
#include "services/online/LeaderboardClient.h"

namespace quibbix {

class GameObject;
class Runtime;

// The local games service's leaderboard view: a full-canvas popup of scene
// objects over the game, which takes every tap until its close button (or
// Escape, through the front end) removes it.
class LeaderboardOverlay : public Component {
public:
    struct Row {
        std::size_t place = 0;
        std::string name;
        std::int64_t score = 0;
        bool own = false;
    };

    // The ten best, then the player's own row when it is further down.
    static constexpr std::size_t kRowsShown = 10;

    // A new overlay on top of everything drawn so far.
    static LeaderboardOverlay& show(Runtime& runtime, const std::vector<Row>& rows);
    // With a leaderboard server: two tabs, Everyone (the server's board of
    // `mode`, by period) first and This computer (`rows`). Keys: E and C pick
    // the tab, A, W and T the period. With `playDaily`, a button (and the
    // key D) for today's challenge in `mode`: the ticket is fetched, and a
    // game started on it; meanwhile the button says "Loading...", and
    // "Offline" when none came.
    static LeaderboardOverlay& showTabs(Runtime& runtime, const std::vector<Row>& rows, LeaderboardClient& online,
                                        const std::string& mode,
                                        std::function<void(const LeaderboardClient::Ticket&)> playDaily = {});

    void close();
    void showEveryone();
    void showThisComputer();
    void showAllTime();
    void showThisWeek();
    void showToday();
    void playDaily();

    // What the Everyone tab says instead of rows, or "" when it shows them.
    const std::string& status() const { return status_; }
    // What the challenge's button says.
    const std::string& dailyStatus() const { return dailyStatus_; }

    static TypeInfo describe();

private:
    void fetch(const std::string& period);
    void drawRows();
    void showDailyStatus();

    Ref<GameObject> board_;
    std::vector<Row> local_;
    std::vector<Row> everyone_;
    LeaderboardClient* online_ = nullptr;
    std::string mode_;
    std::string period_ = "all";
    bool everyoneShown_ = false;
    std::string status_;
    std::function<void(const LeaderboardClient::Ticket&)> playDaily_;
    std::string dailyStatus_;
    Ref<GameObject> dailyButton_;
    // Bumped by each fetch: an answer to an earlier one is not shown.
    std::uint64_t fetches_ = 0;
};

}  // namespace quibbix
