#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <curl/curl.h>

#include "services/HttpClient.h"

namespace quibbix {

// GETs through libcurl's multi interface, driven by deliver() alone: each call
// moves every transfer on without blocking and hands over what has finished,
// on the calling (main) thread. Only http and https are spoken, for the
// address and for every redirect; a transfer ends at its time-out, and a body
// is thrown away as it comes, up to a size past which the transfer stops.
class CurlHttpClient final : public HttpClient {
public:
    struct Limits {
        // Connecting, redirects and the body included.
        double timeoutSeconds = 15.0;
        std::size_t maxBodyBytes = 1U << 20U;
        long maxRedirects = 5;
    };

    CurlHttpClient() : CurlHttpClient(Limits{}) {}
    explicit CurlHttpClient(Limits limits);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void deliver() override;
    bool busy() const override { return !transfers_.empty() || !finished_.empty(); }

    struct Transfer;

private:
    std::uint64_t start(const std::string& url, Completion done) override;
    void cancel(std::uint64_t id) override;
    void collect();
    void finish(Transfer& transfer, CURLcode code);

    struct Finished {
        std::uint64_t id;
        Completion done;
        HttpResult result;
    };

    Limits limits_;
    CURLM* multi_ = nullptr;
    std::vector<std::unique_ptr<Transfer>> transfers_;
    // Ended, waiting for deliver() to run their completions.
    std::deque<Finished> finished_;
    std::uint64_t nextId_ = 1;
};

}  // namespace quibbix
