/*
 * Cuts control input into lines under one length bound, in two ways: ControlLines is fed chunks
 * and carries an unfinished line over in partial_, while readControlLine pulls a single line from
 * a stream.
 */
#include "headless/ControlLines.h"

#include <algorithm>
#include <utility>

namespace quibbix {

void ControlLines::add(std::string_view bytes) {
    while (!bytes.empty()) {
        started_ = true;
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // Clamped with min, so the subtraction ends at 0 and cannot wrap; further bytes are
        // dropped until the line feed.
        const std::size_t room = kLongestControlLine + 1 - std::min(partial_.size(), kLongestControlLine + 1);
        partial_.append(piece.substr(0, room));
        if (end == std::string_view::npos) {
            return;
        }
        lines_.push_back(std::move(partial_));
        // A moved-from string has no promised content, so it is emptied before reuse.
        partial_.clear();
        started_ = false;
        bytes.remove_prefix(end + 1);
    }
}

std::optional<std::string> ControlLines::next() {
    if (lines_.empty()) {
        return std::nullopt;
    }
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

std::optional<std::string> ControlLines::rest() {
    if (!started_) {
        return std::nullopt;
    }
    started_ = false;
    return std::exchange(partial_, {});
}

bool readControlLine(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf& buffer = *in.rdbuf();
    bool any = false;
    for (;;) {
        const auto c = buffer.sbumpc();
        if (c == std::streambuf::traits_type::eof()) {
            // Reading from the buffer directly sets no stream state, so the end is marked by hand.
            in.setstate(std::ios::eofbit);
            return any;
        }
        any = true;
        if (c == '\n') {
            return true;
        }
        if (line.size() <= kLongestControlLine) {
            line += static_cast<char>(c);
        }
    }
}

}  // namespace quibbix
