#pragma once

#include <memory>
#include <string>

namespace quibbix {

// One playing voice: a clip with its own name, volume, pitch and loop flag.
// Play starts from the beginning (restarting a playing source); a disabled
// source stays silent. Every setter takes effect at once, also on a sound
// that is already playing. A one-shot clip stops playing at its end.
class AudioSource {
public:
    virtual ~AudioSource() = default;

    const std::string& clip() const { return clip_; }
    float volume() const { return volume_; }
    float pitch() const { return pitch_; }
    bool loop() const { return loop_; }
    bool enabled() const { return enabled_; }

    void setClip(std::string clip) {
        clip_ = std::move(clip);
        changed();
    }
    void setVolume(float volume) {
        volume_ = volume;
        changed();
    }
    void setPitch(float pitch) {
        pitch_ = pitch;
        changed();
    }
    void setLoop(bool loop) {
        loop_ = loop;
        changed();
    }
    void setEnabled(bool enabled) {
        enabled_ = enabled;
        changed();
    }

    virtual void play() = 0;
    virtual void stop() = 0;
    // True from a play until a stop, or until a one-shot clip has ended.
    virtual bool isPlaying() const = 0;

protected:
    // Called after every setter: a real mixer applies the new values to the
    // voice that is sounding now.
    virtual void changed() {}

private:
    std::string clip_;
    float volume_ = 1.0F;
    float pitch_ = 1.0F;
    bool loop_ = false;
    bool enabled_ = true;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual std::unique_ptr<AudioSource> createSource() = 0;
};

}  // namespace quibbix
