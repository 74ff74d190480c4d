/*
 * Checks what an event stream keeps, drops and stamps between drains. The fixture turns the stream
 * on and gives it the addresses of its own time and frame, so a test sets those two before an emit
 * to choose the stamp. Events wait in the stream until drain returns them as a JSON array and
 * leaves it empty, ready for the next case of the same test.
 */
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
            // A "dropped" event has no text, so it shows up as its kind in angle brackets.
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
            // With 4 emitted and a limit of 3, event 1 is dropped: t is 4 * 0.5 - 1.5 = 0.5, frame
            // 1, count 1. With 10, event 7 is the newest dropped: t 3.5, frame 7.
            EXPECT_EQ(drained[0], expected);
        }
        EXPECT_EQ(events.drain(), json::array()) << "the count goes with the drain that reported it";
    }
}

TEST_F(EventStreamTest, DefaultLimitIsTenThousand) {
    EXPECT_EQ(events.limit(), 10000U);
    emitNumbered(1, 10002);
    const json drained = events.drain();
    // Two of the 10002 are dropped, so the drain holds the "dropped" event and then 10000 kept
    // ones, from "3" to "10002".
    ASSERT_EQ(drained.size(), 10001U);
    EXPECT_EQ(drained[0]["count"], 2);
    EXPECT_EQ(drained[1]["text"], "3");
    EXPECT_EQ(drained[10000]["text"], "10002");
}

// Queued events are packed and unpacked: every kind of value a service puts in
// a field must come back as the same JSON text.
TEST_F(EventStreamTest, DrainedEventsReadExactlyAsEmitted) {
    const json cases[] = {
        json::object(),
        {{"text", "a longer line of text than any small buffer holds, with \"quotes\" and \u00e9"}},
        {{"score", -12}, {"count", 4000000000ULL}, {"ratio", 0.1}, {"half", 0.5}, {"big", 1e300}},
        {{"audible", true}, {"none", nullptr}, {"args", json::array({1, "two", json::array({3.25}), json::object()})}},
        {{"on", {{"nested", {{"deep", json::array()}}}}}, {"empty", ""}},
        {{"kind", "own"}, {"frame", 99}},
    };
    time = 2.75;
    frame = 7;
    for (const json& fields : cases) {
        SCOPED_TRACE(fields.dump());
        events.emit("bridge", fields);
        json expected = {{"t", 2.75}, {"frame", 7}, {"kind", "bridge"}};
        for (const auto& [key, value] : fields.items()) {
            // A field named like a stamp replaces it: the last case expects kind "own" and frame
            // 99.
            expected[key] = value;
        }
        const json drained = events.drain();
        ASSERT_EQ(drained.size(), 1U);
        // Compared as text because json equality takes 1 and 1.0 as equal, which would hide a
        // number that changed its type.
        EXPECT_EQ(drained[0].dump(), expected.dump());
    }
}

TEST_F(EventStreamTest, ADisabledStreamKeepsNothing) {
    events.setEnabled(false);
    emitNumbered(1, 5);
    EXPECT_EQ(events.drain(), json::array());
}

}  // namespace
}  // namespace quibbix
