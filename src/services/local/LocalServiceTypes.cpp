/*
 * Adds the type records of the house ad and the leaderboard overlay to the caller's registry.
 */
#include "services/local/LocalServiceTypes.h"

#include "services/local/HouseAd.h"
#include "services/local/LeaderboardOverlay.h"

namespace quibbix {

void registerLocalServiceTypes(TypeRegistry& registry) {
    registry.add(typeInfoOf<HouseAd>());
    registry.add(typeInfoOf<LeaderboardOverlay>());
}

}  // namespace quibbix
