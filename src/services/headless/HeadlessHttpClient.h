#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "engine/EventStream.h"
#include "services/HttpClient.h"

namespace quibbix {

// No network: each request becomes an `http` event and waits for the
// protocol's `http STATUS [BODY]|fail`, which answers the oldest request still
// pending. A dropped request is no longer pending, so no answer goes to it.
class HeadlessHttpClient final : public HttpClient {
public:
    explicit HeadlessHttpClient(EventStream& events) : events_(events) {}

    // The address of the request answered; nothing when none is pending. The
    // result reaches the requester at the next deliver().
    // A body past the request's cap fails it, as a real response would.
    std::optional<std::string> answer(const HttpResult& result);

    // Of a sent body, the event shows this much.
    static constexpr std::size_t kShownBodyBytes = 4096;

    void deliver() override;
    // Only an answered request waits on a frame: the others wait on a command,
    // and an idle window may sleep meanwhile.
    bool busy() const override { return !answered_.empty(); }

private:
    std::uint64_t start(HttpCall call, Completion done) override;
    void cancel(std::uint64_t id) override;

    struct Request {
        std::uint64_t id;
        std::string url;
        std::size_t maxBody;
        Completion done;
        std::optional<HttpResult> result;
    };

    EventStream& events_;
    // In the order they were started; answered ones wait here for deliver().
    std::deque<Request> requests_;
    // Answered, in the order of the answers.
    std::deque<std::uint64_t> answered_;
    std::uint64_t nextId_ = 1;
};

}  // namespace quibbix
