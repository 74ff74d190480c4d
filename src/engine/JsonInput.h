#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quibbix {

// The deepest nesting of arrays and objects accepted in any JSON the game
// reads: scene, settings and preference files and control arguments. Values
// are walked recursively later (copies, comparisons, messages), so deeper
// input is refused up front rather than trusted to the stack. A scene's
// objects take two levels each, so they nest at most 31 deep.
inline constexpr int kMaxJsonDepth = 64;

// The whole of a file as it is on disk, or nothing when it cannot be opened.
// Plain C stdio: the streams library would add tens of kB to the web build.
std::optional<std::string> readFileText(const std::filesystem::path& file);

// Parses `text` as one JSON value. Every fault (malformed text, a number
// beyond the range of a double, nesting deeper than kMaxJsonDepth) gives
// nothing and a one-line reason; it never throws. `tooDeep`, when given,
// tells the depth refusal apart from malformed text.
std::optional<nlohmann::json> parseJson(std::string_view text, std::string& error, bool* tooDeep = nullptr);

// The start of a value's JSON text, at most about `limit` bytes, cut at a
// character and ended with "..." when cut. Only what is shown is serialised.
std::string jsonPreview(const nlohmann::json& value, std::size_t limit = 60);

// A name for a one-line message: as it is when plain, else quoted with its
// line feeds, control characters and stray bytes escaped. Names longer than
// `limit` bytes are cut (file paths pass a larger limit).
std::string printableName(std::string_view name, std::size_t limit = 60);

// Always quoted, escaped and cut like printableName: for names that a message
// puts in quotes anyway.
std::string quotedName(std::string_view name, std::size_t limit = 60);

// `text` with control characters and bytes that are not UTF-8 escaped, cut
// after `limit` bytes: safe inside a one-line message.
std::string printableText(std::string_view text, std::size_t limit = 200);

// The offset of the first byte that is not part of well-formed UTF-8, or npos.
std::size_t firstInvalidUtf8(std::string_view text);

}  // namespace quibbix
