#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "services/HttpClient.h"

namespace quibbix {

// The game's HTTP on a real client, each result of its plain GETs written
// into a replay as the `http` answer that gives a headless run the same result
// at the same frame. A call that reads its answer (a leaderboard server's
// JSON) is passed on unrecorded: it is the client's business, not the game's
// input.
class RecordedHttpClient final : public HttpClient {
public:
    RecordedHttpClient(std::unique_ptr<HttpClient> inner, std::function<void(const std::string&)> record)
        : inner_(std::move(inner)), record_(std::move(record)) {}
    void deliver() override { inner_->deliver(); }
    bool busy() const override { return inner_->busy(); }

    // The protocol's command for a result.
    static std::string answerOf(const HttpResult& result);

protected:
    std::uint64_t start(HttpCall call, Completion done) override;
    void cancel(std::uint64_t id) override { requests_.erase(id); }

private:
    std::unique_ptr<HttpClient> inner_;
    std::function<void(const std::string&)> record_;
    std::unordered_map<std::uint64_t, HttpRequest> requests_;
    std::uint64_t lastId_ = 0;
};

}  // namespace quibbix
