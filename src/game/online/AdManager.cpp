#include "game/online/AdManager.h"

#include "engine/InOrder.h"
#include "engine/Runtime.h"
#include "game/PlatformAccess.h"
#include "game/data/SingleInstance.h"
#include "game/screens/FreeGift.h"
#include "game/screens/SubScreenPopup.h"

namespace quibbix {

AdManager::~AdManager() {
    // Ended with its scene: a later instance attaches its own handlers, so
    // these must not run on, and what this one created is given back. They
    // detach in the order attached, whatever the standard library.
    destroyInOrder(handlers_);
    if (sdk_ != nullptr) {
        if (bannerView != 0) {
            sdk_->releaseBanner(bannerView);
        }
        if (fullScreenAd != 0) {
            sdk_->releaseInterstitial(fullScreenAd);
        }
    }
}

void AdManager::awake() {
    if (!applySingleInstanceRule(*this, instance(runtime()), Survival::EndsWithScene,
                                 DuplicateRemoval::ComponentOnly)) {
        return;
    }
    kept_ = true;
    sdk_ = &service<AdsSdk>(*this);
    const AppConfig& settings = service<const AppConfig>(*this);
    appID = settings.adsAppId;
    bannerID = settings.bannerAdUnitId;
    fullScreenID = settings.interstitialAdUnitId;
    rewardedID = settings.rewardedAdUnitId;
}

void AdManager::start() {
    if (!kept_) {
        return;
    }
    sdk_->initialize(appID);
    requestFullScreenAd();
    rewardedvideoAd = &sdk_->rewardedVideo();
    RequestRewardedAD();
    // The handlers hold a weak handle: whatever the SDK does with them, they
    // never reach an instance that has gone.
    const Ref<AdManager> self(this);
    auto bind = [self](void (AdManager::*handler)(RewardedVideoAd&, const RewardedVideoEventArgs&)) {
        return [self, handler](RewardedVideoAd& sender, const RewardedVideoEventArgs& args) {
            if (AdManager* manager = self.get(); manager != nullptr) {
                (manager->*handler)(sender, args);
            }
        };
    };
    handlers_.push_back(
        rewardedvideoAd->attach(RewardedVideoEvent::Loaded, bind(&AdManager::HandleRewardBasedVideoLoaded)));
    handlers_.push_back(rewardedvideoAd->attach(RewardedVideoEvent::FailedToLoad,
                                                bind(&AdManager::HandleRewardBasedVideoFailedToLoad)));
    handlers_.push_back(
        rewardedvideoAd->attach(RewardedVideoEvent::Rewarded, bind(&AdManager::HandleRewardBasedVideoRewarded)));
    handlers_.push_back(
        rewardedvideoAd->attach(RewardedVideoEvent::Closed, bind(&AdManager::HandleRewardBasedVideoClosed)));
}

void AdManager::RequestBanner() {
    if (sdk_ == nullptr) {
        return;
    }
    // One banner per instance: a new request reloads the one there is.
    if (bannerView == 0) {
        bannerView = sdk_->createBanner(bannerID, AdSize{320, 50}, AdPosition::Bottom);
    }
    sdk_->loadBanner(bannerView, AdRequest{});
    sdk_->showBanner(bannerView);
}

void AdManager::HideBanner() {
    if (sdk_ != nullptr && bannerView != 0) {
        sdk_->hideBanner(bannerView);
    }
}

void AdManager::requestFullScreenAd() {
    if (sdk_ == nullptr) {
        return;
    }
    if (fullScreenAd != 0) {
        sdk_->releaseInterstitial(fullScreenAd);
    }
    fullScreenAd = sdk_->createInterstitial(fullScreenID);
    sdk_->loadInterstitial(fullScreenAd, AdRequest{});
}

void AdManager::showFullscreenAd() {
    if (sdk_ == nullptr) {
        return;
    }
    if (fullScreenAd != 0 && sdk_->isInterstitialLoaded(fullScreenAd)) {
        sdk_->showInterstitial(fullScreenAd);
    } else {
        requestFullScreenAd();
    }
}

void AdManager::RequestRewardedAD() {
    if (rewardedvideoAd != nullptr) {
        rewardedvideoAd->load(AdRequest{}, rewardedID);
    }
}

void AdManager::ShowRewaredVideo() {
    if (rewardedvideoAd == nullptr) {
        return;
    }
    if (rewardedvideoAd->isLoaded()) {
        rewardedvideoAd->show();
    } else {
        RequestRewardedAD();
    }
}

void AdManager::HandleRewardBasedVideoLoaded(RewardedVideoAd& /*sender*/, const RewardedVideoEventArgs& /*args*/) {}

void AdManager::HandleRewardBasedVideoFailedToLoad(RewardedVideoAd& /*sender*/,
                                                   const RewardedVideoEventArgs& /*args*/) {}

void AdManager::HandleRewardBasedVideoRewarded(RewardedVideoAd& /*sender*/, const RewardedVideoEventArgs& /*args*/) {
    runtime().log().info("video add finished:  ");
    // Only an offer that is counting down can take the reward: one that has
    // closed, or none at all, belongs to no game that could go on.
    SubScreenPopup* registry = SubScreenPopup::Instance(runtime());
    FreeGift* offer = registry != nullptr ? registry->freeGiftRef.get() : nullptr;
    if (offer != nullptr && offer->isCountingDown()) {
        offer->closeScreenAfterVideoAd();
    } else {
        runtime().log().info("AdManager: no offer is counting down; the reward goes to no game");
    }
    RequestRewardedAD();
}

void AdManager::HandleRewardBasedVideoClosed(RewardedVideoAd& /*sender*/, const RewardedVideoEventArgs& /*args*/) {
    RequestRewardedAD();
}

TypeInfo AdManager::describe() {
    return Describe<AdManager>("AdManager")
        .staticField("instance", &AdManager::instance)
        .field("appID", &AdManager::appID)
        .field("bannerView", &AdManager::bannerView)
        .field("bannerID", &AdManager::bannerID)
        .field("fullScreenAd", &AdManager::fullScreenAd)
        .field("fullScreenID", &AdManager::fullScreenID)
        .field("rewardedID", &AdManager::rewardedID)
        .op("RequestBanner", &AdManager::RequestBanner)
        .op("HideBanner", &AdManager::HideBanner)
        .op("requestFullScreenAd", &AdManager::requestFullScreenAd)
        .op("showFullscreenAd", &AdManager::showFullscreenAd)
        .op("RequestRewardedAD", &AdManager::RequestRewardedAD)
        .op("ShowRewaredVideo", &AdManager::ShowRewaredVideo);
}

}  // namespace quibbix
