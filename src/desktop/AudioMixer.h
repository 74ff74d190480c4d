#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quibbix {

// One clip as the mixer reads it: mono signed 16-bit samples at
// kClipSampleRate. It may be made on another thread: the mixer reads the
// samples only once `ready` is set, and never writes them.
struct MixerClip {
    std::vector<std::int16_t> samples;
    std::atomic<bool> ready{false};
};

// The game's voices mixed into interleaved signed 16-bit frames, the same
// mono sound in every channel. One voice per source: a play restarts it, so
// voices never pile up. Fades and volume changes are counted in the frames
// mixed, so they keep their length however the device asks for sound.
//
// Not thread-safe: the caller serialises every call (on the desktop, under
// SDL's audio lock, which the device's callback also holds).
class AudioMixer {
public:
    AudioMixer(int rate, int channels);

    // A silent voice; the numbers of removed voices are given out again.
    int addVoice();
    void removeVoice(int voice);

    // Starts the clip from its beginning, cutting what the voice played. A
    // clip that is not ready yet starts, from its beginning, once it is; the
    // voice counts as sounding meanwhile.
    void play(int voice, std::shared_ptr<const MixerClip> clip, float pitch, bool loop, float volume);
    // The voice fades out over `seconds` and is no longer sounding.
    void stop(int voice, double seconds);
    // At once on a sounding voice, with a ramp too short to hear as more
    // than the change; before a play, for the next play.
    void setVolume(int voice, float volume);
    // A loop plays its current pass out, fading over what is left of it
    // (its end joins its start, so a cut would click), and ends there.
    void finishPass(int voice);

    // From a play until a stop or the end of a one-shot (or of a finished
    // pass); a fade after a stop is not sounding.
    bool sounding(int voice) const;
    // Nothing to mix: every voice silent or stopped and faded.
    bool silent() const;
    // Seconds of sound until it is silent if nothing new plays: 0 when it is,
    // infinity while a loop plays on. A clip not made yet has no length so
    // far: `unknown` stands for it.
    double secondsToSilence(double unknown) const;

    // `frames` frames of `channels` samples each.
    void render(std::int16_t* out, int frames);

    int rate() const { return rate_; }
    int channels() const { return channels_; }

private:
    enum class State { Idle, Playing, Fading };

    struct Voice {
        bool used = false;
        State state = State::Idle;
        std::shared_ptr<const MixerClip> clip;
        bool loop = false;
        // In samples of the clip, and how far one frame moves it.
        double position = 0.0;
        double step = 1.0;
        float volume = 1.0F;
        // A volume change, ramped over a few frames.
        float volumeStep = 0.0F;
        int volumeFramesLeft = 0;
        float targetVolume = 1.0F;
        // 1 until a fade; the fade takes it to 0 by `fadeStep` a frame.
        double fade = 1.0;
        double fadeStep = 0.0;
    };

    static constexpr int kChunk = 256;

    // Adds the voice's next `frames` frames into `sum`; false once it has ended.
    static bool mixVoice(Voice& voice, float* sum, int frames);
    Voice* find(int voice);
    const Voice* find(int voice) const;

    int rate_;
    int channels_;
    std::vector<Voice> voices_;
    std::array<float, kChunk> sum_{};
};

}  // namespace quibbix
