#pragma once

#include "engine/EventStream.h"
#include "services/AddressOpener.h"

namespace quibbix {

// No system to hand addresses to: each one becomes an `open` event.
class HeadlessAddressOpener final : public AddressOpener {
public:
    explicit HeadlessAddressOpener(EventStream& events) : events_(events) {}
    bool open(const std::string& address) override {
        events_.emit("open", {{"address", address}});
        return true;
    }

private:
    EventStream& events_;
};

}  // namespace quibbix
