#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quibbix::server {

// OpenSSL's, in the few shapes the server uses: bytes as std::string.
std::string randomBytes(std::size_t count);
std::string sha256(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
// Takes as long whatever the bytes, so a guess learns nothing from the time.
bool constantTimeEqual(std::string_view a, std::string_view b);

// URL-safe base64 without padding, as tokens and tickets are written.
std::string base64Url(std::string_view bytes);
std::optional<std::string> fromBase64Url(std::string_view text);
std::string hex(std::string_view bytes);

}  // namespace quibbix::server
