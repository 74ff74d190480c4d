#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quibbix::server {

// A promise to take one game: who plays it, on which seed and mode, with
// which build, until when. It is signed, so the server keeps nothing of it
// until the game comes back; the game's row then holds its id, which makes
// a second use fail.
struct Ticket {
    std::string id;  // 16 random bytes
    std::int64_t player = 0;
    std::uint64_t seed = 0;
    std::string mode;  // "answer", "truefalse" or "fill"
    bool daily = false;
    std::string day;  // the UTC day it was given on, 2024-05-06
    std::string version;
    std::int64_t issuedMs = 0;
    std::int64_t expiresMs = 0;
};

// payload.signature, each in URL-safe base64.
std::string signTicket(const Ticket& ticket, std::string_view key);
// None for anything this server's key did not sign.
std::optional<Ticket> readTicket(std::string_view text, std::string_view key);

// The same seed for every player on one UTC day, and unknown before it.
std::uint64_t dailySeed(std::string_view day, std::string_view key);

// The modes as the routes name them, in the game's order.
std::optional<int> modeNumber(std::string_view mode);
const char* modeName(int mode);

}  // namespace quibbix::server
