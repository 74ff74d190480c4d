#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/Log.h"
#include "services/MemoryPreferenceStore.h"

namespace quibbix {

// Preferences in the browser's localStorage under one key, holding the same
// JSON as the desktop's preference file. Sets only mark the store dirty; the
// page writes at most once a frame, at its end. A stored value that is not
// preferences is kept aside under "<key>.corrupt-N" with one error line, and
// the store starts empty. When the copy cannot be stored (storage full), the
// value stays where it is and is never written over: the game runs on with
// its preferences in memory.
class WebPreferenceStore final : public MemoryPreferenceStore {
public:
    static constexpr const char* kDefaultKey = "quibbix.preferences";
    // After a write the browser refused (storage full or turned off), the
    // next try waits 1 s, then 2, 4, ... up to 30 s of frame time.
    static constexpr double kFirstWait = 1.0;
    static constexpr double kLongestWait = 30.0;

    WebPreferenceStore(std::string key, Log& log);

    // End of the frame at frame time `now`: writes when something changed.
    void flushIfDirty(double now) override;
    // Until the next try after a refused write; infinity when none is due.
    double idleSeconds(double now) const override;
    // At the end of the game: one more try, whatever the wait. False when
    // values are left unsaved (logged once per streak of failures).
    bool flush() override;
    std::optional<std::string> unsaved() const override;
    std::uint64_t attempts() const override { return writes_; }
    const std::string& key() const { return key_; }

private:
    void changed() override { dirty_ = true; }
    void load();
    bool write();

    std::string key_;
    Log& log_;
    bool dirty_ = false;
    int failures_ = 0;
    double backOff_ = 0.0;
    double retryAt_ = 0.0;
    std::uint64_t writes_ = 0;
    // Set when a bad stored value could not be kept aside.
    bool untouchable_ = false;
};

}  // namespace quibbix
