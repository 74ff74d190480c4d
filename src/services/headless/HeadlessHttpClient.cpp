/*
 * Keeps started requests in a queue until an answer is supplied and hands results over in the
 * order of the answers. answer() stores the result on the request and lists its id; deliver()
 * looks the id up, removes the request and runs its completion.
 */
#include "services/headless/HeadlessHttpClient.h"

#include <algorithm>

namespace quibbix {

std::uint64_t HeadlessHttpClient::start(const std::string& url, Completion done) {
    const std::uint64_t id = nextId_++;
    requests_.push_back(Request{id, url, std::move(done), std::nullopt});
    events_.emit("http", {{"url", url}});
    return id;
}

void HeadlessHttpClient::cancel(std::uint64_t id) {
    // Both lists are cleared, so a request dropped after its answer but before deliver() does not
    // run its completion.
    std::erase_if(requests_, [id](const Request& request) { return request.id == id; });
    std::erase(answered_, id);
}

std::optional<std::string> HeadlessHttpClient::answer(const HttpResult& result) {
    const auto pending =
        std::find_if(requests_.begin(), requests_.end(), [](const Request& request) { return !request.result; });
    if (pending == requests_.end()) {
        return std::nullopt;
    }
    pending->result = result;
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
        // Taken out first, since erasing destroys the request and the completion may change the
        // queue.
        Completion done = std::move(found->done);
        const HttpResult result = *found->result;
        requests_.erase(found);
        if (done) {
            done(result);
        }
    }
}

}  // namespace quibbix
