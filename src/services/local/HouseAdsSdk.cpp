/*
 * Runs the ads inside the game itself: the ads are scene objects built here, and a load is a wait
 * on the clock of now(). Calls from the game record an `ads` event and set state; deliver() moves
 * that state on, finishing loads, refreshing banners and running the video's countdown. Video
 * events collect in arrived_ and are raised at the end of deliver(), not from the call that caused
 * them. Taps come back through HouseAd to closeAd() and visit(), and held_ makes loaded ads count
 * as unavailable for as long as it is set.
 */
#include "services/local/HouseAdsSdk.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/widgets/Widgets.h"
#include "services/local/HouseAd.h"

namespace quibbix {

namespace {

constexpr Color kBackground = Color::fromBytes(0x17, 0x21, 0x3A, 0xFF);
constexpr Color kSurface = Color::fromBytes(0x24, 0x33, 0x5A, 0xFF);
constexpr Color kAccent = Color::fromBytes(0xFF, 0xC8, 0x3D, 0xFF);
constexpr Color kGreen = Color::fromBytes(0x2E, 0xCC, 0x71, 0xFF);
constexpr Color kWhite{1.0F, 1.0F, 1.0F, 1.0F};
constexpr Color kDim{0.0F, 0.0F, 0.0F, 0.85F};

// The SDK's 320 x 50 banner at a phone's 2.625 pixels per point.
constexpr float kPointsToCanvas = 2.625F;

// The position is local to the parent. The new object is returned so that callers can nest further
// boxes and labels in it or bind a button to it.
GameObject& box(GameObject& parent, const char* name, Vec2 position, Vec2 size, Color color, float radius) {
    GameObject& object = parent.addChild(name);
    object.setLocalPosition(Vec3{position.x, position.y, 0.0F});
    object.addComponent<RectTransform>().setSize(size);
    auto& image = object.addComponent<Image>();
    image.setColor(color);
    image.setCornerRadius(radius);
    return object;
}

Text& label(GameObject& parent, const char* name, Vec2 position, Vec2 size, std::string text, float fontSize,
            Color color, bool bold) {
    GameObject& object = parent.addChild(name);
    object.setLocalPosition(Vec3{position.x, position.y, 0.0F});
    object.addComponent<RectTransform>().setSize(size);
    auto& line = object.addComponent<Text>();
    line.setText(std::move(text));
    line.setFontSize(fontSize);
    line.setColor(color);
    line.setBold(bold);
    return line;
}

// The operation is found by name, so the class name and `operation` must match what
// HouseAd::describe() registers: "close" or "visit". The target is the ad's root, because that is
// the object carrying the HouseAd component.
void bind(GameObject& object, GameObject& ad, const char* operation) {
    ButtonBinding binding;
    binding.target = Ref<GameObject>(&ad);
    binding.className = "HouseAd";
    binding.operation = operation;
    object.addComponent<Button>().onClick.push_back(std::move(binding));
}

std::string countdownText(double secondsLeft) {
    // Rounds up, so 4.2 seconds left reads as 5 and the text stays at 1 until the end. The small
    // subtraction keeps a rounding error from adding a second: 5.0000000001 reads as 5, not 6.
    return "Reward in " + std::to_string(static_cast<int>(std::ceil(secondsLeft - 1e-9))) + " s";
}

}  // namespace

HouseAdsSdk::HouseAdsSdk(Runtime& runtime, AddressOpener& opener, std::string storeAddress)
    : runtime_(runtime), opener_(opener), storeAddress_(std::move(storeAddress)), video_(*this) {}

HouseAdsSdk::~HouseAdsSdk() {
    // The scene normally goes first; if not, its ads must not call back here.
    auto orphan = [](const Ref<GameObject>& view) {
        // The view may already be gone, destroyed with its scene, while the reference to it
        // remains here.
        if (GameObject* object = view.get(); object != nullptr) {
            if (auto* ad = object->getComponent<HouseAd>(); ad != nullptr) {
                ad->setOwner(nullptr);
            }
        }
    };
    orphan(videoView_);
    orphan(interstitialView_);
    for (const auto& [handle, banner] : banners_) {
        orphan(banner.view);
    }
}

void HouseAdsSdk::record(const char* op, nlohmann::json fields) {
    fields["op"] = op;
    runtime_.events().emit("ads", std::move(fields));
}

void HouseAdsSdk::initialize(const std::string& appId) {
    record("init", {{"id", appId}});
}

AdHandle HouseAdsSdk::createInterstitial(const std::string& adUnitId) {
    // Banners draw from the same counter, so a handle given for one kind is not found in the map
    // of the other.
    const AdHandle handle = nextHandle_++;
    interstitials_[handle] = Interstitial{};
    record("createInterstitial", {{"id", adUnitId}, {"handle", handle}});
    return handle;
}

void HouseAdsSdk::loadInterstitial(AdHandle interstitial, const AdRequest& /*request*/) {
    record("loadInterstitial", {{"handle", interstitial}});
    // A load of an ad that is already loaded changes nothing, and one repeated during the wait
    // starts the wait again. An unknown or released handle is recorded but otherwise ignored.
    if (auto found = interstitials_.find(interstitial); found != interstitials_.end() && !found->second.loaded) {
        found->second.readyAt = now() + kLoadSeconds;
    }
}

bool HouseAdsSdk::isInterstitialLoaded(AdHandle interstitial) {
    const auto found = interstitials_.find(interstitial);
    // A hold hides the readiness without clearing `loaded`, so the ad is ready again as soon as
    // the hold ends.
    const bool ready = !held_ && found != interstitials_.end() && found->second.loaded;
    record("isInterstitialLoaded", {{"handle", interstitial}, {"ready", ready}});
    return ready;
}

void HouseAdsSdk::showInterstitial(AdHandle interstitial) {
    record("showInterstitial", {{"handle", interstitial}});
    const auto found = interstitials_.find(interstitial);
    // Refusing while another ad covers the screen keeps a video and an interstitial from being up
    // together, which closeAd() and closeTopAd() build on. The request has been recorded by then
    // even if nothing is shown.
    if (held_ || found == interstitials_.end() || !found->second.loaded || coversScreen()) {
        return;
    }
    // An interstitial is seen once; showing it again needs a new one.
    found->second.loaded = false;
    interstitialView_ = Ref<GameObject>(&buildCard("HouseInterstitial", false));
}

void HouseAdsSdk::releaseInterstitial(AdHandle interstitial) {
    record("releaseInterstitial", {{"handle", interstitial}});
    // Drops the load state only: a card already on screen is held by interstitialView_ and stays
    // until it is closed.
    interstitials_.erase(interstitial);
}

AdHandle HouseAdsSdk::createBanner(const std::string& adUnitId, AdSize size, AdPosition /*position*/) {
    const AdHandle handle = nextHandle_++;
    banners_[handle] = Banner{};
    record(
        "createBanner",
        {{"id", adUnitId}, {"handle", handle}, {"width", size.width}, {"height", size.height}, {"position", "bottom"}});
    return handle;
}

void HouseAdsSdk::loadBanner(AdHandle banner, const AdRequest& /*request*/) {
    record("loadBanner", {{"handle", banner}});
    if (auto found = banners_.find(banner); found != banners_.end() && !found->second.loaded) {
        found->second.readyAt = now() + kLoadSeconds;
    }
}

void HouseAdsSdk::showBanner(AdHandle banner) {
    record("showBanner", {{"handle", banner}});
    if (auto found = banners_.find(banner); found != banners_.end()) {
        found->second.shown = true;
        // Shows the banner at once if it is loaded; otherwise the deliver() that finishes its load
        // does.
        refreshBanner(found->second);
    }
}

void HouseAdsSdk::hideBanner(AdHandle banner) {
    record("hideBanner", {{"handle", banner}});
    if (auto found = banners_.find(banner); found != banners_.end()) {
        found->second.shown = false;
        refreshBanner(found->second);
    }
}

void HouseAdsSdk::releaseBanner(AdHandle banner) {
    record("releaseBanner", {{"handle", banner}});
    const auto found = banners_.find(banner);
    if (found == banners_.end()) {
        return;
    }
    if (GameObject* view = found->second.view.get(); view != nullptr) {
        // Hidden first, so that it leaves the screen whenever destroy() takes effect. The view has
        // to go before the entry is erased, since the entry holds the reference to it.
        view->setActive(false);
        runtime_.destroy(*view);
    }
    banners_.erase(found);
}

void HouseAdsSdk::refreshBanner(Banner& banner) {
    // Displayed once it is both loaded and shown, as the SDK's banner is.
    const bool visible = !held_ && banner.loaded && banner.shown;
    GameObject* view = banner.view.get();
    if (visible && view == nullptr) {
        // Made on first need, and again after a scene load took it away.
        view = &buildBanner();
        banner.view = Ref<GameObject>(view);
    }
    // A hidden banner keeps its view for the next show, and an unchanged state makes no
    // setActive() call, which matters because deliver() comes through here for each banner.
    if (view != nullptr && view->activeSelf() != visible) {
        view->setActive(visible);
    }
}

void HouseAdsSdk::Video::load(const AdRequest& /*request*/, const std::string& adUnitId) {
    sdk_.record("loadVideo", {{"id", adUnitId}});
    // Each load waits separately and raises its own Loaded, so two loads give two events. The wait
    // is the same for all, so the front of the queue is the earliest as long as the clock does not
    // run back; deliver() and idleSeconds() look only at the front.
    loads.push_back(sdk_.now() + kLoadSeconds);
}

bool HouseAdsSdk::Video::isLoaded() {
    sdk_.record("isVideoLoaded", {{"ready", loaded && !sdk_.held_}});
    return loaded && !sdk_.held_;
}

void HouseAdsSdk::Video::show() {
    sdk_.record("showVideo");
    if (!loaded || sdk_.held_ || sdk_.coversScreen()) {
        return;
    }
    // Used up by this showing: the next one needs another load to finish.
    loaded = false;
    GameObject& card = sdk_.buildCard("HouseVideo", true);
    sdk_.videoView_ = Ref<GameObject>(&card);
    // Kept apart from videoView_ so that deliver() can tell a card lost to a scene load (flag set,
    // view gone) from no video at all.
    sdk_.videoUp_ = true;
    sdk_.videoEndsAt_ = sdk_.now() + kVideoSeconds;
    if (Text* countdown = sdk_.countdown_.get(); countdown != nullptr) {
        countdown->setText(countdownText(kVideoSeconds));
    }
}

void HouseAdsSdk::Video::attached(RewardedVideoEvent event, bool attaching) {
    sdk_.record(attaching ? "attach" : "detach", {{"event", rewardedVideoEventName(event)}});
}

// The video counts by its flag, so after its card is lost it still covers the screen until
// deliver() has ended it. The interstitial counts by its view and stops covering as soon as that
// is gone.
bool HouseAdsSdk::coversScreen() const {
    return videoUp_ || interstitialView_.get() != nullptr;
}

// Takes the card down at once but only queues the events, Rewarded before Closed. After a tap they
// wait for the next deliver(); when deliver() itself ends the video, they are raised in that same
// call.
void HouseAdsSdk::endVideo(bool rewarded) {
    videoUp_ = false;
    if (GameObject* view = videoView_.get(); view != nullptr) {
        view->setActive(false);
        runtime_.destroy(*view);
    }
    videoView_.reset();
    countdown_.reset();
    if (rewarded) {
        arrived_.push_back(RewardedVideoEvent::Rewarded);
    }
    arrived_.push_back(RewardedVideoEvent::Closed);
}

// Banners follow the hold immediately. Loads keep their due times, so one due at 12 s under a hold
// lasting until 20 s finishes at the first deliver() after the hold. A video already up is not
// interrupted: its countdown runs on.
void HouseAdsSdk::hold(bool held) {
    held_ = held;
    for (auto& [handle, banner] : banners_) {
        refreshBanner(banner);
    }
}

void HouseAdsSdk::deliver() {
    const double time = now();
    // The tolerance of 1e-9 lets a load finish on the frame meant for it even if adding up times
    // left the clock a hair short. The loop takes every load that is due, not just one a call.
    while (!held_ && !video_.loads.empty() && video_.loads.front() <= time + 1e-9) {
        video_.loads.pop_front();
        video_.loaded = true;
        arrived_.push_back(RewardedVideoEvent::Loaded);
    }
    for (auto& [handle, interstitial] : interstitials_) {
        if (!held_ && interstitial.readyAt && *interstitial.readyAt <= time + 1e-9) {
            interstitial.readyAt.reset();
            interstitial.loaded = true;
        }
    }
    for (auto& [handle, banner] : banners_) {
        if (!held_ && banner.readyAt && *banner.readyAt <= time + 1e-9) {
            banner.readyAt.reset();
            banner.loaded = true;
        }
        // Done for loaded and waiting banners alike: this also rebuilds a view that a scene load
        // removed.
        refreshBanner(banner);
    }
    if (videoUp_) {
        if (!videoView_) {
            // A scene load took the card away: as closed before the end.
            endVideo(false);
        } else if (time + 1e-9 >= videoEndsAt_) {
            // Reaching the end of the countdown is the one path that gives the reward; closing the
            // card or losing it passes false.
            endVideo(true);
        } else if (Text* countdown = countdown_.get(); countdown != nullptr) {
            countdown->setText(countdownText(videoEndsAt_ - time));
        }
    }
    if (arrived_.empty()) {
        return;
    }
    // Taken out before any handler runs: a handler may close or show ads, and events queued by
    // that must not change the list being walked. They are raised at the next deliver().
    const auto due = std::move(arrived_);
    arrived_.clear();
    for (const RewardedVideoEvent event : due) {
        record("raise", {{"event", rewardedVideoEventName(event)}});
        RewardedVideoEventArgs args;
        if (event == RewardedVideoEvent::Rewarded) {
            args.rewardType = "reward";
            args.rewardAmount = 1.0;
        }
        video_.raise(event, args);
    }
}

double HouseAdsSdk::idleSeconds() const {
    if (videoUp_ || !arrived_.empty()) {
        return 0.0;
    }
    double idle = std::numeric_limits<double>::infinity();
    // Under a hold no load finishes and no banner is built, so no time needs waking for.
    if (held_) {
        return idle;
    }
    const double time = now();
    // An overdue time counts as 0 rather than as a negative wait.
    const auto until = [&](double at) { idle = std::min(idle, std::max(0.0, at - time)); };
    if (!video_.loads.empty()) {
        until(video_.loads.front());
    }
    for (const auto& [handle, interstitial] : interstitials_) {
        if (interstitial.readyAt) {
            until(*interstitial.readyAt);
        }
    }
    for (const auto& [handle, banner] : banners_) {
        if (banner.readyAt) {
            until(*banner.readyAt);
        }
        if (banner.loaded && banner.shown && banner.view.get() == nullptr) {
            return 0.0;  // a scene load took its view: made again at once
        }
    }
    return idle;
}

// Closes the video or the interstitial, whichever is up, and returns false when neither is, so the
// caller knows that the request was not used. Banners are not affected.
bool HouseAdsSdk::closeTopAd() {
    if (GameObject* view = videoView_.get(); view != nullptr && videoUp_) {
        closeAd(*view);
        return true;
    }
    if (GameObject* view = interstitialView_.get(); view != nullptr) {
        closeAd(*view);
        return true;
    }
    return false;
}

// Tells the ads apart by the address of their root object. A banner, or a card whose reference was
// already reset by an earlier tap, matches neither case and is left alone.
void HouseAdsSdk::closeAd(GameObject& view) {
    if (&view == videoView_.get()) {
        record("closeVideo");
        // Before the countdown's end: closed, with no reward.
        endVideo(false);
        return;
    }
    if (&view == interstitialView_.get()) {
        record("closeInterstitial");
        // Reset first, so coversScreen() is false from here on, whenever the object is really
        // destroyed. Unlike the video, an interstitial queues no event on closing.
        interstitialView_.reset();
        view.setActive(false);
        runtime_.destroy(view);
    }
}

// Leaves the ad up: opening the store page neither closes a card nor stops the video's countdown.
void HouseAdsSdk::visit() {
    record("visit", {{"address", storeAddress_}});
    opener_.open(storeAddress_);
}

// Builds the full-screen card shared by the video and the interstitial and returns its root, the
// object that closeAd() later compares with. Only the footer differs: the video's is the countdown
// line.
GameObject& HouseAdsSdk::buildCard(const char* name, bool withCountdown) {
    GameObject& root = runtime_.createObject(name);
    root.addComponent<RectTransform>().setSize(Vec2{1080.0F, 1920.0F});
    auto& dim = root.addComponent<Image>();
    dim.setColor(kDim);
    // The dimmed sheet fills the whole card root and takes the presses that miss a button, so they
    // do not reach the game below.
    dim.blocksPresses = true;
    // Without an owner the buttons bound below would do nothing.
    root.addComponent<HouseAd>().setOwner(this);

    GameObject& card = box(root, "Card", {0.0F, 0.0F}, {900.0F, 1240.0F}, kSurface, 48.0F);
    GameObject& tag = box(card, "Tag", {-350.0F, 550.0F}, {120.0F, 64.0F}, kAccent, 16.0F);
    label(tag, "Label", {0.0F, 0.0F}, {120.0F, 64.0F}, "Ad", 40.0F, kBackground, true);
    GameObject& close = box(card, "Close", {360.0F, 530.0F}, {120.0F, 120.0F}, kBackground, 60.0F);
    label(close, "Label", {0.0F, 0.0F}, {120.0F, 120.0F}, "\xC3\x97", 72.0F, kWhite, true);
    bind(close, root, "close");

    GameObject& icon = box(card, "Icon", {0.0F, 250.0F}, {360.0F, 360.0F}, kGreen, 80.0F);
    label(icon, "Letter", {0.0F, 0.0F}, {360.0F, 360.0F}, "P", 240.0F, kWhite, true);
    label(card, "Title", {0.0F, -10.0F}, {860.0F, 110.0F}, "Pellow", 80.0F, kAccent, true);
    label(card, "Pitch", {0.0F, -100.0F}, {860.0F, 70.0F}, "From the makers of Quibbix", 44.0F, kWhite, false);
    GameObject& get = box(card, "Get", {0.0F, -300.0F}, {560.0F, 150.0F}, kAccent, 37.0F);
    label(get, "Label", {0.0F, 0.0F}, {560.0F, 150.0F}, "Get Pellow", 56.0F, kBackground, true);
    bind(get, root, "visit");
    Text& footer = label(card, withCountdown ? "Countdown" : "Footer", {0.0F, -480.0F}, {860.0F, 70.0F},
                         withCountdown ? countdownText(kVideoSeconds) : "Free on the store", 44.0F, kWhite, false);
    if (withCountdown) {
        // Remembered so that deliver() can rewrite the seconds; endVideo() resets it.
        countdown_ = Ref<Text>(&footer);
    }
    return root;
}

GameObject& HouseAdsSdk::buildBanner() {
    GameObject& root = runtime_.createObject("HouseBanner");
    auto& rect = root.addComponent<RectTransform>();
    // Anchors and pivot all at the middle of the bottom edge, so the banner sits on that edge and
    // grows upwards from it.
    rect.setAnchorMin(Vec2{0.5F, 0.0F});
    rect.setAnchorMax(Vec2{0.5F, 0.0F});
    rect.setPivot(Vec2{0.5F, 0.0F});
    // Comes to 840 x 131.25 canvas units, whatever size createBanner() was given.
    rect.setSize(Vec2{320.0F * kPointsToCanvas, 50.0F * kPointsToCanvas});
    auto& image = root.addComponent<Image>();
    image.setColor(kSurface);
    image.setCornerRadius(16.0F);
    root.addComponent<HouseAd>().setOwner(this);
    // The root is both the button and the ad, so a tap on the banner opens the store; it has no
    // close button.
    bind(root, root, "visit");
    const float width = rect.size().x;
    const float height = rect.size().y;
    GameObject& icon = box(root, "Icon", {-width / 2.0F + 70.0F, 0.0F}, {100.0F, 100.0F}, kGreen, 24.0F);
    label(icon, "Letter", {0.0F, 0.0F}, {100.0F, 100.0F}, "P", 64.0F, kWhite, true);
    // Starts right of the icon: with a width of 840 the icon spans -400 to -300, and this label,
    // 680 wide around 50, spans -290 to 390.
    label(root, "Label", {50.0F, 0.0F}, {width - 160.0F, height}, "Pellow: a puzzle every day", 40.0F, kWhite, true);
    return root;
}

}  // namespace quibbix
