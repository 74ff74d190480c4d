#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "game/data/RuntimeInstance.h"
#include "services/AdsSdk.h"

namespace quibbix {

// Wraps the ads SDK: a banner, an interstitial and the rewarded video, and the
// second chance a watched video grants. It ends with its scene; everything it
// attached or created in the SDK goes with it.
class AdManager : public Component {
public:
    static Ref<AdManager>& instance(Runtime& runtime) { return runtimeInstance<AdManager>(runtime); }

    std::string appID;
    AdHandle bannerView = 0;
    std::string bannerID;
    AdHandle fullScreenAd = 0;
    std::string fullScreenID;
    RewardedVideoAd* rewardedvideoAd = nullptr;
    std::string rewardedID;

    ~AdManager() override;

    void awake() override;
    void start() override;

    void RequestBanner();
    void HideBanner();
    void requestFullScreenAd();
    void showFullscreenAd();
    void RequestRewardedAD();
    void ShowRewaredVideo();

    void HandleRewardBasedVideoLoaded(RewardedVideoAd& sender, const RewardedVideoEventArgs& args);
    void HandleRewardBasedVideoFailedToLoad(RewardedVideoAd& sender, const RewardedVideoEventArgs& args);
    void HandleRewardBasedVideoRewarded(RewardedVideoAd& sender, const RewardedVideoEventArgs& args);
    void HandleRewardBasedVideoClosed(RewardedVideoAd& sender, const RewardedVideoEventArgs& args);

    static TypeInfo describe();

private:
    // Kept from creation: the destructor must not reach the runtime, which
    // may be going itself.
    AdsSdk* sdk_ = nullptr;
    bool kept_ = false;
    std::vector<RewardedVideoAd::Attachment> handlers_;
};

}  // namespace quibbix
