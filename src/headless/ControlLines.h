#pragma once

#include <cstddef>
#include <deque>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace quibbix {

// The longest control line a session takes; a longer one is refused whole.
// Far beyond any command (a `set` of a long text, a `call` with arguments).
inline constexpr std::size_t kLongestControlLine = 1U << 20U;

// Splits a control stream into lines as its bytes arrive, holding at most
// the first kLongestControlLine + 1 bytes of each: enough for the session to
// see that a line is too long, without holding all of it.
class ControlLines {
public:
    void add(std::string_view bytes);
    // The next whole line, without its line feed.
    std::optional<std::string> next();
    // At the end of the input: the last line when it had no line feed.
    std::optional<std::string> rest();

private:
    std::deque<std::string> lines_;
    std::string partial_;
    bool started_ = false;
};

// std::getline() with the same bound: false at the end of the input.
bool readControlLine(std::istream& in, std::string& line);

}  // namespace quibbix
