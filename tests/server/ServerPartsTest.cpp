/*
 * Checks the server's building blocks on their own, with no network or database. Tickets are
 * signed and read back under one key, then tried with another key, a spliced payload and malformed
 * text. Base64 goes through both directions, and names run through a table of inputs with the form
 * kept or a refusal.
 */
#include <gtest/gtest.h>

#include "server/Crypto.h"
#include "server/PlayerName.h"
#include "server/Ticket.h"

namespace quibbix::server {
namespace {

TEST(ServerTicket, ReadsBackWhatItSignedAndNothingEdited) {
    const std::string key(32, 'k');
    Ticket ticket;
    ticket.id = std::string(16, 'i');
    ticket.player = 7;
    ticket.seed = 123456789;
    ticket.mode = "fill";
    ticket.day = "2024-05-06";
    ticket.version = "0.1.0";
    ticket.issuedMs = 1000;
    ticket.expiresMs = 2000;
    const std::string signed_ = signTicket(ticket, key);
    const auto back = readTicket(signed_, key);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->player, 7);
    EXPECT_EQ(back->seed, 123456789U);
    EXPECT_EQ(back->mode, "fill");
    EXPECT_EQ(back->id, ticket.id);
    EXPECT_FALSE(readTicket(signed_, std::string(32, 'x'))) << "another key";
    ticket.player = 8;
    const std::string other = signTicket(ticket, key);
    // Another player's payload under the first signature.
    const std::string spliced = other.substr(0, other.find('.')) + signed_.substr(signed_.find('.'));
    // The payload names player 8 but the signature was made over player 7's, so both halves are
    // well formed and only checking them against each other can refuse this.
    EXPECT_FALSE(readTicket(spliced, key));
    EXPECT_FALSE(readTicket("", key));
    EXPECT_FALSE(readTicket("no-dot", key));
    EXPECT_EQ(dailySeed("2024-05-06", key), dailySeed("2024-05-06", key));
    EXPECT_NE(dailySeed("2024-05-06", key), dailySeed("2024-05-07", key));
    // Below 2^53 a double holds every whole number exactly, so the seed survives a reader that
    // keeps numbers as doubles.
    EXPECT_LT(dailySeed("2024-05-06", key), std::uint64_t{1} << 53U);
}

TEST(ServerCrypto, Base64RoundTripsAndRefusesStrayCharacters) {
    // Lengths 0 to 39 take in empty input and every remainder modulo 3, where the last base64
    // group differs.
    for (std::size_t length = 0; length < 40; ++length) {
        const std::string bytes = randomBytes(length);
        EXPECT_EQ(fromBase64Url(base64Url(bytes)), bytes);
    }
    // '+' belongs to the standard base64 alphabet, while the URL form has '-' in its place.
    EXPECT_FALSE(fromBase64Url("ab+c"));
    // One character carries 6 bits, too few for a byte.
    EXPECT_FALSE(fromBase64Url("a"));
}

TEST(ServerNames, HeldToTheGamesRules) {
    struct Case {
        std::string name;
        std::optional<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"Ann", "Ann"},
        {"  Ann  ", "Ann"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"A\nB", std::nullopt},
        {"A\tB", std::nullopt},
        {"A\x7F", std::nullopt},
        {"A\xC2\x85", std::nullopt},          // U+0085, a C1 control
        {"A\xFF", std::nullopt},              // not UTF-8
        {std::string(24, 'x'), std::string(24, 'x')},
        {std::string(25, 'x'), std::nullopt},
        {"Zoë", "Zoë"},
        {"a\xE2\x80\xAE" "b", "a\\u202Eb"},  // a direction override, shown escaped
    };
    for (const auto& [name, kept] : cases) {
        std::string problem;
        EXPECT_EQ(acceptName(name, problem), kept) << name;
        // A reason is given exactly when the name is refused.
        EXPECT_EQ(problem.empty(), kept.has_value()) << name;
    }
}

}  // namespace
}  // namespace quibbix::server
