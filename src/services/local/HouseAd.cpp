/*
 * Passes the taps on an ad's buttons to the HouseAdsSdk that owns it; without an owner a tap does
 * nothing.
 */
#include "services/local/HouseAd.h"

#include "services/local/HouseAdsSdk.h"

namespace quibbix {

void HouseAd::close() {
    if (owner_ != nullptr) {
        owner_->closeAd(gameObject());
    }
}

void HouseAd::visit() {
    if (owner_ != nullptr) {
        owner_->visit();
    }
}

TypeInfo HouseAd::describe() {
    return Describe<HouseAd>("HouseAd").op("close", &HouseAd::close).op("visit", &HouseAd::visit);
}

}  // namespace quibbix
