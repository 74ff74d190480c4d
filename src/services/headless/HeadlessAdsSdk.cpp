/*
 * Plays the part of an ads SDK: calls are emitted as events, and what the SDK would report is fed
 * in through answer(). An answer about a load or a show is matched with a waiting request at once,
 * but its effect is queued in arrived_ and runs in the next deliver(). The ready and notready
 * answers skip that queue and are used up by the next loaded query of their kind. Interstitials
 * and banners take their handles from one shared counter.
 */
#include "services/headless/HeadlessAdsSdk.h"

namespace quibbix {

namespace {

const char* const kUsage =
    "usage: ads rewarded|closed|loaded|failed, ads interstitial ready|notready, ads video ready|notready";

// Cuts the first word off `rest` and returns it: " video ready" gives "video" and leaves " ready".
// An empty result means no word was left.
std::string nextWord(std::string& rest) {
    const auto begin = rest.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        rest.clear();
        return {};
    }
    const auto end = rest.find_first_of(" \t", begin);
    std::string word = rest.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    rest = end == std::string::npos ? std::string{} : rest.substr(end);
    return word;
}

}  // namespace

HeadlessAdsSdk::HeadlessAdsSdk(EventStream& events) : events_(events), video_(*this) {}

void HeadlessAdsSdk::record(const char* op, nlohmann::json fields) {
    fields["op"] = op;
    events_.emit("ads", std::move(fields));
}

void HeadlessAdsSdk::initialize(const std::string& appId) {
    record("init", {{"id", appId}});
}

AdHandle HeadlessAdsSdk::createInterstitial(const std::string& adUnitId) {
    const AdHandle handle = nextHandle_++;
    interstitials_.insert(handle);
    record("createInterstitial", {{"id", adUnitId}, {"handle", handle}});
    return handle;
}

void HeadlessAdsSdk::loadInterstitial(AdHandle interstitial, const AdRequest& /*request*/) {
    record("loadInterstitial", {{"handle", interstitial}});
}

bool HeadlessAdsSdk::isInterstitialLoaded(AdHandle interstitial) {
    // A ready answer counts only for a handle that is still live, and without an answer the result
    // is false. The answer is used up even when the handle is unknown.
    const bool ready = interstitials_.count(interstitial) != 0 && nextInterstitialAnswer_.value_or(false);
    nextInterstitialAnswer_.reset();
    record("isInterstitialLoaded", {{"handle", interstitial}, {"ready", ready}});
    return ready;
}

void HeadlessAdsSdk::showInterstitial(AdHandle interstitial) {
    record("showInterstitial", {{"handle", interstitial}});
}

void HeadlessAdsSdk::releaseInterstitial(AdHandle interstitial) {
    interstitials_.erase(interstitial);
    record("releaseInterstitial", {{"handle", interstitial}});
}

AdHandle HeadlessAdsSdk::createBanner(const std::string& adUnitId, AdSize size, AdPosition /*position*/) {
    const AdHandle handle = nextHandle_++;
    banners_.insert(handle);
    record(
        "createBanner",
        {{"id", adUnitId}, {"handle", handle}, {"width", size.width}, {"height", size.height}, {"position", "bottom"}});
    return handle;
}

void HeadlessAdsSdk::loadBanner(AdHandle banner, const AdRequest& /*request*/) {
    record("loadBanner", {{"handle", banner}});
}

void HeadlessAdsSdk::showBanner(AdHandle banner) {
    record("showBanner", {{"handle", banner}});
}

void HeadlessAdsSdk::hideBanner(AdHandle banner) {
    record("hideBanner", {{"handle", banner}});
}

void HeadlessAdsSdk::releaseBanner(AdHandle banner) {
    banners_.erase(banner);
    record("releaseBanner", {{"handle", banner}});
}

void HeadlessAdsSdk::Video::load(const AdRequest& /*request*/, const std::string& adUnitId) {
    // Loads are counted, not flagged, so two loads in a row need two answers.
    ++pendingLoads;
    sdk_.record("loadVideo", {{"id", adUnitId}});
}

bool HeadlessAdsSdk::Video::isLoaded() {
    // A given answer overrides the load state for one query; after that `loaded` decides again.
    const bool ready = nextAnswer.value_or(loaded);
    nextAnswer.reset();
    sdk_.record("isVideoLoaded", {{"ready", ready}});
    return ready;
}

void HeadlessAdsSdk::Video::show() {
    // A shown video is used up; the next show needs a new load.
    loaded = false;
    shows.push_back(Show{});
    sdk_.record("showVideo");
}

void HeadlessAdsSdk::Video::attached(RewardedVideoEvent event, bool attaching) {
    sdk_.record(attaching ? "attach" : "detach", {{"event", rewardedVideoEventName(event)}});
}

void HeadlessAdsSdk::deliver() {
    if (arrived_.empty()) {
        return;
    }
    // The queue is emptied before anything runs, so an answer queued by a handler waits for the
    // next deliver() and cannot disturb this loop.
    auto due = std::move(arrived_);
    arrived_.clear();
    for (auto& event : due) {
        event();
    }
}

std::string HeadlessAdsSdk::answer(const std::string& words, std::string& answered) {
    std::string rest = words;
    const std::string what = nextWord(rest);
    const std::string value = nextWord(rest);
    if (!nextWord(rest).empty()) {
        return kUsage;
    }
    // Only queues: both the event record and the handlers run in deliver(), after whatever was
    // queued before.
    auto raise = [this](RewardedVideoEvent event, RewardedVideoEventArgs args) {
        arrived_.push_back([this, event, args = std::move(args)] {
            record("raise", {{"event", rewardedVideoEventName(event)}});
            video_.raise(event, args);
        });
    };
    if (what == "interstitial" || what == "video") {
        if (value != "ready" && value != "notready") {
            return kUsage;
        }
        (what == "video" ? video_.nextAnswer : nextInterstitialAnswer_) = value == "ready";
        answered = what == "video" ? "isVideoLoaded" : "isInterstitialLoaded";
        return {};
    }
    if (!value.empty()) {
        return kUsage;
    }
    if (what == "loaded" || what == "failed") {
        if (video_.pendingLoads == 0) {
            return "ads " + what + ": no rewarded-video load is pending";
        }
        // Counted down now rather than at delivery, so a second answer in the same frame cannot
        // claim the same load.
        --video_.pendingLoads;
        answered = "loadVideo";
        if (what == "loaded") {
            // Queued ahead of the Loaded event so that a handler asking isLoaded() already sees
            // true.
            arrived_.push_back([this] { video_.loaded = true; });
            raise(RewardedVideoEvent::Loaded, {});
        } else {
            raise(RewardedVideoEvent::FailedToLoad, RewardedVideoEventArgs{"no ad to show", {}, 0.0});
        }
        return {};
    }
    if (what == "rewarded" || what == "closed") {
        Video::Show* shown = nullptr;
        // Picks the oldest show that can still take this answer. With two shows up and the first
        // already rewarded, `rewarded` goes to the second while `closed` still goes to the first.
        for (Video::Show& show : video_.shows) {
            if (!show.closing && (what == "closed" || !show.rewarded)) {
                shown = &show;
                break;
            }
        }
        if (shown == nullptr) {
            return "ads " + what + ": no rewarded video is being shown";
        }
        answered = "showVideo";
        if (what == "rewarded") {
            shown->rewarded = true;
            raise(RewardedVideoEvent::Rewarded, RewardedVideoEventArgs{{}, "reward", 1.0});
        } else {
            // Marked now but removed at delivery, so coversScreen() stays true until then and
            // another `closed` moves on to the next show. Shows are marked from the front, so the
            // queued pop_front() removes this one.
            shown->closing = true;
            // The video leaves the screen as its closed event is raised.
            arrived_.push_back([this] { video_.shows.pop_front(); });
            raise(RewardedVideoEvent::Closed, {});
        }
        return {};
    }
    return kUsage;
}

}  // namespace quibbix
