#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quibbix::server {

// The secret the tickets and the days' seeds are signed with: 32 random bytes
// in the data folder, made at the first start, readable by its owner only.
// Servers that share a database share this file too.
std::optional<std::string> loadOrMakeSigningKey(const std::filesystem::path& folder, std::string& error);

inline constexpr const char* kSigningKeyName = "signing.key";

}  // namespace quibbix::server
