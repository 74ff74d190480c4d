/*
 * Turns milliseconds since the Unix epoch into UTC text and day boundaries. The local time zone
 * plays no part, so a day begins at the same instant on every machine.
 */
#include "server/Clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace quibbix::server {

namespace {

constexpr std::int64_t kDayMs = 86400000;

std::tm utc(std::int64_t ms) {
    // Whole seconds only: 1999 ms counts as second 1.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm out{};
    gmtime_r(&seconds, &out);
    return out;
}

}  // namespace

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string rfc3339(std::int64_t ms) {
    const std::tm t = utc(ms);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string utcDay(std::int64_t ms) {
    const std::tm t = utc(ms);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return text;
}

std::int64_t nextUtcMidnight(std::int64_t ms) {
    // Midnight itself belongs to the day it opens: 86400000 gives 172800000, a full day later, not
    // itself.
    return (ms / kDayMs + 1) * kDayMs;
}

}  // namespace quibbix::server
