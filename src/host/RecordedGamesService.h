#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "services/ForwardingGamesService.h"

namespace quibbix {

// A player's games service, each result written into a replay as the `games`
// answers that give a headless run's service the same result at the same
// frame (host/RecordedHttpClient does the same for HTTP).
class RecordedGamesService final : public ForwardingGamesService {
public:
    RecordedGamesService(std::unique_ptr<GamesService> inner, std::function<void(const std::string&)> record)
        : ForwardingGamesService(std::move(inner)), record_(std::move(record)) {}
    void signIn(Outcome done) override;
    void reportScore(std::int64_t score, const std::string& leaderboard, Outcome done) override;

private:
    std::function<void(const std::string&)> record_;
};

}  // namespace quibbix
