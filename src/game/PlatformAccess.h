/*
 * Gives components access to the host's services without passing them around. The host calls
 * attachPlatform, which stores a pointer in the runtime's PlatformSlot; service<T>(component) then
 * goes from the component to its runtime, to the platform and to one member of it. Attaching has
 * to come first, since platformOf throws when the slot is empty.
 */
#pragma once

#include <stdexcept>

#include "engine/Component.h"
#include "engine/Runtime.h"
#include "services/Platform.h"

namespace quibbix {

// Where the host leaves the platform for the game's components; the engine
// only keeps it as one of its runtime-local values.
struct PlatformSlot {
    Platform* platform = nullptr;
};

// Stores the address, not a copy, so the platform must outlive the components' use of it; a second
// call replaces the first.
inline void attachPlatform(Runtime& runtime, Platform& platform) {
    runtime.local<PlatformSlot>().platform = &platform;
}

inline Platform& platformOf(Runtime& runtime) {
    Platform* platform = runtime.local<PlatformSlot>().platform;
    if (platform == nullptr) {
        throw std::logic_error("no platform attached to the runtime: the host attaches one before the first scene");
    }
    return *platform;
}

// A component names the one service it uses: service<PreferenceStore>(*this).
template <class Service>
Service& service(const Component& component);

// The general template has no body, so a type without its own specialization does not link.
template <>
inline PreferenceStore& service<PreferenceStore>(const Component& component) {
    return platformOf(component.runtime()).preferences;
}
template <>
inline AudioOutput& service<AudioOutput>(const Component& component) {
    return platformOf(component.runtime()).audio;
}
// The const is part of the type to ask for: service<const AppConfig>, which gives read-only
// settings.
template <>
inline const AppConfig& service<const AppConfig>(const Component& component) {
    return platformOf(component.runtime()).settings;
}
template <>
inline AddressOpener& service<AddressOpener>(const Component& component) {
    return platformOf(component.runtime()).addresses;
}
template <>
inline HttpClient& service<HttpClient>(const Component& component) {
    return platformOf(component.runtime()).http;
}
template <>
inline AdsSdk& service<AdsSdk>(const Component& component) {
    return platformOf(component.runtime()).ads;
}

template <>
inline JavaBridge& service<JavaBridge>(const Component& component) {
    return platformOf(component.runtime()).bridge;
}

template <>
inline GamesService& service<GamesService>(const Component& component) {
    return platformOf(component.runtime()).games;
}

}  // namespace quibbix
