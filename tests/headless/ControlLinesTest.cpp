// Control lines as they come from a pipe: split in any chunks, each line
// whole, an overlong one held only as far as the session needs to refuse it.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "headless/ControlLines.h"

namespace quibbix {
namespace {

// Three times the limit, so the excess spans many small chunks and has to be dropped as it
// arrives. What remains is kCut, whose one byte past the limit still tells it from a line that
// just fits.
const std::string kOverlong(3 * kLongestControlLine, 'x');
const std::string kCut(kLongestControlLine + 1, 'x');

struct LinesCase {
    const char* name;
    std::string input;
    // The lines expected back, without their line feeds; an empty line counts as an entry.
    std::vector<std::string> lines;
};

const std::vector<LinesCase>& cases() {
    static const std::vector<LinesCase> all = {
        {"plain lines", "step\nwait 1\n", {"step", "wait 1"}},
        {"a last line without its line feed", "step\nquit", {"step", "quit"}},
        {"empty lines", "\n\nstep\n", {"", "", "step"}},
        {"a line just at the limit", std::string(kLongestControlLine, 'y') + "\nstep\n",
         {std::string(kLongestControlLine, 'y'), "step"}},
        {"an overlong line, cut one byte past the limit", "step\n" + kOverlong + "\nquit\n", {"step", kCut, "quit"}},
        {"an overlong last line", kOverlong, {kCut}},
        {"nothing", "", {}},
    };
    return all;
}

TEST(ControlLines, ChunksOfAnySizeGiveTheSameLines) {
    for (const LinesCase& c : cases()) {
        SCOPED_TRACE(c.name);
        // The last size hands over the whole input at once. Single bytes are skipped for the long
        // inputs, where they would mean one add() for each byte.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, c.input.size() + 1}) {
            if (chunk == 1 && c.input.size() > 10000) {
                continue;
            }
            ControlLines lines;
            std::vector<std::string> got;
            for (std::size_t at = 0; at < c.input.size(); at += chunk) {
                lines.add(std::string_view(c.input).substr(at, chunk));
                // One chunk may complete several lines or none, so next() is drained after each
                // add(): "\n\nstep\n" in one piece gives three.
                while (auto line = lines.next()) {
                    got.push_back(std::move(*line));
                }
            }
            // Only an unfinished line may be left here, such as "quit" without its line feed.
            // After a final line feed rest() must give nothing, or an extra empty line would
            // appear.
            if (auto last = lines.rest()) {
                got.push_back(std::move(*last));
            }
            EXPECT_EQ(got, c.lines) << "in chunks of " << chunk;
        }
    }
}

TEST(ControlLines, AStreamGivesTheSameLines) {
    for (const LinesCase& c : cases()) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.input);
        std::vector<std::string> got;
        // The same table drives the stream reader, so both ways of reading must agree on the cut
        // and on the unfinished last line.
        for (std::string line; readControlLine(in, line);) {
            got.push_back(line);
        }
        EXPECT_EQ(got, c.lines);
    }
}

}  // namespace
}  // namespace quibbix
