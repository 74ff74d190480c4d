#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/Log.h"
#include "services/AddressOpener.h"

namespace quibbix {

// Hands an address to the system's opener, started directly (no shell) with
// the address as its one argument, reading nothing and writing nothing to our
// standard output, which may carry the control protocol. Only http, https,
// mailto and market addresses are handed over.
//
// The game never waits for the opener: finished ones are collected by
// `collectFinished`, which the game calls each frame, at the next open and
// when this object goes. `open` is false when the address is refused or the
// opener cannot be started; the opener's own failure (a status other than 0)
// is only known once it ends.
class DesktopAddressOpener final : public AddressOpener {
public:
    explicit DesktopAddressOpener(Log& log, std::string program = "xdg-open");
    ~DesktopAddressOpener() override;
    DesktopAddressOpener(const DesktopAddressOpener&) = delete;
    DesktopAddressOpener& operator=(const DesktopAddressOpener&) = delete;

    bool open(const std::string& address) override;

    // Collects the openers that ended, waiting for none. Returns how many
    // opens failed since the last call: an opener that could not start, or
    // that ended with a status other than 0 or by a signal.
    std::size_t collectFinished();
    // Some opener has not been seen to end yet.
    bool waiting() const { return !running_.empty(); }

    // isOpenableAddress() (game/WebAddress.h), which the page's opener
    // checks too.
    static bool acceptable(std::string_view address);

private:
    void reap();

    Log& log_;
    std::string program_;
    std::vector<pid_t> running_;
    std::size_t failures_ = 0;
};

}  // namespace quibbix
