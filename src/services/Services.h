#pragma once

namespace quibbix {

class PreferenceStore;
class AudioOutput;

// The platform services the game reaches, chosen by the front end.
struct Services {
    PreferenceStore* preferences = nullptr;
    AudioOutput* audio = nullptr;
};

}  // namespace quibbix
