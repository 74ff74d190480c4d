#pragma once

#include <memory>
#include <string>

namespace quibbix {

// One playing voice: a clip with its own name, volume, pitch and loop flag.
// Play starts from the beginning (restarting a playing source); a disabled
// source stays silent.
class AudioSource {
public:
    virtual ~AudioSource() = default;

    std::string clip;
    float volume = 1.0F;
    float pitch = 1.0F;
    bool loop = false;
    bool enabled = true;

    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual std::unique_ptr<AudioSource> createSource() = 0;
};

}  // namespace quibbix
