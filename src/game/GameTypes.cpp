/*
 * Fills a type registry with the widgets and the game's own components, so that code holding a
 * class name from a scene can find the matching type. The single function here runs straight
 * through, widgets first, and keeps no state. A new component takes two edits: its header among
 * the includes and its add line below.
 */
#include "game/GameTypes.h"

#include "engine/widgets/Widgets.h"
#include "game/audio/SettingsScript.h"
#include "game/audio/SoundManager.h"
#include "game/data/GameGlobal.h"
#include "game/data/GameLifeCycle.h"
#include "game/data/MainApp.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/gameplay/ProgressBar.h"
#include "game/gameplay/ProgressBarNewScript.h"
#include "game/gameplay/TimerBarColor.h"
#include "game/online/AdManager.h"
#include "game/online/GoogleLoginHelper.h"
#include "game/online/LeaderboardScript.h"
#include "game/online/NativeAndroidTextSharing.h"
#include "game/online/NetworkManager.h"
#include "game/online/ShareVia.h"
#include "game/online/SocialScript.h"
#include "game/screens/ExitScript.h"
#include "game/screens/FreeGift.h"
#include "game/screens/GameSelectionScript.h"
#include "game/screens/HomeScreen.h"
#include "game/screens/InGamePopup.h"
#include "game/screens/InfoPanels.h"
#include "game/screens/PauseScreen.h"
#include "game/screens/ScaleAnimation.h"
#include "game/screens/SplashSceneScript.h"
#include "game/screens/SubScreenPopup.h"

namespace quibbix {

// Adds to the registry it is given and returns nothing, so a caller has to run it before the first
// lookup by name.
void registerGameTypes(TypeRegistry& registry) {
    registerWidgetTypes(registry);
    registry.add(typeInfoOf<GameGlobal>());
    registry.add(typeInfoOf<GameLifeCycle>());
    registry.add(typeInfoOf<MainApp>());
    // A binding such as "SoundManager.Play" is looked up by class name, so it resolves only if the
    // class is registered; without this line reading it would end with "unknown class".
    registry.add(typeInfoOf<SoundManager>());
    registry.add(typeInfoOf<LeaderboardScript>());
    registry.add(typeInfoOf<GoogleLoginHelper>());
    registry.add(typeInfoOf<GamePlayScript>());
    registry.add(typeInfoOf<ProgressBar>());
    registry.add(typeInfoOf<ProgressBarNewScript>());
    registry.add(typeInfoOf<TimerBarColor>());
    registry.add(typeInfoOf<SubScreenPopup>());
    registry.add(typeInfoOf<HomeScreen>());
    registry.add(typeInfoOf<PauseScreen>());
    registry.add(typeInfoOf<FreeGift>());
    registry.add(typeInfoOf<ExitScript>());
    registry.add(typeInfoOf<InGamePopup>());
    registry.add(typeInfoOf<GameSelectionScript>());
    registry.add(typeInfoOf<SettingsScript>());
    registry.add(typeInfoOf<SocialScript>());
    registry.add(typeInfoOf<NetworkManager>());
    registry.add(typeInfoOf<AdManager>());
    registry.add(typeInfoOf<NativeAndroidTextSharing>());
    registry.add(typeInfoOf<ShareVia>());
    registry.add(typeInfoOf<SplashSceneScript>());
    registry.add(typeInfoOf<ScaleAnimation>());
    registry.add(typeInfoOf<InfoPanel>());
    registry.add(typeInfoOf<PlayerStatsPanel>());
    registry.add(typeInfoOf<MissionPanel>());
}

}  // namespace quibbix
