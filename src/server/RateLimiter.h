#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quibbix::server {

// Token buckets by key (an address, a player): each request takes one; a
// bucket refills at `perSecond` up to `burst`. Kept in this process only, so
// behind a load balancer each server counts its own share.
class RateLimiter {
public:
    RateLimiter(double perSecond, double burst) : perSecond_(perSecond), burst_(burst) {}

    // None when the request may go on; otherwise the whole seconds to wait.
    std::optional<int> take(const std::string& key);

private:
    struct Bucket {
        double tokens = 0.0;
        std::chrono::steady_clock::time_point last;
    };

    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace quibbix::server
