#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EventStream.h"

namespace quibbix {
namespace {

using nlohmann::json;

class EventStreamTest : public ::testing::Test {
protected:
    EventStreamTest() {
        events.setEnabled(true);
        events.setClock(&time, &frame);
    }
    void emitNumbered(int from, int to) {
        for (int i = from; i <= to; ++i) {
            time = i * 0.5;
            frame = static_cast<std::uint64_t>(i);
            events.emit("log", {{"text", std::to_string(i)}});
        }
    }
    static std::vector<std::string> texts(const json& drained) {
        std::vector<std::string> out;
        for (const auto& event : drained) {
            out.push_back(event.value("text", "<" + event["kind"].get<std::string>() + ">"));
        }
        return out;
    }

    double time = 0.0;
    std::uint64_t frame = 0;
    EventStream events;
};

TEST_F(EventStreamTest, KeepsTheNewestAndCountsTheDroppedOnesInTheNextDrain) {
    struct Case {
        int emitted;
        std::vector<std::string> expected;
        std::uint64_t dropped;  // 0: no "dropped" event
    };
    const Case cases[] = {
        {2, {"1", "2"}, 0},
        {3, {"1", "2", "3"}, 0},
        {4, {"<dropped>", "2", "3", "4"}, 1},
        {10, {"<dropped>", "8", "9", "10"}, 7},
    };
    events.setLimit(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.emitted) + " events");
        emitNumbered(1, c.emitted);
        EXPECT_LE(events.pending(), 3U);
        const json drained = events.drain();
        EXPECT_EQ(texts(drained), c.expected);
        if (c.dropped > 0) {
            // Stamped like the newest event it stands for.
            const json expected = {
                {"t", c.emitted * 0.5 - 1.5}, {"frame", c.emitted - 3}, {"kind", "dropped"}, {"count", c.dropped}};
            EXPECT_EQ(drained[0], expected);
        }
        EXPECT_EQ(events.drain(), json::array()) << "the count goes with the drain that reported it";
    }
}

TEST_F(EventStreamTest, DefaultLimitIsTenThousand) {
    EXPECT_EQ(events.limit(), 10000U);
    emitNumbered(1, 10002);
    const json drained = events.drain();
    ASSERT_EQ(drained.size(), 10001U);
    EXPECT_EQ(drained[0]["count"], 2);
    EXPECT_EQ(drained[1]["text"], "3");
    EXPECT_EQ(drained[10000]["text"], "10002");
}

TEST_F(EventStreamTest, ADisabledStreamKeepsNothing) {
    events.setEnabled(false);
    emitNumbered(1, 5);
    EXPECT_EQ(events.drain(), json::array());
}

}  // namespace
}  // namespace quibbix
