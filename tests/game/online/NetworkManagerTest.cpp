// The connectivity probe as a player meets it: the start-up probe, the
// no-internet popup it opens, and the probes that its OK sends again. Results
// are given by the protocol's `http STATUS|fail`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Harness.h"

namespace quibbix {
namespace {

// Plays the network through the `http` command: a step lets the manager send its probe, answer()
// gives the result, and another step delivers it, after which the popup is inspected. probes()
// drains the event queue, so each call counts only the requests sent since the one before. Pending
// requests are answered in the order they were sent, which matters once the popup's OK has put two
// on their way.
constexpr const char* kProbe = "http://probe.quibbix.example/";

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::Harness::Options options;
        options.config.probeUrl = kProbe;
        // The harness is held in an optional because its options need the address before it is
        // built; game() may be used only from here on.
        game_.emplace(std::move(options));
        ASSERT_TRUE(game().start("MainScene"));
    }
    test::Harness& game() { return *game_; }
    bool popupShown() { return game().get("InGamePopup.activeInHierarchy").get<bool>(); }
    // The addresses probed since the last call.
    std::vector<std::string> probes() {
        // Taking the events empties the queue for other kinds as well, and a bare call serves to
        // forget earlier probes.
        std::vector<std::string> urls;
        for (const Json& event : game().events()) {
            if (event["kind"] == "http") {
                urls.push_back(event["url"].get<std::string>());
            }
        }
        return urls;
    }
    void answer(const std::string& result) {
        const Json reply = game().ok("http " + result);
        // The reply names the request that was answered, which guards against answering some other
        // one.
        EXPECT_EQ(reply["url"], kProbe);
    }

    std::optional<test::Harness> game_;
};

TEST_F(ProbeTest, TheFirstFrameProbesTheSettingsAddressOnce) {
    EXPECT_TRUE(probes().empty()) << "nothing before the first frame";
    // Thirty frames without an answer must still give one address: the probe is not repeated while
    // it waits.
    game().ok("step 30");
    EXPECT_EQ(probes(), std::vector<std::string>{kProbe});
    EXPECT_FALSE(popupShown()) << "an unanswered probe opens nothing";
}

struct Answer {
    const char* result;
    bool popup;
};

// GoogleTest finds this by argument lookup and shows the text in failures instead of the raw bytes
// of the struct.
void PrintTo(const Answer& answer, std::ostream* out) {
    *out << "http " << answer.result;
}

class ProbeAnswerTest : public ProbeTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(ProbeAnswerTest, OnlyAFailureOrAStatusOf400AndAboveOpensTheNoInternetPopup) {
    game().ok("step");
    answer(GetParam().result);
    EXPECT_FALSE(popupShown()) << "the answer arrives in the next frame's input step";
    game().ok("step");
    EXPECT_EQ(popupShown(), GetParam().popup);
    if (GetParam().popup) {
        // Leaves the opening animation time to finish, so the scale has reached 1.
        game().ok("wait 0.4");
        EXPECT_FLOAT_EQ(game().get("InGamePopup.tweenParent.localScale")[0].get<float>(), 1.0F) << "grown";
    }
    EXPECT_EQ(game().cmd("http 200")["error"], "no http request is pending") << "the probe is answered once";
}

// 399 and 400 sit on either side of the limit. The result also becomes the test's name, so it must
// be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Statuses, ProbeAnswerTest,
                         ::testing::Values(Answer{"200", false}, Answer{"204", false}, Answer{"301", false},
                                           Answer{"399", false}, Answer{"400", true}, Answer{"404", true},
                                           Answer{"503", true}, Answer{"fail", true}),
                         [](const auto& param) { return std::string(param.param.result); });

struct Retry {
    const char* name;
    // The answers to the probe of the OK and to that of the popup's hiding.
    const char* first;
    const char* second;
    bool popup;
};

// Prints the case by its name, which says more in a failure than the two answers would.
void PrintTo(const Retry& retry, std::ostream* out) {
    *out << retry.name;
}

class ProbeRetryTest : public ProbeTest, public ::testing::WithParamInterface<Retry> {};

TEST_P(ProbeRetryTest, OkClosesThePopupAndProbesTwiceEachFailureOpeningItAgain) {
    game().ok("step");
    answer("fail");
    game().ok("wait 0.5");
    ASSERT_TRUE(popupShown());
    // Forgets the start-up probe, so the counts below belong to the OK alone.
    probes();

    game().ok("press InGamePopup.onOkayClick");
    // No step has run since the press, so this probe is sent by the click itself.
    EXPECT_EQ(probes().size(), 1U) << "the OK probes at once";
    game().ok("step");
    EXPECT_FALSE(popupShown()) << "hidden 0.001 s later";
    EXPECT_EQ(probes().size(), 1U) << "and the hidden popup probes again";

    answer(GetParam().first);
    // Both probes are pending at this point: the first answer went to the click's, this one goes
    // to that of the hiding. One step then delivers both.
    answer(GetParam().second);
    game().ok("step");
    EXPECT_EQ(popupShown(), GetParam().popup);
    EXPECT_FALSE(game().cmd("http fail")["ok"].get<bool>()) << "nothing else was sent";
}

// The four pairs show that a failure of either probe is enough to open the popup, and that only
// two successes keep it closed.
INSTANTIATE_TEST_SUITE_P(Answers, ProbeRetryTest,
                         ::testing::Values(Retry{"BothConnected", "200", "200", false},
                                           Retry{"FirstFails", "fail", "200", true},
                                           Retry{"SecondAt404", "200", "404", true},
                                           Retry{"BothFail", "fail", "fail", true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ProbeTest, WhileOfflineThePopupComesBackAfterEveryOk) {
    game().ok("step");
    answer("fail");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Delivers the failure of the round before and lets the popup open fully before OK is
        // pressed.
        game().ok("wait 0.5");
        ASSERT_TRUE(popupShown());
        game().ok("press InGamePopup.onOkayClick");
        game().ok("step");
        ASSERT_FALSE(popupShown());
        // Each OK sends two probes, so two answers are due; one left pending would take the next
        // round's first answer.
        answer("fail");
        answer("fail");
    }
    game().ok("step");
    EXPECT_TRUE(popupShown());
}

TEST_F(ProbeTest, AProbeWhoseManagerEndedInAReplayReportsToNobody) {
    game().ok("step");
    ASSERT_EQ(probes().size(), 1U);
    game().ok("call GamePlayScript.onReplayClick");
    game().ok("step 2");
    // Two steps: the reload comes at the end of the first, and the new manager sends its probe in
    // the second.
    EXPECT_EQ(probes().size(), 1U) << "the new scene's manager probes";
    // This answer goes to the new manager's probe, the only one left. If the old request were
    // still queued, it would take this one and the next command would find another waiting.
    answer("fail");
    EXPECT_EQ(game().cmd("http fail")["error"], "no http request is pending")
        << "the ended manager's request was dropped with it";
    game().ok("step");
    EXPECT_TRUE(popupShown()) << "the new scene's popup, opened by its own probe";
}

TEST(HttpCommand, RefusesWhatItCannotAnswer) {
    test::Harness game;
    // Started without a scene, so no manager sends a probe and nothing can be pending.
    ASSERT_TRUE(game.start("none"));
    // 42 and 600 fall outside 100 to 599, and the rest are malformed. They get the usage text
    // although no request is pending, so the words are checked first.
    for (const char* bad : {"http", "http 42", "http 600", "http 2000", "http ok", "http fail 200", "http -200"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(game.cmd(bad)["error"], "usage: http STATUS [BODY]|fail (STATUS from 100 to 599)");
    }
    EXPECT_EQ(game.cmd("http 200")["error"], "no http request is pending");
    EXPECT_EQ(game.cmd("http fail")["error"], "no http request is pending");
}

}  // namespace
}  // namespace quibbix
