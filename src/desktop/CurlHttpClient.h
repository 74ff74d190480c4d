#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "services/HttpClient.h"

namespace quibbix {

class Log;
struct CurlLibrary;

// Requests through libcurl's multi interface, driven by deliver() alone: each
// call moves every transfer on without blocking and hands over what has
// finished, on the calling (main) thread. Only http and https are spoken, for
// the address and for every redirect; a transfer ends at its time-out. A GET's
// body is thrown away as it comes, up to a size past which the transfer stops;
// a call's is kept up to its cap, and one longer fails the call.
// libcurl and its TLS libraries are loaded at the first request, not at start:
// most runs make one request, some none, and the load costs megabytes. A
// library that does not load fails every request, with one log line.
class CurlHttpClient final : public HttpClient {
public:
    struct Limits {
        // Connecting, redirects and the body included.
        double timeoutSeconds = 15.0;
        std::size_t maxBodyBytes = 1U << 20U;
        long maxRedirects = 5;
        // What is opened at the first request.
        std::string library = "libcurl.so.4";
    };

    CurlHttpClient() : CurlHttpClient(Limits{}) {}
    explicit CurlHttpClient(Limits limits, Log* log = nullptr);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void deliver() override;
    bool busy() const override { return !transfers_.empty() || !finished_.empty(); }

    struct Transfer;

private:
    std::uint64_t start(HttpCall call, Completion done) override;
    void cancel(std::uint64_t id) override;
    // Loads libcurl and makes the multi handle on first use; false if it can't.
    bool ready();
    void collect();
    void finish(Transfer& transfer, CURLcode code);

    struct Finished {
        std::uint64_t id;
        Completion done;
        HttpResult result;
    };

    Limits limits_;
    Log* log_ = nullptr;
    const CurlLibrary* curl_ = nullptr;
    // Why libcurl is not there, once it was tried.
    std::string unavailable_;
    CURLM* multi_ = nullptr;
    std::vector<std::unique_ptr<Transfer>> transfers_;
    // Ended, waiting for deliver() to run their completions.
    std::deque<Finished> finished_;
    std::uint64_t nextId_ = 1;
};

}  // namespace quibbix
