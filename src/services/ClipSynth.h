#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quibbix {

// The game's sounds are made here in code, not loaded: mono, signed 16 bits,
// at this rate.
inline constexpr int kClipSampleRate = 44100;

// The clip names the sound table uses: "ButtonSound", "Music", "MusicSound"
// (the same loop under its other name), "Sound_6", "Sound_4", "Sound_1",
// "Oh-No-Sound" and "LoughSound". Any other name gives a short neutral blip,
// so a misnamed clip is still heard instead of going missing unnoticed.
std::span<const std::string_view> synthesizedClipNames();

// Pure and deterministic: a name gives the same samples on every call.
std::vector<std::int16_t> synthesizeClip(std::string_view clipName);

// The length of synthesizeClip(clipName), without making it.
double clipSeconds(std::string_view clipName);

// Whether the clip is made to repeat seamlessly (its end joins its start).
bool clipIsLoop(std::string_view clipName);

}  // namespace quibbix
