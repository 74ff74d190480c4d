#pragma once

#include "services/AddressOpener.h"
#include "services/AdsSdk.h"
#include "services/AppConfig.h"
#include "services/AudioOutput.h"
#include "services/HttpClient.h"
#include "services/JavaBridge.h"
#include "services/GamesService.h"
#include "services/PreferenceStore.h"

namespace quibbix {

// Every service the game can ask the platform for, built complete by a front
// end: each one has a headless implementation, so none is ever missing.
struct Platform {
    PreferenceStore& preferences;
    AudioOutput& audio;
    AddressOpener& addresses;
    // Identifiers and addresses of outside services.
    const AppConfig& settings;
    HttpClient& http;
    AdsSdk& ads;
    JavaBridge& bridge;
    GamesService& games;
};

}  // namespace quibbix
