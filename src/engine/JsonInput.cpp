/*
 * Reads files and JSON text that may be malformed, and turns names, text and values into short
 * strings for one-line messages. parseJson() gives a value or a reason, and the reason itself
 * passes through printableText(). The name and text functions share escaped(), which like
 * isPlain() and firstInvalidUtf8() steps through the bytes with sequenceLength(). jsonPreview()
 * has writePreview() stop soon after the limit, then cuts the result at a character.
 */
#include "engine/JsonInput.h"

#include <cstdio>

namespace quibbix {

// An empty file gives an empty string, which callers can tell apart from a file that did not open.
std::optional<std::string> readFileText(const std::filesystem::path& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        text.append(buffer, got);
    }
    std::fclose(in);
    return text;
}

namespace {

using Json = nlohmann::json;

// Thrown by the parse callback. It is unrelated to the library's exceptions, so its own catch can
// tell depth from malformed text.
struct TooDeep {};

// The length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byteAt(i);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong forms, so two-byte leads begin at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead == 0xE0) {
        length = 3;
        low = 0xA0;  // no overlong forms
    } else if (lead == 0xED) {
        length = 3;
        high = 0x9F;  // no surrogates
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        length = 3;
    } else if (lead == 0xF0) {
        length = 4;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        length = 4;
    } else if (lead == 0xF4) {
        length = 4;
        high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    // The size is tested first, so that no byte past the end is read. Only the second byte can
    // have a narrowed range. E2 82 AC passes with length 3, while E0 82 AC gives 0 because 82 is
    // below A0.
    if (i + length > text.size() || byteAt(i + 1) < low || byteAt(i + 1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byteAt(i + k) < 0x80 || byteAt(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::string hexEscape(const char* prefix, unsigned char byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%s%02X", prefix, byte);
    return buffer;
}

// Copies `text` with every character that could break a line, or a quoted
// name, escaped; stops after `limit` bytes of output and marks the cut.
std::string escaped(std::string_view text, std::size_t limit, bool quoting) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // Tested before each character, so an escape is never split but may run past the limit.
        // With a limit of 60 and 59 bytes written, a six-byte escape gives 65 before the dots.
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            // Only this one byte is skipped, so a valid character right after it is still
            // recognised.
            out += hexEscape("\\x", byte);
            ++i;
            continue;
        }
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += hexEscape("\\u00", byte);
        } else if (quoting && (byte == '"' || byte == '\\')) {
            out += '\\';
            out += static_cast<char>(byte);
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

bool isPlain(std::string_view name, std::size_t limit) {
    // Spaces at either end would go unnoticed in a message without quotes.
    if (name.empty() || name.size() > limit || name.front() == ' ' || name.back() == ' ') {
        return false;
    }
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const std::size_t length = sequenceLength(name, i);
        if (length == 0 || byte < 0x20 || byte == 0x7F || byte == '"') {
            return false;
        }
        i += length;
    }
    return true;
}

// Shortens to at most `limit` bytes without splitting a UTF-8 sequence.
void cutAtCharacter(std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return;
    }
    std::size_t end = limit;
    // text[end] is the first byte to go. If it continues a character, the cut moves back to that
    // character's lead byte: "a" followed by C3 A9, cut at 2, becomes "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
        --end;
    }
    text.resize(end);
}

std::string jsonString(std::string_view text, std::size_t limit) {
    // Avoids serialising a huge string for a short preview. The four extra bytes keep a character
    // split by this cut beyond the limit, where jsonPreview() removes its replacement.
    std::string head(text.substr(0, limit + 4));
    return Json(std::move(head)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Recursion is bounded by the limit: every level writes at least one byte.
void writePreview(const Json& value, std::string& out, std::size_t limit) {
    // Containers may be left unclosed from here on, as jsonPreview() cuts the text anyway.
    if (out.size() > limit) {
        return;
    }
    switch (value.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (out.size() > limit) {
                return;
            }
            if (!first) {
                out += ',';
            }
            first = false;
            out += jsonString(key, limit);
            out += ':';
            writePreview(item, out, limit);
        }
        out += '}';
        break;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (out.size() > limit) {
                return;
            }
            if (!first) {
                out += ',';
            }
            first = false;
            writePreview(item, out, limit);
        }
        out += ']';
        break;
    }
    case Json::value_t::string:
        out += jsonString(value.get_ref<const std::string&>(), limit);
        break;
    default:
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
        break;
    }
}

// "[json.exception.parse_error.101] parse error at ..." without the tag.
std::string withoutTag(std::string message) {
    if (const auto end = message.find("] "); message.starts_with("[json.exception.") && end != std::string::npos) {
        message.erase(0, end + 2);
    }
    return message;
}

}  // namespace

std::optional<Json> parseJson(std::string_view text, std::string& error, bool* tooDeep) {
    // The callback sees the depth of the container being opened (0 for the
    // top level); throwing from it stops the parse before anything deeper is
    // built.
    const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json& /*parsed*/) {
        // Depths 0 to 63 are accepted, which makes 64 levels; the 65th container arrives with
        // depth 64 and is refused.
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth) {
            throw TooDeep{};
        }
        // True keeps the value; false would make the library discard it.
        return true;
    };
    try {
        return Json::parse(text, limitDepth);
    } catch (const TooDeep&) {
        error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        // Only ever set to true, so the caller must start it at false.
        if (tooDeep != nullptr) {
            *tooDeep = true;
        }
    } catch (const Json::exception& e) {
        // The library's message can quote the input, so it is escaped before it is shown.
        error = printableText(withoutTag(e.what()));
    }
    return std::nullopt;
}

std::string jsonPreview(const Json& value, std::size_t limit) {
    std::string out;
    writePreview(value, out, limit);
    if (out.size() > limit) {
        cutAtCharacter(out, limit);
        out += "...";
    }
    return out;
}

std::string printableName(std::string_view name, std::size_t limit) {
    // A plain name of 61 bytes fails the default limit of 60 and so comes out quoted and cut.
    return isPlain(name, limit) ? std::string(name) : quotedName(name, limit);
}

std::string quotedName(std::string_view name, std::size_t limit) {
    // The limit covers the text between the quotes, not the quotes or the dots.
    return "\"" + escaped(name, limit, true) + "\"";
}

std::string printableText(std::string_view text, std::size_t limit) {
    return escaped(text, limit, false);
}

std::size_t firstInvalidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

}  // namespace quibbix
