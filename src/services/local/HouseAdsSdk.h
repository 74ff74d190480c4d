#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/Runtime.h"
#include "engine/widgets/Text.h"
#include "services/AddressOpener.h"
#include "services/AdsSdk.h"

namespace quibbix {

// House ads for the maker's other app, drawn over the scene as objects of
// their own: a load completes a moment after it is asked for, counted on the
// frame clock so that a run under the protocol is the same every time. The
// rewarded video is a full-screen card with a countdown and a close button:
// only a countdown that runs out earns the reward. Every call is also an
// `ads` event, as in the headless game.
class HouseAdsSdk final : public AdsSdk {
public:
    static constexpr double kLoadSeconds = 1.0;
    static constexpr double kVideoSeconds = 5.0;

    HouseAdsSdk(Runtime& runtime, AddressOpener& opener, std::string storeAddress);
    ~HouseAdsSdk() override;
    HouseAdsSdk(const HouseAdsSdk&) = delete;
    HouseAdsSdk& operator=(const HouseAdsSdk&) = delete;

    void initialize(const std::string& appId) override;

    AdHandle createInterstitial(const std::string& adUnitId) override;
    void loadInterstitial(AdHandle interstitial, const AdRequest& request) override;
    bool isInterstitialLoaded(AdHandle interstitial) override;
    void showInterstitial(AdHandle interstitial) override;
    void releaseInterstitial(AdHandle interstitial) override;

    RewardedVideoAd& rewardedVideo() override { return video_; }

    AdHandle createBanner(const std::string& adUnitId, AdSize size, AdPosition position) override;
    void loadBanner(AdHandle banner, const AdRequest& request) override;
    void showBanner(AdHandle banner) override;
    void hideBanner(AdHandle banner) override;
    void releaseBanner(AdHandle banner) override;

    bool coversScreen() const override;
    void deliver() override;
    // Frame time until a deliver() has something to do (a load completes):
    // 0 while the video's countdown runs or results wait, infinity when
    // nothing is under way.
    double idleSeconds() const override;

    // Escape: closes the full-screen ad, if one is up; false when none is.
    bool closeTopAd() override;
    // While held, no ad loads or shows, as for a replay's SDK that is never
    // answered: a leaderboard game is played as the server will replay it.
    // Loads asked for meanwhile complete once released.
    void hold(bool held);
    bool held() const { return held_; }
    // From a house ad's buttons.
    void closeAd(GameObject& view);
    void visit();

private:
    class Video final : public RewardedVideoAd {
    public:
        explicit Video(HouseAdsSdk& sdk) : sdk_(sdk) {}
        void load(const AdRequest& request, const std::string& adUnitId) override;
        bool isLoaded() override;
        void show() override;
        using RewardedVideoAd::raise;

        // When each requested load completes, earliest first.
        std::deque<double> loads;
        bool loaded = false;

    protected:
        void attached(RewardedVideoEvent event, bool attaching) override;

    private:
        HouseAdsSdk& sdk_;
    };
    struct Interstitial {
        std::optional<double> readyAt;
        bool loaded = false;
    };
    struct Banner {
        std::optional<double> readyAt;
        bool loaded = false;
        bool shown = false;
        Ref<GameObject> view;
    };

    void record(const char* op, nlohmann::json fields = nlohmann::json::object());
    double now() const { return runtime_.time(); }
    void endVideo(bool rewarded);
    void refreshBanner(Banner& banner);
    GameObject& buildCard(const char* name, bool withCountdown);
    GameObject& buildBanner();

    Runtime& runtime_;
    AddressOpener& opener_;
    std::string storeAddress_;
    Video video_;
    std::map<AdHandle, Interstitial> interstitials_;
    std::map<AdHandle, Banner> banners_;
    AdHandle nextHandle_ = 1;

    Ref<GameObject> videoView_;
    Ref<Text> countdown_;
    bool videoUp_ = false;
    bool held_ = false;
    double videoEndsAt_ = 0.0;
    Ref<GameObject> interstitialView_;
    // Raised at the next deliver(), in order.
    std::vector<RewardedVideoEvent> arrived_;
};

}  // namespace quibbix
