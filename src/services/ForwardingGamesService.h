#pragma once

#include <memory>
#include <string>
#include <utility>

#include "services/GamesService.h"

namespace quibbix {

// A games service that hands every call on to another one, which it owns: a
// front end's decorator (recording each result for a replay, mirroring the
// leaderboard's file) overrides only the calls it adds to.
class ForwardingGamesService : public GamesService {
public:
    explicit ForwardingGamesService(std::unique_ptr<GamesService> inner) : inner_(std::move(inner)) {}

    void initialize() override { inner_->initialize(); }
    void enableDebugLog(bool enabled) override { inner_->enableDebugLog(enabled); }
    void activate() override { inner_->activate(); }
    void signIn(Outcome done) override { inner_->signIn(std::move(done)); }
    void signOut() override { inner_->signOut(); }
    bool isSignedIn() override { return inner_->isSignedIn(); }
    void reportScore(std::int64_t score, const std::string& leaderboard, Outcome done) override {
        inner_->reportScore(score, leaderboard, std::move(done));
    }
    void showLeaderboard() override { inner_->showLeaderboard(); }
    void deliver() override { inner_->deliver(); }
    bool awaitsDelivery() const override { return inner_->awaitsDelivery(); }
    double idleSeconds() const override { return inner_->idleSeconds(); }
    bool closeOverlay() override { return inner_->closeOverlay(); }

private:
    std::unique_ptr<GamesService> inner_;
};

}  // namespace quibbix
