#pragma once

#include <cstdint>
#include <string>

namespace quibbix::server {

// Milliseconds since 1970, UTC, from the system clock.
std::int64_t nowMs();
// 2024-05-06T07:08:09Z (whole seconds; the milliseconds are dropped).
std::string rfc3339(std::int64_t ms);
// The UTC day of a moment, 2024-05-06.
std::string utcDay(std::int64_t ms);
// The next UTC midnight after a moment.
std::int64_t nextUtcMidnight(std::int64_t ms);

}  // namespace quibbix::server
