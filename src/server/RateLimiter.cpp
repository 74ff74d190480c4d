#include "server/RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace quibbix::server {

namespace {

// Past this many keys the full buckets are dropped: they hold nothing a new
// bucket would not, so memory stays bounded under a flood of addresses.
constexpr std::size_t kMostKeys = 100000;

}  // namespace

std::optional<int> RateLimiter::take(const std::string& key) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (buckets_.size() >= kMostKeys) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            const double idle = std::chrono::duration<double>(now - it->second.last).count();
            it = it->second.tokens + idle * perSecond_ >= burst_ ? buckets_.erase(it) : std::next(it);
        }
    }
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& bucket = it->second;
    if (!fresh) {
        const double idle = std::chrono::duration<double>(now - bucket.last).count();
        bucket.tokens = std::min(burst_, bucket.tokens + idle * perSecond_);
        bucket.last = now;
    }
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return std::nullopt;
    }
    return std::max(1, static_cast<int>(std::ceil((1.0 - bucket.tokens) / perSecond_)));
}

}  // namespace quibbix::server
