/*
 * Keeps the preferences as JSON text in one localStorage entry, read once by the constructor and
 * written back whole. A change only sets dirty_; the call at the end of a frame then decides
 * whether to write, and a refused write is counted so that later frames wait before trying again.
 * Once untouchable_ is set, neither flush path reaches write(), which is what keeps an unreadable
 * stored value in place.
 */
#include "web/WebPreferenceStore.h"

#include <algorithm>
#include <limits>

#include "services/FilePreferenceStore.h"
#include "web/Browser.h"

namespace quibbix {

WebPreferenceStore::WebPreferenceStore(std::string key, Log& log) : key_(std::move(key)), log_(log) {
    load();
}

void WebPreferenceStore::load() {
    const std::optional<std::string> stored = browser::storageGet(key_);
    if (!stored) {
        return;
    }
    std::string problem;
    if (auto values = FilePreferenceStore::parse(*stored, problem)) {
        replaceAll(std::move(*values));
        return;
    }
    // Never over an earlier copy.
    std::string aside;
    // Takes the first free number: with ".corrupt-1" and ".corrupt-2" present, the copy goes to
    // ".corrupt-3".
    for (int n = 1;; ++n) {
        aside = key_ + ".corrupt-" + std::to_string(n);
        if (!browser::storageGet(aside)) {
            break;
        }
    }
    const std::string start = "stored preferences \"" + key_ + "\" are unusable (" + problem + "); ";
    if (!browser::storageSet(aside, *stored)) {
        untouchable_ = true;
        log_.error(start + "the browser refused their copy \"" + aside +
                   "\", so they are left as they are and nothing is saved this run; starting with empty preferences");
        return;
    }
    // Removed only after the copy was accepted, so the text is under one key or the other
    // throughout.
    browser::storageRemove(key_);
    log_.error(start + "kept them aside as \"" + aside + "\", starting with empty preferences");
}

bool WebPreferenceStore::write() {
    ++writes_;
    // With the replace handler, invalid UTF-8 in a value becomes a substitute character; the
    // default handler would throw here.
    const std::string content = toJson().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (browser::storageSet(key_, content)) {
        dirty_ = false;
        failures_ = 0;
        return true;
    }
    if (++failures_ == 1) {
        log_.error("could not save preferences to localStorage \"" + key_ + "\": the browser refused the write");
    }
    return false;
}

void WebPreferenceStore::flushIfDirty(double now) {
    if (!dirty_ || untouchable_ || (failures_ > 0 && now < retryAt_)) {
        return;
    }
    if (!write()) {
        // The wait doubles as 1, 2, 4, 8, 16 and then stays at 30, since 32 is over the limit.
        backOff_ = failures_ == 1 ? kFirstWait : std::min(backOff_ * 2.0, kLongestWait);
        retryAt_ = now + backOff_;
    }
}

double WebPreferenceStore::idleSeconds(double now) const {
    if (!dirty_ || untouchable_) {
        return std::numeric_limits<double>::infinity();
    }
    return failures_ > 0 ? std::max(0.0, retryAt_ - now) : 0.0;
}

bool WebPreferenceStore::flush() {
    return !dirty_ || (!untouchable_ && write());
}

std::optional<std::string> WebPreferenceStore::unsaved() const {
    if (!dirty_ || (failures_ == 0 && !untouchable_)) {
        return std::nullopt;
    }
    return "the browser refused to keep the preferences";
}

}  // namespace quibbix
