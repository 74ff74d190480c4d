#include "desktop/SdlAudioOutput.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "desktop/AudioMixer.h"
#include "desktop/ClipMaker.h"
#include "services/ClipSynth.h"

namespace quibbix {

namespace {

// About 46 ms at 44.1 kHz: a click still follows its press, and the device
// asks for sound half as often as with 1024.
constexpr int kBufferFrames = 2048;

// A voice cut in the middle clicks; stopped, it fades out over this instead,
// no longer counted as playing.
constexpr double kStopFadeSeconds = 0.012;
// A stopped loop (the music) fades away over this instead, rather than
// stopping dead.
constexpr double kLoopFadeSeconds = 0.4;

float clampedPitch(float pitch) {
    return std::clamp(pitch, 0.1F, 3.0F);
}

float clampedVolume(float volume) {
    return std::clamp(volume, 0.0F, 1.0F);
}

// ALSA writes its own lines to stderr when it finds no sound card; the one
// line that matters is ours. SDL loads the library itself, so its error
// handler is set through the same library, if it is there at all.
extern "C" void quietAlsaError(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                               const char* /*format*/, ...) {}

void quietenAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    static void* const library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return;
    }
    if (void* set = dlsym(library, "snd_lib_error_set_handler"); set != nullptr) {
        reinterpret_cast<int (*)(Handler)>(set)(quietAlsaError);
    }
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct SdlAudioOutput::Device {
    Clock clock;
    SDL_AudioDeviceID id = 0;
    std::optional<AudioMixer> mixer;
    std::optional<ClipMaker> clips;
    // Only the game's thread pauses and resumes it.
    bool paused = true;
    // For tests; the limit and the tap under the device's lock.
    std::atomic<std::uint64_t> mixed{0};
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    Tap tap;

    Device(Log& log, Clock steadyClock) : clock(std::move(steadyClock)) {
        if (!clock) {
            clock = steadySeconds;
        }
        quietenAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            log.error(std::string("Audio: no sound device (") + SDL_GetError() + "); the game runs silent");
            return;
        }
        SDL_AudioSpec wanted{};
        wanted.freq = kClipSampleRate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = kBufferFrames;
        wanted.callback = fill;
        wanted.userdata = this;
        SDL_AudioSpec got{};
        // The mixer follows the device's rate and channels; SDL converts
        // any other sample format.
        id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (id == 0) {
            log.error(std::string("Audio: no sound device (") + SDL_GetError() + "); the game runs silent");
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        // The device opens paused, and stays so until the first play.
        mixer.emplace(got.freq, got.channels);
        clips.emplace();
    }

    // On SDL's audio thread, which holds the device's lock meanwhile.
    static void SDLCALL fill(void* userdata, Uint8* stream, int length) {
        Device& device = *static_cast<Device*>(userdata);
        AudioMixer& mixer = *device.mixer;
        auto* out = reinterpret_cast<std::int16_t*>(stream);
        const int frames = length / static_cast<int>(sizeof(std::int16_t)) / mixer.channels();
        const std::uint64_t done = device.mixed.load(std::memory_order_relaxed);
        const int allowed =
            done >= device.limit ? 0 : static_cast<int>(std::min<std::uint64_t>(device.limit - done, frames));
        mixer.render(out, allowed);
        if (device.tap) {
            device.tap(out, allowed);
        }
        const std::size_t written = static_cast<std::size_t>(allowed) * static_cast<std::size_t>(mixer.channels());
        std::memset(out + written, 0, static_cast<std::size_t>(length) - written * sizeof *out);
        device.mixed.store(done + static_cast<std::uint64_t>(allowed), std::memory_order_release);
    }

    ~Device() {
        if (id == 0) {
            return;
        }
        // The callback has stopped before the mixer and the clips go.
        SDL_CloseAudioDevice(id);
        clips.reset();
        mixer.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool open() const { return id != 0; }

    void wake() {
        if (paused) {
            SDL_PauseAudioDevice(id, 0);
            paused = false;
        }
    }
};

namespace {

// The mixer under the device's lock, so the audio thread never sees it
// mid-change.
class Locked {
public:
    explicit Locked(SdlAudioOutput::Device& device) : device_(device) { SDL_LockAudioDevice(device_.id); }
    ~Locked() { SDL_UnlockAudioDevice(device_.id); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    AudioMixer* operator->() const { return &*device_.mixer; }

private:
    SdlAudioOutput::Device& device_;
};

class SdlAudioSource final : public AudioSource {
public:
    explicit SdlAudioSource(std::shared_ptr<SdlAudioOutput::Device> device)
        : device_(std::move(device)), voice_(device_->open() ? Locked(*device_)->addVoice() : -1) {
        if (voice_ >= 0) {
            Locked(*device_)->setVolume(voice_, clampedVolume(volume()));
        }
    }
    ~SdlAudioSource() override {
        if (voice_ >= 0) {
            Locked(*device_)->removeVoice(voice_);
        }
    }
    SdlAudioSource(const SdlAudioSource&) = delete;
    SdlAudioSource& operator=(const SdlAudioSource&) = delete;

    void play() override {
        if (enabled()) {
            start();
        } else {
            halt();
        }
    }
    void stop() override { halt(); }
    bool isPlaying() const override {
        if (!sounding_) {
            return false;
        }
        return voice_ >= 0 ? Locked(*device_)->sounding(voice_) : device_->clock() < endsAt_;
    }

protected:
    void changed() override {
        if (voice_ >= 0) {
            Locked(*device_)->setVolume(voice_, clampedVolume(volume()));
            // Asked for as soon as it is named, so it is made before its first play.
            if (!clip().empty()) {
                device_->clips->clip(clip());
            }
        }
        if (!isPlaying()) {
            return;
        }
        if (!enabled()) {
            halt();
        } else if (clip() != playing_.clip || clampedPitch(pitch()) != playing_.pitch ||
                   (loop() && !playing_.loop)) {
            start();
        } else if (!loop() && playing_.loop) {
            finishPass();
        }
    }

private:
    // What the voice that sounds now was started with.
    struct Playing {
        std::string clip;
        float pitch = 1.0F;
        bool loop = false;
        double startedAt = 0.0;
        double pass = 0.0;
    };

    void start() {
        playing_ = Playing{clip(), clampedPitch(pitch()), loop(), device_->clock(), 0.0};
        playing_.pass = clipSeconds(clip()) / playing_.pitch;
        sounding_ = true;
        if (voice_ < 0) {
            endsAt_ = loop() ? std::numeric_limits<double>::infinity() : playing_.startedAt + playing_.pass;
            return;
        }
        std::shared_ptr<const MixerClip> made = device_->clips->clip(clip());
        Locked(*device_)->play(voice_, std::move(made), playing_.pitch, playing_.loop, clampedVolume(volume()));
        device_->wake();
    }

    void halt() {
        if (sounding_ && voice_ >= 0) {
            Locked(*device_)->stop(voice_, playing_.loop ? kLoopFadeSeconds : kStopFadeSeconds);
        }
        sounding_ = false;
    }

    // The loop's current pass plays out, fading, and the voice ends with it.
    void finishPass() {
        if (voice_ >= 0) {
            Locked(*device_)->finishPass(voice_);
        } else {
            const double now = device_->clock();
            endsAt_ = now + playing_.pass - std::fmod(std::max(0.0, now - playing_.startedAt), playing_.pass);
        }
        playing_.loop = false;
    }

    std::shared_ptr<SdlAudioOutput::Device> device_;
    int voice_;
    Playing playing_;
    // Whether a play is under way (not stopped since); without a device, also
    // when it ends.
    bool sounding_ = false;
    double endsAt_ = 0.0;
};

}  // namespace

SdlAudioOutput::SdlAudioOutput(Log& log, Clock clock) : device_(std::make_shared<Device>(log, std::move(clock))) {}

SdlAudioOutput::~SdlAudioOutput() = default;

bool SdlAudioOutput::hasDevice() const {
    return device_->open();
}

void SdlAudioOutput::finishClips() {
    if (device_->clips) {
        device_->clips->finish();
    }
}

double SdlAudioOutput::settle() {
    constexpr double kNever = std::numeric_limits<double>::infinity();
    // A clip still being made has no length yet: asked again soon.
    constexpr double kClipNotMade = 0.05;
    if (!device_->open() || device_->paused) {
        return kNever;
    }
    const double left = Locked(*device_)->secondsToSilence(kClipNotMade);
    if (left > 0.0) {
        return left;
    }
    SDL_PauseAudioDevice(device_->id, 1);
    device_->paused = true;
    return kNever;
}

bool SdlAudioOutput::paused() const {
    return !device_->open() || device_->paused;
}

void SdlAudioOutput::setTap(Tap tap) {
    if (device_->open()) {
        Locked locked(*device_);
        device_->tap = std::move(tap);
    }
}

void SdlAudioOutput::allowMixing(std::uint64_t frames) {
    if (device_->open()) {
        Locked locked(*device_);
        device_->limit = frames;
    }
}

std::uint64_t SdlAudioOutput::mixedFrames() const {
    return device_->mixed.load(std::memory_order_acquire);
}

std::unique_ptr<AudioSource> SdlAudioOutput::createSource() {
    return std::make_unique<SdlAudioSource>(device_);
}

}  // namespace quibbix
