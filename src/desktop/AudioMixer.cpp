/*
 * Mixes numbered voices into one mono sum and writes it, rounded to 16 bits, to every channel of
 * the device's frames. The control calls only change fields of a voice; the sound is made when
 * render() has mixVoice() add each active voice to the shared buffer sum_, chunk by chunk.
 * Positions, volume ramps and fades advance there alone, so a voice stands still while nothing is
 * rendered or its clip is not ready. A voice that is not Idle has a clip, since play() refuses a
 * null one, and the other methods use the clip unchecked on that ground.
 */
#include "desktop/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "services/ClipSynth.h"

namespace quibbix {

namespace {

// A volume change this long (under a millisecond) takes the step out of the
// wave without being heard as a fade.
constexpr int kVolumeRampFrames = 32;

// The clip at a fractional position: Catmull-Rom between the four samples
// around it, so a resampled clip keeps its shape; whole positions give the
// sample itself, so a clip at its own rate is mixed as made. Past either end
// a one-shot is silent and a loop goes on from the other end.
float sampleAt(const std::vector<std::int16_t>& samples, double position, bool loop) {
    // Needs 0 <= position < size: mixVoice() wraps the position or ends the voice before it reads,
    // so a whole position can index without a check.
    const auto size = static_cast<std::ptrdiff_t>(samples.size());
    const auto k = static_cast<std::ptrdiff_t>(position);
    const auto t = static_cast<float>(position - static_cast<double>(k));
    if (t == 0.0F) {
        return samples[static_cast<std::size_t>(k)];
    }
    float x0 = 0.0F;
    float x1 = 0.0F;
    float x2 = 0.0F;
    float x3 = 0.0F;
    if (k >= 1 && k + 2 < size) {
        // Away from the ends, as nearly always: no wrapping to work out.
        const std::int16_t* at = samples.data() + k;
        x0 = at[-1];
        x1 = at[0];
        x2 = at[1];
        x3 = at[2];
    } else {
        const auto at = [&](std::ptrdiff_t i) -> float {
            if (loop) {
                // % keeps the sign of the left side, hence the second step: with 5 samples, -1
                // gives -1, then 4, the last sample.
                i = ((i % size) + size) % size;
            } else if (i < 0 || i >= size) {
                return 0.0F;
            }
            return samples[static_cast<std::size_t>(i)];
        };
        x0 = at(k - 1);
        x1 = at(k);
        x2 = at(k + 1);
        x3 = at(k + 2);
    }
    // Halfway (t = 0.5) between 0 and 100, with 0 before them and 100 after, this gives 0.25 *
    // (100 + 0.5 * 200) = 50.
    return x1 + 0.5F * t *
                    (x2 - x0 + t * (2.0F * x0 - 5.0F * x1 + 4.0F * x2 - x3 + t * (3.0F * (x1 - x2) + x3 - x0)));
}

// Rounded half away from zero, as std::lround, without its call: a float
// plus a half is exact in double.
std::int16_t toSample(float sum) {
    // Clamped before the cast, so loud voices together flatten at the limit instead of wrapping
    // round: 40000 becomes 32767. The cast cuts towards zero, so -2.5 less a half gives -3.
    const double value = std::clamp(static_cast<double>(sum), -32768.0, 32767.0);
    return static_cast<std::int16_t>(value >= 0.0 ? static_cast<int>(value + 0.5) : static_cast<int>(value - 0.5));
}

}  // namespace

// play() and secondsToSilence() divide by the rate, so it is at least 1.
AudioMixer::AudioMixer(int rate, int channels) : rate_(std::max(rate, 1)), channels_(std::max(channels, 1)) {}

int AudioMixer::addVoice() {
    // A voice's number is its index, so removed voices stay in the vector as unused slots and the
    // other numbers keep their meaning. Growing the vector may move the voices: a pointer from
    // find() must not be kept across this call.
    auto free = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.used; });
    if (free == voices_.end()) {
        free = voices_.insert(voices_.end(), Voice{});
    }
    *free = Voice{};
    free->used = true;
    return static_cast<int>(free - voices_.begin());
}

void AudioMixer::removeVoice(int voice) {
    // The reset also lets go of the voice's share in its clip.
    if (Voice* v = find(voice); v != nullptr) {
        *v = Voice{};
    }
}

AudioMixer::Voice* AudioMixer::find(int voice) {
    return voice >= 0 && static_cast<std::size_t>(voice) < voices_.size() && voices_[voice].used ? &voices_[voice]
                                                                                                   : nullptr;
}

const AudioMixer::Voice* AudioMixer::find(int voice) const {
    return const_cast<AudioMixer*>(this)->find(voice);
}

void AudioMixer::play(int voice, std::shared_ptr<const MixerClip> clip, float pitch, bool loop, float volume) {
    Voice* v = find(voice);
    if (v == nullptr || clip == nullptr) {
        return;
    }
    v->state = State::Playing;
    v->clip = std::move(clip);
    v->loop = loop;
    v->position = 0.0;
    // Playing faster is reading the clip faster than the device's rate.
    v->step = static_cast<double>(pitch) * kClipSampleRate / rate_;
    v->volume = volume;
    v->targetVolume = volume;
    v->volumeFramesLeft = 0;
    v->fade = 1.0;
    v->fadeStep = 0.0;
}

void AudioMixer::stop(int voice, double seconds) {
    Voice* v = find(voice);
    if (v == nullptr || v->state != State::Playing) {
        return;
    }
    if (!v->clip->ready.load(std::memory_order_acquire)) {
        // Nothing was heard yet: nothing to fade.
        v->state = State::Idle;
        return;
    }
    const double frames = std::max(1.0, std::round(seconds * rate_));
    // The larger step wins, so a stop never slows a fade that finishPass() has begun. At 48000
    // frames a second, 0.01 s is 480 frames and a full voice loses 1/480 a frame; 0 seconds still
    // takes one frame.
    v->fadeStep = std::max(v->fadeStep, v->fade / frames);
    v->state = State::Fading;
}

void AudioMixer::setVolume(int voice, float volume) {
    Voice* v = find(voice);
    if (v == nullptr) {
        return;
    }
    v->targetVolume = volume;
    if (v->state == State::Idle) {
        v->volume = volume;
        v->volumeFramesLeft = 0;
        return;
    }
    // A change during a ramp starts a new one from the volume reached so far. From 0.2 to 1.0 the
    // step is 0.8 / 32 = 0.025 a frame.
    v->volumeFramesLeft = kVolumeRampFrames;
    v->volumeStep = (volume - v->volume) / static_cast<float>(kVolumeRampFrames);
}

void AudioMixer::finishPass(int voice) {
    Voice* v = find(voice);
    if (v == nullptr || v->state != State::Playing || !v->loop) {
        return;
    }
    // Without the loop flag mixVoice() ends the voice at the clip's end. The state stays Playing,
    // so the voice counts as sounding until then.
    v->loop = false;
    if (!v->clip->ready.load(std::memory_order_acquire)) {
        // No pass has begun: there is none to finish.
        v->state = State::Idle;
        return;
    }
    // Frames until the clip's end: 1000 samples, read up to 400 at step 2, leave 300. The position
    // may already be at the end, as it is wrapped only at the next read; the floor of 1 below then
    // keeps the division finite.
    const double left = (static_cast<double>(v->clip->samples.size()) - v->position) / v->step;
    v->fadeStep = std::max(v->fadeStep, v->fade / std::max(1.0, left));
}

bool AudioMixer::sounding(int voice) const {
    const Voice* v = find(voice);
    return v != nullptr && v->state == State::Playing;
}

bool AudioMixer::silent() const {
    return std::none_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.state != State::Idle; });
}

double AudioMixer::secondsToSilence(double unknown) const {
    double longest = 0.0;
    for (const Voice& v : voices_) {
        if (v.state == State::Idle) {
            continue;
        }
        if (!v.clip->ready.load(std::memory_order_acquire)) {
            longest = std::max(longest, unknown);
            continue;
        }
        double frames = std::numeric_limits<double>::infinity();
        if (!v.loop) {
            frames = std::max(0.0, static_cast<double>(v.clip->samples.size()) - v.position) / v.step;
        }
        if (v.fadeStep > 0.0) {
            // A voice ends at its clip's end or when its fade runs out, whichever comes first; for
            // a loop only the fade can bring an end.
            frames = std::min(frames, std::ceil(v.fade / v.fadeStep));
        }
        longest = std::max(longest, frames / rate_);
    }
    return longest;
}

bool AudioMixer::mixVoice(Voice& v, float* sum, int frames) {
    const std::vector<std::int16_t>& samples = v.clip->samples;
    const auto size = static_cast<double>(samples.size());
    if (samples.empty()) {
        return false;
    }
    if (v.step == 1.0 && v.volumeFramesLeft == 0 && v.fadeStep == 0.0 && v.position == std::floor(v.position)) {
        // At the clip's own rate and a steady volume (the music, nearly
        // always): the samples in runs, nothing to interpolate or ramp.
        const float fade = static_cast<float>(v.fade);
        for (int i = 0; i < frames;) {
            if (v.position >= size) {
                if (!v.loop) {
                    return false;
                }
                // The remainder is kept, not reset to 0, so a resampled loop holds its timing:
                // 1000.5 in a clip of 1000 goes on at 0.5.
                v.position = std::fmod(v.position, size);
            }
            const auto k = static_cast<std::size_t>(v.position);
            // A run stops at the clip's end or the chunk's: from sample 900 of 1000 with 256
            // frames wanted, 100 are added, then a loop wraps and adds 156.
            const int run = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(frames - i),
                                                                   samples.size() - k));
            const std::int16_t* from = samples.data() + k;
            for (int j = 0; j < run; ++j) {
                sum[i + j] += static_cast<float>(from[j]) * v.volume * fade;
            }
            i += run;
            v.position += run;
        }
        // A one-shot that ends exactly with the chunk is still reported as going on; the next call
        // finds the position at the end and returns false.
        return true;
    }
    for (int i = 0; i < frames; ++i) {
        if (v.position >= size) {
            if (!v.loop) {
                return false;
            }
            v.position = std::fmod(v.position, size);
        }
        sum[i] += sampleAt(samples, v.position, v.loop) * v.volume * static_cast<float>(v.fade);
        v.position += v.step;
        if (v.volumeFramesLeft > 0) {
            // The last frame takes the target itself, so rounding in the added steps leaves no
            // error behind.
            v.volume = --v.volumeFramesLeft == 0 ? v.targetVolume : v.volume + v.volumeStep;
        }
        if (v.fadeStep > 0.0) {
            v.fade -= v.fadeStep;
            if (v.fade <= 0.0) {
                return false;
            }
        }
    }
    return true;
}

void AudioMixer::render(std::int16_t* out, int frames) {
    if (frames <= 0) {
        return;
    }
    if (silent()) {
        std::memset(out, 0, static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_) * sizeof *out);
        return;
    }
    for (int done = 0; done < frames;) {
        // 600 frames are mixed as 256, 256 and 88, since sum_ holds one chunk.
        const int count = std::min(kChunk, frames - done);
        std::fill_n(sum_.begin(), count, 0.0F);
        for (Voice& v : voices_) {
            // The acquire pairs with the release store in ClipMaker::work(), which makes the
            // finished samples visible here. A voice whose clip is not ready is passed over with
            // its position still 0.
            if (v.state != State::Idle && v.clip->ready.load(std::memory_order_acquire) &&
                !mixVoice(v, sum_.data(), count)) {
                v.state = State::Idle;
            }
        }
        if (channels_ == 2) {
            for (int i = 0; i < count; ++i, out += 2) {
                out[0] = out[1] = toSample(sum_[i]);
            }
        } else {
            for (int i = 0; i < count; ++i) {
                out = std::fill_n(out, channels_, toSample(sum_[i]));
            }
        }
        done += count;
    }
}

}  // namespace quibbix
