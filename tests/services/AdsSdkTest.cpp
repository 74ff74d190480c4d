// The rewarded video's handlers: attached for as long as their attachment
// lives, raised only from deliver().
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/EventStream.h"
#include "services/headless/HeadlessAdsSdk.h"

namespace quibbix {
namespace {

// Records which rewarded video handlers run, and in what order, against the headless ads SDK. Each
// test attaches handlers that append a name to one shared list, shows the video, answers it, then
// calls deliver() and compares the list. Attachments are declared after the Sdk in each test, so
// they end before the SDK and the list their handlers write to.
struct Sdk {
    EventStream events;
    HeadlessAdsSdk ads{events};
    std::vector<std::string> heard;

    RewardedVideoAd::Attachment listen(RewardedVideoEvent event, std::string who) {
        return ads.rewardedVideo().attach(
            event, [this, who](RewardedVideoAd&, const RewardedVideoEventArgs&) { heard.push_back(who); });
    }
    // The ASSERT needs a void function and leaves only this helper: if answer() returns an error
    // text, deliver() is skipped and the calling test runs on.
    void showAndReward() {
        ads.rewardedVideo().show();
        std::string answered;
        ASSERT_EQ(ads.answer("rewarded", answered), "");
        ads.deliver();
    }
};

TEST(RewardedVideoHandlers, AnEndedAttachmentIsNeverCalledAgain) {
    Sdk sdk;
    auto first = sdk.listen(RewardedVideoEvent::Rewarded, "first");
    {
        auto second = sdk.listen(RewardedVideoEvent::Rewarded, "second");
        EXPECT_EQ(sdk.ads.rewardedVideo().attachedCount(), 2U);
    }
    EXPECT_EQ(sdk.ads.rewardedVideo().attachedCount(), 1U);
    sdk.showAndReward();
    EXPECT_EQ(sdk.heard, (std::vector<std::string>{"first"}));

    // Moved into a holder that then ends: detached once, not twice.
    std::optional<RewardedVideoAd::Attachment> holder(std::move(first));
    // The moved-from first is still in scope here, so the count can fall from 1 to 0 only through
    // the holder.
    holder.reset();
    EXPECT_EQ(sdk.ads.rewardedVideo().attachedCount(), 0U);
}

TEST(RewardedVideoHandlers, AHandlerThatEndsAnotherDuringTheEventKeepsItFromBeingCalled) {
    Sdk sdk;
    RewardedVideoAd::Attachment later;
    // Captures later by reference while it is still empty; it is filled below, before the event.
    // Being declared earlier, later also outlives this handler.
    auto ender = sdk.ads.rewardedVideo().attach(
        RewardedVideoEvent::Rewarded, [&](RewardedVideoAd&, const RewardedVideoEventArgs&) {
            sdk.heard.push_back("ender");
            later.reset();  // as a handler that reloads the scene ends the other instance
        });
    later = sdk.listen(RewardedVideoEvent::Rewarded, "later");
    sdk.showAndReward();
    EXPECT_EQ(sdk.heard, (std::vector<std::string>{"ender"}));
}

TEST(RewardedVideoHandlers, NothingIsRaisedBeforeDeliver) {
    Sdk sdk;
    auto closed = sdk.listen(RewardedVideoEvent::Closed, "closed");
    sdk.ads.rewardedVideo().show();
    EXPECT_TRUE(sdk.ads.coversScreen());
    std::string answered;
    ASSERT_EQ(sdk.ads.answer("closed", answered), "");
    EXPECT_TRUE(sdk.heard.empty());
    EXPECT_TRUE(sdk.ads.coversScreen()) << "on screen until its closed event";
    sdk.ads.deliver();
    EXPECT_EQ(sdk.heard, (std::vector<std::string>{"closed"}));
    EXPECT_FALSE(sdk.ads.coversScreen());
}

}  // namespace
}  // namespace quibbix
