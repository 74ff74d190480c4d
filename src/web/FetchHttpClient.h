#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <string>

#include "services/HttpClient.h"

namespace quibbix {

// GETs through the page's fetch(), each with its time-out. Only http and
// https addresses are fetched (any other is refused at once, its result
// delivered like any other). The page asks without cookies and in no-cors
// mode, so any site can be probed: a cross-origin answer hides its status
// from the page, and counts as a response below 400 (status 0). A GET's body
// is never read. A call (send()) goes in cors mode without cookies and reads
// its answer's body up to its cap.
class FetchHttpClient final : public HttpClient {
public:
    static constexpr double kTimeoutSeconds = 15.0;

    ~FetchHttpClient() override;

    void deliver() override;
    bool busy() const override { return !running_.empty() || !finished_.empty(); }
    // A request in flight needs no frame: its answer comes as input.
    double idleSeconds() const override {
        return !finished_.empty() ? 0.0 : std::numeric_limits<double>::infinity();
    }

    // From the page: how request `id` ended. `status` 0 with no error is an
    // answer whose status the browser keeps to itself.
    void finished(std::uint32_t id, int status, const std::string& error, const std::string& body = {});

private:
    std::uint64_t start(HttpCall call, Completion done) override;
    void cancel(std::uint64_t id) override;

    struct Finished {
        std::uint64_t id;
        Completion done;
        HttpResult result;
    };
    std::map<std::uint64_t, Completion> running_;
    std::deque<Finished> finished_;
    std::uint32_t nextId_ = 1;
};

}  // namespace quibbix
