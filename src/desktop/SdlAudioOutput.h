#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/Log.h"
#include "services/AudioOutput.h"

namespace quibbix {

// Sound through SDL's audio device, mixed by our own AudioMixer: one voice
// per source, so a source never sounds twice at once and a play restarts it.
// The clips are made in code (services/ClipSynth.h) by a ClipMaker, on its
// own thread, when a source is first given one; a play that comes before its
// clip is made starts it once it is.
//
// A stop (or disabling) ends the play at once, the voice fading out over a
// few milliseconds so it does not click; a loop (the music) fades away over
// 0.4 s instead, a ramp counted in the samples mixed.
// A setter on a sounding source: volume applies at once; disabling stops it;
// a new clip or pitch restarts it from the beginning; switching the loop on
// restarts it as a loop; switching the loop off lets the current pass fade
// out over what is left of it (its end joins its start, so a cut would click).
//
// The device plays only while a voice sounds: it opens paused, a play
// starts it, and settle() pauses it again once everything is silent.
//
// Without a device (none present, or SDL cannot open one) the game runs
// silent: one error line, and the sources report plays as if they sounded,
// a one-shot clip until its length has passed on the clock.
//
// One per process: it opens and closes SDL's audio subsystem. Sources may
// outlive it; the device closes with the last of them.
class SdlAudioOutput final : public AudioOutput {
public:
    // Seconds on a steady clock; the default is std::chrono::steady_clock.
    using Clock = std::function<double()>;

    explicit SdlAudioOutput(Log& log, Clock clock = {});
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    bool hasDevice() const;
    std::unique_ptr<AudioSource> createSource() override;
    // Waits until every clip the sources were given so far is made (tests,
    // whose driver mixes faster than real time).
    void finishClips();
    // Pauses the device while nothing sounds, so that its thread rests; the
    // next play starts it again. Returns how long until it may fall silent
    // and should be asked again: infinity once paused or while a loop plays.
    double settle();
    bool paused() const;

    // Tests, whose driver mixes far faster than real time, so that a change
    // lands at a known frame: the device mixes no more than `frames` frames
    // in all, giving silence past them until allowed more, and hands each
    // frame it mixes to `tap`, on its own thread.
    using Tap = std::function<void(const std::int16_t* samples, int frames)>;
    void setTap(Tap tap);
    void allowMixing(std::uint64_t frames);
    std::uint64_t mixedFrames() const;

    struct Device;

private:
    std::shared_ptr<Device> device_;
};

}  // namespace quibbix
