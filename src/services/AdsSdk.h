#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quibbix {

// A banner or an interstitial, as the SDK numbers them; 0 is none.
using AdHandle = std::int32_t;

// The default request: no targeting options.
struct AdRequest {};

struct AdSize {
    int width = 320;
    int height = 50;
};

enum class AdPosition { Bottom };

enum class RewardedVideoEvent { Loaded, FailedToLoad, Rewarded, Closed };

std::string_view rewardedVideoEventName(RewardedVideoEvent event);

struct RewardedVideoEventArgs {
    // FailedToLoad: why.
    std::string message;
    // Rewarded: what was earned.
    std::string rewardType;
    double rewardAmount = 0.0;
};

// The SDK's one rewarded-video object, shared by every caller. Its events
// reach the attached handlers only from AdsSdk::deliver(), on the main thread.
class RewardedVideoAd {
public:
    using Handler = std::function<void(RewardedVideoAd& sender, const RewardedVideoEventArgs& args)>;

    // One attached handler; it detaches when this goes, so a handler never
    // outlives whoever attached it.
    class Attachment {
    public:
        Attachment() = default;
        Attachment(RewardedVideoAd* owner, std::uint64_t id) : owner_(owner), id_(id) {}
        ~Attachment() { reset(); }
        Attachment(Attachment&& other) noexcept : owner_(other.owner_), id_(other.id_) { other.owner_ = nullptr; }
        Attachment& operator=(Attachment&& other) noexcept;
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;
        void reset();

    private:
        RewardedVideoAd* owner_ = nullptr;
        std::uint64_t id_ = 0;
    };

    virtual ~RewardedVideoAd() = default;

    // Loading goes on in the background; Loaded or FailedToLoad follows.
    virtual void load(const AdRequest& request, const std::string& adUnitId) = 0;
    virtual bool isLoaded() = 0;
    // Rewarded follows if the player earned the reward, Closed when it goes.
    virtual void show() = 0;

    [[nodiscard]] Attachment attach(RewardedVideoEvent event, Handler handler);
    std::size_t attachedCount() const { return handlers_.size(); }

protected:
    // Calls every handler of `event` attached now, in the order attached; one
    // detached meanwhile (by an earlier handler) is not called.
    void raise(RewardedVideoEvent event, const RewardedVideoEventArgs& args);
    // For the recording of attach and detach calls.
    virtual void attached(RewardedVideoEvent /*event*/, bool /*attaching*/) {}

private:
    struct Entry {
        std::uint64_t id;
        RewardedVideoEvent event;
        Handler handler;
    };
    void detach(std::uint64_t id);

    std::vector<Entry> handlers_;
    std::uint64_t nextId_ = 1;
};

// The mobile ads SDK: banners, interstitials and the rewarded video.
class AdsSdk {
public:
    virtual ~AdsSdk() = default;

    virtual void initialize(const std::string& appId) = 0;

    virtual AdHandle createInterstitial(const std::string& adUnitId) = 0;
    virtual void loadInterstitial(AdHandle interstitial, const AdRequest& request) = 0;
    virtual bool isInterstitialLoaded(AdHandle interstitial) = 0;
    virtual void showInterstitial(AdHandle interstitial) = 0;
    virtual void releaseInterstitial(AdHandle interstitial) = 0;

    virtual RewardedVideoAd& rewardedVideo() = 0;

    virtual AdHandle createBanner(const std::string& adUnitId, AdSize size, AdPosition position) = 0;
    virtual void loadBanner(AdHandle banner, const AdRequest& request) = 0;
    virtual void showBanner(AdHandle banner) = 0;
    virtual void hideBanner(AdHandle banner) = 0;
    virtual void releaseBanner(AdHandle banner) = 0;

    // A full-screen ad is over the game now.
    virtual bool coversScreen() const = 0;
    // Raises the events that have arrived; the front end calls it between
    // frames, right after its own input.
    virtual void deliver() = 0;
    // Frame time until deliver() has something to do; an SDK that cannot
    // tell is asked every frame.
    virtual double idleSeconds() const { return 0.0; }
    // Escape over a full-screen ad drawn by the game's side (the house
    // ads): true when it closed one. A platform's own ad takes the back key
    // itself.
    virtual bool closeTopAd() { return false; }
};

}  // namespace quibbix
