#include "host/RecordedHttpClient.h"

namespace quibbix {

std::string RecordedHttpClient::answerOf(const HttpResult& result) {
    const bool statusOk = result.ok() && result.status >= 100 && result.status < 400;
    const bool statusRefused = !result.ok() && result.status >= 400 && result.status <= 599;
    if (statusOk || statusRefused) {
        return "http " + std::to_string(result.status);
    }
    // A success whose status is hidden (the page's probe of another origin
    // gives 0) is replayed as a success.
    return result.ok() ? std::string("http 200") : std::string("http fail");
}

std::uint64_t RecordedHttpClient::start(HttpCall call, Completion done) {
    const std::uint64_t id = ++lastId_;
    if (call.method != "GET" || call.maxResponseBytes > 0) {
        requests_.emplace(id, inner_->send(std::move(call), std::move(done)));
        return id;
    }
    requests_.emplace(id, inner_->get(call.url, [this, done = std::move(done)](const HttpResult& result) {
        record_(answerOf(result));
        done(result);
    }));
    return id;
}

}  // namespace quibbix
