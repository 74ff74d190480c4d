#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

class HouseAdsSdk;

// The root of one house ad on screen (the video, the interstitial or the
// banner): its buttons call these, and they hand the tap to the ads.
class HouseAd : public Component {
public:
    // The close button (and Escape): the ad leaves the screen.
    void close();
    // The ad itself: the other app's store page.
    void visit();

    void setOwner(HouseAdsSdk* owner) { owner_ = owner; }

    static TypeInfo describe();

private:
    HouseAdsSdk* owner_ = nullptr;
};

}  // namespace quibbix
