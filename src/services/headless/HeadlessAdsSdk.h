#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/EventStream.h"
#include "services/AdsSdk.h"

namespace quibbix {

// No ads service: every call becomes an `ads` event, and what the SDK would
// report comes from the control protocol's `ads` command, one answer per
// pending request, raised at the next deliver().
class HeadlessAdsSdk final : public AdsSdk {
public:
    explicit HeadlessAdsSdk(EventStream& events);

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

    // While a shown video has not been closed.
    bool coversScreen() const override { return !video_.shows.empty(); }
    void deliver() override;

    // `ads WORD [WORD]`: the words after `ads`. Empty on success, with what it
    // answered in `answered`; otherwise the reason.
    std::string answer(const std::string& words, std::string& answered);

private:
    class Video final : public RewardedVideoAd {
    public:
        explicit Video(HeadlessAdsSdk& sdk) : sdk_(sdk) {}
        void load(const AdRequest& request, const std::string& adUnitId) override;
        bool isLoaded() override;
        void show() override;
        using RewardedVideoAd::raise;

        struct Show {
            bool rewarded = false;
            bool closing = false;
        };
        std::size_t pendingLoads = 0;
        bool loaded = false;
        std::optional<bool> nextAnswer;
        std::deque<Show> shows;

    protected:
        void attached(RewardedVideoEvent event, bool attaching) override;

    private:
        HeadlessAdsSdk& sdk_;
    };

    void record(const char* op, nlohmann::json fields = nlohmann::json::object());

    EventStream& events_;
    Video video_;
    std::set<AdHandle> interstitials_;
    std::set<AdHandle> banners_;
    AdHandle nextHandle_ = 1;
    std::optional<bool> nextInterstitialAnswer_;
    // Answers given, raised at the next deliver(), in order.
    std::vector<std::function<void()>> arrived_;
};

}  // namespace quibbix
