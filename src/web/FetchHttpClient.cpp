/*
 * A request's completion waits in running_ under its id until the page calls finished(), then
 * moves with its result to finished_, where deliver() runs it. No completion runs inside start():
 * a refused address is queued like an answer. The owner therefore has to keep calling deliver().
 */
#include "web/FetchHttpClient.h"

#include <algorithm>

#include "game/WebAddress.h"
#include "web/Browser.h"

namespace quibbix {

FetchHttpClient::~FetchHttpClient() {
    // Completions still waiting are dropped without being called.
    for (const auto& [id, done] : running_) {
        browser::httpCancel(static_cast<std::uint32_t>(id));
    }
}

std::uint64_t FetchHttpClient::start(HttpCall call, Completion done) {
    const std::uint32_t id = nextId_++;
    if (!isWebAddress(call.url)) {
        finished_.push_back(
            Finished{id, std::move(done), HttpResult{0, "only http and https addresses are fetched", {}}});
        return id;
    }
    // Entered before the page is asked, since finished() ignores an id it can't find here.
    running_.emplace(id, std::move(done));
    if (call.method == "GET" && call.maxResponseBytes == 0) {
        browser::httpStart(id, call.url, kTimeoutSeconds);
    } else {
        browser::httpCall(id, call.method, call.url, call.jsonBody, call.bearerToken, call.maxResponseBytes,
                          kTimeoutSeconds);
    }
    return id;
}

void FetchHttpClient::cancel(std::uint64_t id) {
    if (running_.erase(id) > 0) {
        browser::httpCancel(static_cast<std::uint32_t>(id));
    }
    // The request may have ended without being delivered yet; its completion must not run after a
    // cancel.
    std::erase_if(finished_, [id](const Finished& f) { return f.id == id; });
}

void FetchHttpClient::finished(std::uint32_t id, int status, const std::string& error, const std::string& body) {
    const auto found = running_.find(id);
    if (found == running_.end()) {
        return;
    }
    HttpResult result{status, error, body};
    if (result.ok() && status >= 400) {
        result.error = "the server answered with status " + std::to_string(status);
    }
    finished_.push_back(Finished{id, std::move(found->second), std::move(result)});
    running_.erase(found);
}

// The count is taken on entry: with two results queued, a refused start() in the first completion
// adds a third, which waits. The test for empty covers a completion that cancels a queued request.
void FetchHttpClient::deliver() {
    // A completion may start or drop requests: each is taken off first, and
    // what ends meanwhile waits for the next call.
    for (std::size_t left = finished_.size(); left > 0 && !finished_.empty(); --left) {
        Finished next = std::move(finished_.front());
        finished_.pop_front();
        if (next.done) {
            next.done(next.result);
        }
    }
}

}  // namespace quibbix
