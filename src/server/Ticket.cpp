/*
 * Turns tickets into signed text and back, and derives a day's seed from a key. signTicket() dumps
 * the fields as JSON, signs those bytes and joins both parts in base64url with a dot; readTicket()
 * undoes this and parses the payload only once its signature matches. It does not compare the
 * expiry with the clock, so a ticket it returns may have run out.
 */
#include "server/Ticket.h"

#include <array>

#include <nlohmann/json.hpp>

#include "server/Crypto.h"

namespace quibbix::server {

namespace {

using Json = nlohmann::json;

constexpr std::array<const char*, 3> kModes = {"answer", "truefalse", "fill"};
// Seeds stay exact as JSON numbers in a browser (doubles).
constexpr std::uint64_t kSeedMask = (std::uint64_t{1} << 53U) - 1U;

// The prefix keeps the two uses of HMAC apart: dailySeed() signs texts that start with "daily ",
// so a digest made for one is not valid for the other.
std::string signatureOf(std::string_view payload, std::string_view key) {
    return hmacSha256(key, "ticket " + std::string(payload));
}

}  // namespace

std::string signTicket(const Ticket& ticket, std::string_view key) {
    const std::string payload = Json{{"i", hex(ticket.id)},
                                     {"p", ticket.player},
                                     {"s", ticket.seed},
                                     {"m", ticket.mode},
                                     {"d", ticket.daily},
                                     {"y", ticket.day},
                                     {"v", ticket.version},
                                     {"t", ticket.issuedMs},
                                     {"e", ticket.expiresMs}}
                                    .dump();
    // The base64url alphabet has no dot, so the first one in the text is the border readTicket()
    // splits at.
    return base64Url(payload) + "." + base64Url(signatureOf(payload, key));
}

std::optional<Ticket> readTicket(std::string_view text, std::string_view key) {
    const auto dot = text.find('.');
    if (text.size() > 1024 || dot == std::string_view::npos) {
        return std::nullopt;
    }
    const auto payload = fromBase64Url(text.substr(0, dot));
    const auto signature = fromBase64Url(text.substr(dot + 1));
    if (!payload || !signature || !constantTimeEqual(*signature, signatureOf(*payload, key))) {
        return std::nullopt;
    }
    // Signed by us, so well formed; checked all the same, as a key can leak.
    const Json fields = Json::parse(*payload, nullptr, false);
    // Text that is not JSON does not throw while parsing but gives a discarded value, on which
    // at() throws; a missing field or a wrong type ends in the same catch.
    try {
        Ticket ticket;
        const std::string id = fields.at("i").get<std::string>();
        // Two hex digits make one byte, "0aff" giving 0A and FF, so the 16 bytes asked for below
        // are 32 digits. stoi() throws when a pair does not start with a number.
        for (std::size_t i = 0; i + 1 < id.size(); i += 2) {
            ticket.id += static_cast<char>(std::stoi(id.substr(i, 2), nullptr, 16));
        }
        ticket.player = fields.at("p").get<std::int64_t>();
        ticket.seed = fields.at("s").get<std::uint64_t>();
        ticket.mode = fields.at("m").get<std::string>();
        ticket.daily = fields.at("d").get<bool>();
        ticket.day = fields.at("y").get<std::string>();
        ticket.version = fields.at("v").get<std::string>();
        ticket.issuedMs = fields.at("t").get<std::int64_t>();
        ticket.expiresMs = fields.at("e").get<std::int64_t>();
        if (ticket.id.size() != 16 || !modeNumber(ticket.mode)) {
            return std::nullopt;
        }
        return ticket;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::uint64_t dailySeed(std::string_view day, std::string_view key) {
    const std::string digest = hmacSha256(key, "daily " + std::string(day));
    std::uint64_t seed = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        // The first eight bytes are taken with the highest first, the same on any machine: 01 then
        // 02 gives 0x0102. The mask then clears the top 11 bits.
        seed = (seed << 8U) | static_cast<unsigned char>(digest[i]);
    }
    return seed & kSeedMask;
}

// The number is the position in kModes, so "fill" is 2, and reordering the array would renumber
// the modes.
std::optional<int> modeNumber(std::string_view mode) {
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        if (mode == kModes[i]) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

// A number outside the array gives an empty string, not a null pointer.
const char* modeName(int mode) {
    return mode >= 0 && mode < static_cast<int>(kModes.size()) ? kModes[static_cast<std::size_t>(mode)] : "";
}

}  // namespace quibbix::server
