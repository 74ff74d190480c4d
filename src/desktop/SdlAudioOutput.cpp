#include "desktop/SdlAudioOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "services/ClipSynth.h"

namespace quibbix {

namespace {

// About 46 ms at 44.1 kHz: a click still follows its press, and the mixer
// wakes half as often as with 1024.
constexpr int kBufferFrames = 2048;

// A voice cut in the middle clicks; stopped, it fades out over this instead,
// no longer counted as playing.
constexpr int kStopFadeMs = 12;
// When SDL_mixer lets go of a faded voice's channel, by its clock: long after
// the fade was mixed (a buffer or two after the stop), even on a busy machine.
// Till then the channel mixes silence.
constexpr int kStopReleaseMs = 1000;
// A stopped loop (the music) fades away over this instead, rather than
// stopping dead.
constexpr int kLoopFadeMs = 400;

// Pitches are told apart to a thousandth, each with its own converted copy.
int pitchKey(float pitch) {
    return static_cast<int>(std::lround(std::clamp(pitch, 0.1F, 3.0F) * 1000.0F));
}

int mixerVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0F, 1.0F) * static_cast<float>(MIX_MAX_VOLUME)));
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

// One clip at one pitch in the device's format. SDL_mixer only borrows the
// bytes, so they live here, as long as the chunk.
struct Converted {
    std::vector<Uint8> bytes;
    Mix_Chunk* chunk = nullptr;
    double seconds = 0.0;

    Converted() = default;
    Converted(const Converted&) = delete;
    Converted& operator=(const Converted&) = delete;
    ~Converted() {
        if (chunk != nullptr) {
            Mix_FreeChunk(chunk);
        }
    }
};

// A stop's fade, counted in the samples the channel mixes. SDL_mixer's own
// fade is counted on the wall clock and applied once per mixed buffer: a
// 12 ms fade is over before the next 46 ms buffer, so the voice was cut at a
// buffer's edge, which clicks.
struct Fade {
    // Frames of the fade still to mix; -1 while the voice is not fading.
    std::atomic<int> left{-1};
    int frames = 1;
    int channels = 2;
};

// Runs on the audio thread over the channel's samples (signed 16 bits, the
// format the device was opened with) before they are mixed.
extern "C" void applyFade(int /*channel*/, void* stream, int length, void* data) {
    auto* fade = static_cast<Fade*>(data);
    int left = fade->left.load(std::memory_order_acquire);
    if (left < 0) {
        return;
    }
    auto* samples = static_cast<std::int16_t*>(stream);
    const int frames = length / static_cast<int>(sizeof(std::int16_t)) / fade->channels;
    for (int f = 0; f < frames; ++f) {
        const float gain = static_cast<float>(left) / static_cast<float>(fade->frames);
        for (int c = 0; c < fade->channels; ++c) {
            std::int16_t& sample = samples[f * fade->channels + c];
            sample = static_cast<std::int16_t>(std::lround(static_cast<float>(sample) * gain));
        }
        left = std::max(left - 1, 0);
    }
    fade->left.store(left, std::memory_order_release);
}

}  // namespace

struct SdlAudioOutput::Device {
    Clock clock;
    bool open = false;
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    std::vector<bool> channelTaken;
    // By channel; their addresses are handed to the mixer.
    std::vector<std::unique_ptr<Fade>> fades;
    std::map<std::string, std::vector<std::int16_t>, std::less<>> clips;
    // By clip, pitch and whether the seam of a resampled loop was kept.
    std::map<std::tuple<std::string, int, bool>, std::unique_ptr<Converted>> converted;

    Device(Log& log, Clock steadyClock) : clock(std::move(steadyClock)) {
        if (!clock) {
            clock = steadySeconds;
        }
        quietenAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            log.error(std::string("Audio: no sound device (") + SDL_GetError() + "); the game runs silent");
            return;
        }
        if (Mix_OpenAudio(kClipSampleRate, AUDIO_S16SYS, 2, kBufferFrames) != 0) {
            log.error(std::string("Audio: no sound device (") + Mix_GetError() + "); the game runs silent");
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        Mix_QuerySpec(&frequency, &format, &channels);
        open = true;
    }

    ~Device() {
        if (!open) {
            return;
        }
        Mix_HaltChannel(-1);
        converted.clear();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    int takeChannel() {
        auto free = std::find(channelTaken.begin(), channelTaken.end(), false);
        if (free != channelTaken.end()) {
            *free = true;
            return static_cast<int>(free - channelTaken.begin());
        }
        channelTaken.push_back(true);
        fades.push_back(std::make_unique<Fade>());
        fades.back()->frames = std::max(1, frequency * kStopFadeMs / 1000);
        fades.back()->channels = channels;
        const int count = static_cast<int>(channelTaken.size());
        if (Mix_AllocateChannels(-1) < count) {
            Mix_AllocateChannels(count);
        }
        // Reserved: nothing that plays on "any free channel" can take it.
        Mix_ReserveChannels(count);
        return count - 1;
    }

    void releaseChannel(int channel) {
        Mix_HaltChannel(channel);
        Mix_Volume(channel, MIX_MAX_VOLUME);
        channelTaken[static_cast<std::size_t>(channel)] = false;
    }

    const std::vector<std::int16_t>& clip(const std::string& name) {
        auto it = clips.find(name);
        if (it == clips.end()) {
            it = clips.emplace(name, synthesizeClip(name)).first;
        }
        return it->second;
    }

    // `passes` repeats of the clip at `sourceRate` in the device's format.
    bool convert(const std::vector<std::int16_t>& mono, int sourceRate, int passes, std::vector<Uint8>& bytes) const {
        if (sourceRate == frequency && format == AUDIO_S16SYS) {
            // Only the channels to fill: no converter, no copies of the clip
            // in its queues.
            bytes.resize(mono.size() * static_cast<std::size_t>(passes * channels) * sizeof(std::int16_t));
            auto* out = reinterpret_cast<std::int16_t*>(bytes.data());
            for (int pass = 0; pass < passes; ++pass) {
                for (const std::int16_t sample : mono) {
                    out = std::fill_n(out, channels, sample);
                }
            }
            return true;
        }
        SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, 1, sourceRate, format, channels, frequency);
        if (stream == nullptr) {
            return false;
        }
        const int monoBytes = static_cast<int>(mono.size() * sizeof(std::int16_t));
        bool ok = true;
        for (int i = 0; i < passes && ok; ++i) {
            ok = SDL_AudioStreamPut(stream, mono.data(), monoBytes) == 0;
        }
        ok = ok && SDL_AudioStreamFlush(stream) == 0;
        bytes.resize(ok ? static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)) : 0U);
        const int got = bytes.empty() ? 0 : SDL_AudioStreamGet(stream, bytes.data(), static_cast<int>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(std::max(got, 0)));
        SDL_FreeAudioStream(stream);
        return ok && got > 0;
    }

    // The clip resampled for `pitch` (in thousandths) in the device's format,
    // or null when SDL cannot convert it.
    const Converted* chunkFor(const std::string& name, int pitch, bool loop) {
        // Playing faster is resampling from a higher rate.
        const int sourceRate = static_cast<int>(std::lround(kClipSampleRate * (pitch / 1000.0)));
        const bool keepSeam = loop && sourceRate != frequency;
        auto key = std::make_tuple(name, pitch, keepSeam);
        if (auto it = converted.find(key); it != converted.end()) {
            return it->second.get();
        }
        const std::vector<std::int16_t>& mono = clip(name);
        // A resampled loop is converted with a pass on either side and cut
        // from the middle, so the resampler sees its seam as it will sound.
        const int passes = keepSeam ? 3 : 1;
        std::vector<Uint8> bytes;
        if (!convert(mono, sourceRate, passes, bytes)) {
            return nullptr;
        }
        const std::size_t frameBytes = SDL_AUDIO_BITSIZE(format) / 8U * static_cast<std::size_t>(channels);
        if (keepSeam) {
            const auto period = static_cast<std::size_t>(
                std::lround(static_cast<double>(mono.size()) * frequency / static_cast<double>(sourceRate)));
            const std::size_t begin = std::min(period * frameBytes, bytes.size());
            const std::size_t end = std::min(2 * period * frameBytes, bytes.size());
            bytes = std::vector<Uint8>(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(end));
        }
        bytes.resize(bytes.size() / frameBytes * frameBytes);
        if (bytes.empty()) {
            return nullptr;
        }
        auto entry = std::make_unique<Converted>();
        entry->bytes = std::move(bytes);
        entry->chunk = Mix_QuickLoad_RAW(entry->bytes.data(), static_cast<Uint32>(entry->bytes.size()));
        if (entry->chunk == nullptr) {
            return nullptr;
        }
        entry->seconds = static_cast<double>(entry->bytes.size() / frameBytes) / frequency;
        return converted.emplace(std::move(key), std::move(entry)).first->second.get();
    }
};

namespace {

class SdlAudioSource final : public AudioSource {
public:
    explicit SdlAudioSource(std::shared_ptr<SdlAudioOutput::Device> device)
        : device_(std::move(device)), channel_(device_->open ? device_->takeChannel() : -1) {
        if (channel_ >= 0) {
            Mix_Volume(channel_, mixerVolume(volume()));
        }
    }
    ~SdlAudioSource() override {
        if (channel_ >= 0) {
            device_->releaseChannel(channel_);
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
        return channel_ >= 0 ? Mix_Playing(channel_) != 0 : device_->clock() < endsAt_;
    }

protected:
    void changed() override {
        if (channel_ >= 0) {
            Mix_Volume(channel_, mixerVolume(volume()));
        }
        if (!isPlaying()) {
            return;
        }
        if (!enabled()) {
            halt();
        } else if (clip() != voice_.clip || pitchKey(pitch()) != voice_.pitch || (loop() && !voice_.loop)) {
            start();
        } else if (!loop() && voice_.loop) {
            finishPass();
        }
    }

private:
    // What the voice that sounds now was started with.
    struct Voice {
        std::string clip;
        int pitch = 1000;
        bool loop = false;
        double startedAt = 0.0;
        double pass = 0.0;
    };

    void start() {
        voice_ = Voice{clip(), pitchKey(pitch()), loop(), device_->clock(), 0.0};
        sounding_ = true;
        if (channel_ < 0) {
            voice_.pass = clipSeconds(clip()) * 1000.0 / voice_.pitch;
            endsAt_ = loop() ? std::numeric_limits<double>::infinity() : voice_.startedAt + voice_.pass;
            return;
        }
        const Converted* converted = device_->chunkFor(voice_.clip, voice_.pitch, voice_.loop);
        if (converted == nullptr) {
            halt();
            return;
        }
        voice_.pass = converted->seconds;
        // A halt first ends any fade of the voice before and gives back its volume.
        Mix_HaltChannel(channel_);
        Mix_Volume(channel_, mixerVolume(volume()));
        Fade& fade = *device_->fades[static_cast<std::size_t>(channel_)];
        fade.left.store(-1, std::memory_order_release);
        // Set while no voice sounds on the channel, so the audio thread never
        // reads it mid-change.
        fade.frames = std::max(1, device_->frequency * (loop() ? kLoopFadeMs : kStopFadeMs) / 1000);
        // The mixer drops a channel's effects whenever its voice ends: each
        // voice gets the fade anew.
        if (device_->format == AUDIO_S16SYS) {
            Mix_RegisterEffect(channel_, applyFade, nullptr, &fade);
        }
        Mix_PlayChannel(channel_, converted->chunk, loop() ? -1 : 0);
    }

    void halt() {
        if (sounding_ && channel_ >= 0 && Mix_Playing(channel_) != 0) {
            Fade& fade = *device_->fades[static_cast<std::size_t>(channel_)];
            if (device_->format == AUDIO_S16SYS) {
                int expected = -1;
                fade.left.compare_exchange_strong(expected, fade.frames, std::memory_order_acq_rel);
                Mix_ExpireChannel(channel_, (voice_.loop ? kLoopFadeMs : 0) + kStopReleaseMs);
            } else {
                Mix_FadeOutChannel(channel_, kStopFadeMs);
            }
        }
        sounding_ = false;
    }

    // The loop's current pass plays out, fading, and the voice ends with it.
    void finishPass() {
        const double now = device_->clock();
        const double left = voice_.pass - std::fmod(std::max(0.0, now - voice_.startedAt), voice_.pass);
        voice_.loop = false;
        if (channel_ >= 0) {
            Mix_FadeOutChannel(channel_, std::max(1, static_cast<int>(std::lround(left * 1000.0))));
        } else {
            endsAt_ = now + left;
        }
    }

    std::shared_ptr<SdlAudioOutput::Device> device_;
    int channel_;
    Voice voice_;
    // Whether a play is under way (not stopped since); without a device, also
    // when it ends.
    bool sounding_ = false;
    double endsAt_ = 0.0;
};

}  // namespace

SdlAudioOutput::SdlAudioOutput(Log& log, Clock clock) : device_(std::make_shared<Device>(log, std::move(clock))) {}

SdlAudioOutput::~SdlAudioOutput() = default;

bool SdlAudioOutput::hasDevice() const {
    return device_->open;
}

std::unique_ptr<AudioSource> SdlAudioOutput::createSource() {
    return std::make_unique<SdlAudioSource>(device_);
}

}  // namespace quibbix
