/*
 * Stands in for the network by logging each request and holding it until a command supplies its
 * result. A request waits in requests_ from start() on; answer() stores the result in the oldest
 * unanswered one and queues its id, and deliver() runs the completions in the order of those ids.
 */
#include "services/headless/HeadlessHttpClient.h"

#include <algorithm>

namespace quibbix {

std::uint64_t HeadlessHttpClient::start(HttpCall call, Completion done) {
    const std::uint64_t id = nextId_++;
    requests_.push_back(Request{id, call.url, call.maxResponseBytes, std::move(done), std::nullopt});
    if (call.method == "GET" && call.maxResponseBytes == 0) {
        events_.emit("http", {{"url", call.url}});
        return id;
    }
    // The token stays out: only whether one was sent.
    nlohmann::json fields{{"url", call.url}, {"method", call.method}, {"auth", !call.bearerToken.empty()}};
    if (!call.jsonBody.empty()) {
        fields["bytes"] = call.jsonBody.size();
        fields["body"] =
            call.jsonBody.size() <= kShownBodyBytes ? call.jsonBody : call.jsonBody.substr(0, kShownBodyBytes);
    }
    events_.emit("http", std::move(fields));
    return id;
}

void HeadlessHttpClient::cancel(std::uint64_t id) {
    std::erase_if(requests_, [id](const Request& request) { return request.id == id; });
    // An answered request has its id here too, so a cancel between answer() and deliver() must
    // clear both for the completion not to run.
    std::erase(answered_, id);
}

std::optional<std::string> HeadlessHttpClient::answer(const HttpResult& result) {
    const auto pending =
        std::find_if(requests_.begin(), requests_.end(), [](const Request& request) { return !request.result; });
    if (pending == requests_.end()) {
        return std::nullopt;
    }
    pending->result = result;
    if (pending->result->body.size() > pending->maxBody) {
        // With a cap of 10, a body of 11 bytes is dropped and an ok() result gains an error. With
        // a cap of 0 the body is dropped without one, as the requester asked for none.
        pending->result->body.clear();
        if (pending->maxBody > 0 && pending->result->ok()) {
            pending->result->error = "the response is longer than " + std::to_string(pending->maxBody) + " bytes";
        }
    }
    answered_.push_back(pending->id);
    return pending->url;
}

void HeadlessHttpClient::deliver() {
    // A completion may start or drop requests: each is taken out before it runs.
    while (!answered_.empty()) {
        const std::uint64_t id = answered_.front();
        answered_.pop_front();
        const auto found =
            std::find_if(requests_.begin(), requests_.end(), [id](const Request& request) { return request.id == id; });
        if (found == requests_.end()) {
            continue;
        }
        // Copied out before the erase, which invalidates `found`.
        Completion done = std::move(found->done);
        const HttpResult result = *found->result;
        requests_.erase(found);
        if (done) {
            done(result);
        }
    }
}

}  // namespace quibbix
