#include "services/ClipSynth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace quibbix {

namespace {

constexpr double kRate = kClipSampleRate;
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The voices are summed in single precision: far finer than the 16 bits they
// end in, at half the memory while the clip is made.
using Buffer = std::vector<float>;

std::size_t samplesFor(double seconds) {
    return static_cast<std::size_t>(std::lround(seconds * kRate));
}

// 0 at 0, 1 at 1, flat at both ends.
double smoothstep(double x) {
    return x * x * (3.0 - 2.0 * x);
}

// Rises over `attack` and falls to zero over `release` before `length`, both
// with flat-ended ramps, so no clip starts or ends with a click.
double edge(double t, double length, double attack, double release) {
    if (t < 0.0 || t >= length) {
        return 0.0;
    }
    double gain = 1.0;
    if (t < attack) {
        gain *= smoothstep(t / attack);
    }
    if (const double left = length - t; left < release) {
        gain *= smoothstep(left / release);
    }
    return gain;
}

// Our own generator (xorshift32): the noise must not change with the
// standard library.
class Noise {
public:
    double next() {
        state_ ^= state_ << 13U;
        state_ ^= state_ >> 17U;
        state_ ^= state_ << 5U;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_ = 0x9E3779B9U;
};

// Adds `signal(t)` for t from 0 over `length` seconds, starting at `start`;
// `signal` is called once per sample, in order. With `wrap` what runs past
// the end continues at the start, which is what makes a loop seamless: the
// buffer is then one period of a periodic signal.
template <class Signal>
void mix(Buffer& out, double start, double length, bool wrap, Signal&& signal) {
    const std::size_t first = samplesFor(start);
    const std::size_t count = samplesFor(length);
    for (std::size_t i = 0, index = first; i < count; ++i, ++index) {
        if (index >= out.size()) {
            if (!wrap) {
                break;
            }
            index -= out.size();
        }
        out[index] += static_cast<float>(signal(static_cast<double>(i) / kRate));
    }
}

// A point on the unit circle, multiplied by hand: the library's complex
// product handles infinities and NaNs through a slow call.
struct Turn {
    double re = 1.0;
    double im = 0.0;
    static Turn of(double angle) { return {std::cos(angle), std::sin(angle)}; }
    Turn operator*(Turn o) const { return {re * o.re - im * o.im, re * o.im + im * o.re}; }
    Turn& operator*=(Turn o) { return *this = *this * o; }
};

// A sine oscillator by rotation, one multiply per sample instead of a sine
// call: the clips are made at start-up. The drift in magnitude over a few
// seconds stays far below one bit of the output.
class Phasor {
public:
    explicit Phasor(double frequency) : step_(Turn::of(kTwoPi * frequency / kRate)) {}
    // e^(i*phase) at this sample; the next call gives the next sample's.
    Turn next() {
        const Turn z = z_;
        z_ *= step_;
        return z;
    }

private:
    Turn z_;
    Turn step_;
};

// An exponential decay with time constant `seconds`, one multiply per sample.
class Decay {
public:
    explicit Decay(double seconds) : factor_(std::exp(-1.0 / (seconds * kRate))) {}
    double next() {
        const double v = value_;
        value_ *= factor_;
        return v;
    }

private:
    double factor_;
    double value_ = 1.0;
};

// A pitch gliding from `from` to `to` Hz over `length`, with an optional
// vibrato; the phase is carried from sample to sample so the pitch bends
// without jumps.
class Glide {
public:
    Glide(double from, double to, double length) : from_(from), ratio_(to / from), length_(length) {}
    Glide& vibrato(double after, double depth, double rate) {
        vibratoAfter_ = after;
        vibratoDepth_ = depth;
        vibratoRate_ = rate;
        return *this;
    }
    double frequencyAt(double t) const {
        double f = from_ * std::pow(ratio_, std::clamp(t / length_, 0.0, 1.0));
        if (vibratoDepth_ > 0.0 && t > vibratoAfter_) {
            f *= 1.0 + vibratoDepth_ * std::sin(kTwoPi * vibratoRate_ * (t - vibratoAfter_));
        }
        return f;
    }
    // e^(i*phase) at t; call with increasing t, one sample apart.
    Turn next(double t) {
        const Turn z = z_;
        z_ *= Turn::of(kTwoPi * frequencyAt(t) / kRate);
        return z;
    }

private:
    double from_;
    double ratio_;
    double length_;
    double vibratoAfter_ = 0.0;
    double vibratoDepth_ = 0.0;
    double vibratoRate_ = 0.0;
    Turn z_;
};

// The sum of sin(k*phase) * weights[k-1] for the harmonics k of z = e^(i*phase).
double harmonics(Turn z, std::span<const double> weights) {
    double sum = 0.0;
    Turn zk = z;
    for (double w : weights) {
        sum += w * zk.im;
        zk *= z;
    }
    return sum;
}

void button(Buffer& out) {
    const double length = static_cast<double>(out.size()) / kRate;
    Phasor low(1250.0);
    Phasor high(2600.0);
    Decay decay(0.014);
    mix(out, 0.0, length, false, [&](double t) {
        const double body = low.next().im + 0.35 * high.next().im;
        return edge(t, length, 0.0015, 0.02) * decay.next() * body;
    });
}

void swap(Buffer& out) {
    const double length = static_cast<double>(out.size()) / kRate;
    Noise noise;
    double low = 0.0;
    double band = 0.0;
    Glide slide(320.0, 900.0, length);
    mix(out, 0.0, length, false, [&](double t) {
        const double u = t / length;
        // Band-passed noise whose centre rises: the rush of a card sliding by.
        const double centre = 450.0 * std::pow(3000.0 / 450.0, u);
        const double f = 2.0 * std::sin(kPi * centre / kRate);
        low += f * band;
        const double high = noise.next() - low - 0.7 * band;
        band += f * high;
        const double shape = std::pow(std::sin(kPi * u), 1.5);
        return shape * (band + 0.08 * slide.next(t).im);
    });
}

void chime(Buffer& out) {
    const double length = static_cast<double>(out.size()) / kRate;
    auto strike = [&](double start, double frequency, double ring) {
        const double span = length - start;
        Phasor phasor(frequency);
        // The upper partials of a bell fade first.
        Decay first(0.20 * ring);
        Decay second(0.09 * ring);
        Decay third(0.05 * ring);
        mix(out, start, span, false, [&](double t) {
            const Turn z = phasor.next();
            const Turn z2 = z * z;
            const double sum = first.next() * z.im + 0.30 * second.next() * z2.im + 0.12 * third.next() * (z2 * z).im;
            return edge(t, span, 0.002, 0.05) * sum;
        });
    };
    // A fifth upward: the second strike rings longer.
    strike(0.0, 1046.5, 1.0);
    strike(0.13, 1568.0, 1.4);
}

// A saw's harmonics up to 4 kHz, a little softer than 1/k.
std::vector<double> sawWeights(double frequency) {
    std::vector<double> weights;
    for (int k = 1; frequency * k < 4000.0; ++k) {
        weights.push_back(1.0 / std::pow(k, 1.2));
    }
    return weights;
}

void buzz(Buffer& out) {
    const double length = static_cast<double>(out.size()) / kRate;
    // Two slightly detuned saws: low, rough and short.
    Phasor a(92.0);
    Phasor b(97.5);
    const std::vector<double> weightsA = sawWeights(92.0);
    const std::vector<double> weightsB = sawWeights(97.5);
    mix(out, 0.0, length, false, [&](double t) {
        const double decay = 1.0 - 0.3 * t / length;
        const double body = harmonics(a.next(), weightsA) + 0.7 * harmonics(b.next(), weightsB);
        return edge(t, length, 0.006, 0.07) * decay * body;
    });
}

// A warm voice-like tone gliding over one note, dying away like a sigh.
void sungNote(Buffer& out, double start, double length, double from, double to) {
    static constexpr std::array<double, 4> kWeights{1.0, 0.25, 0.12, 0.05};
    Glide glide(from, to, length);
    glide.vibrato(0.2, 0.02, 5.5);
    mix(out, start, length, false, [&](double t) {
        const double sigh = std::exp(-t / 0.28);
        return edge(t, length, 0.02, 0.09) * sigh * harmonics(glide.next(t), kWeights);
    });
}

void ohNo(Buffer& out) {
    const double length = static_cast<double>(out.size()) / kRate;
    sungNote(out, 0.0, 0.36, 523.25, 466.16);
    sungNote(out, 0.40, length - 0.40, 392.0, 311.13);
}

void laugh(Buffer& out) {
    constexpr int kSyllables = 6;
    constexpr double kSpacing = 0.14;
    constexpr double kSyllable = 0.10;
    constexpr std::size_t kHarmonics = 12;
    // The formant weights follow the pitch closely enough when renewed this often.
    constexpr std::size_t kWeightInterval = 64;
    Noise noise;
    for (int i = 0; i < kSyllables; ++i) {
        const double base = 480.0 * std::pow(0.93, i);
        const double gain = 1.0 - 0.08 * i;
        Glide glide(base, base * 0.9, kSyllable);
        std::array<double, kHarmonics> weights{};
        std::size_t sample = 0;
        mix(out, 0.02 + i * kSpacing, kSyllable, false, [&](double t) {
            if (sample++ % kWeightInterval == 0) {
                // Harmonics shaped by two "ah" formants.
                const double pitch = glide.frequencyAt(t);
                for (std::size_t k = 1; k <= kHarmonics; ++k) {
                    const double f = pitch * static_cast<double>(k);
                    weights[k - 1] = std::exp(-std::pow((f - 750.0) / 300.0, 2.0)) +
                                     0.6 * std::exp(-std::pow((f - 1250.0) / 350.0, 2.0)) +
                                     0.15 / static_cast<double>(k);
                }
            }
            const double voice = harmonics(glide.next(t), weights);
            return gain * edge(t, kSyllable, 0.012, 0.05) * (voice + 0.1 * noise.next());
        });
    }
}

void blip(Buffer& out) {
    const double length = static_cast<double>(out.size()) / kRate;
    Phasor phasor(660.0);
    mix(out, 0.0, length, false, [&](double t) { return edge(t, length, 0.01, 0.05) * phasor.next().im; });
}

// Four chords of one second (C, A minor, F, G) with a soft pad, a bass note
// and a plucked arpeggio; every note that rings past the end wraps to the
// start, so the loop has no seam.
void music(Buffer& out) {
    struct Chord {
        double bass;
        std::array<double, 3> pad;
        std::array<double, 4> arpeggio;
    };
    static constexpr std::array<Chord, 4> kChords{{
        {130.81, {261.63, 329.63, 392.00}, {523.25, 659.26, 783.99, 659.26}},
        {110.00, {220.00, 261.63, 329.63}, {440.00, 523.25, 659.26, 523.25}},
        {87.31, {174.61, 220.00, 261.63}, {349.23, 440.00, 523.25, 440.00}},
        {98.00, {196.00, 246.94, 293.66}, {392.00, 493.88, 587.33, 493.88}},
    }};
    static constexpr std::array<double, 2> kPad{1.0, 0.15};
    static constexpr std::array<double, 3> kPluck{1.0, 0.25, 0.08};
    constexpr double kBar = 1.0;
    constexpr double kPadLength = 1.35;
    constexpr double kPluckLength = 0.7;
    for (std::size_t c = 0; c < kChords.size(); ++c) {
        const Chord& chord = kChords[c];
        const double start = static_cast<double>(c) * kBar;
        for (double f : chord.pad) {
            Phasor phasor(f);
            mix(out, start, kPadLength, true,
                [&](double t) { return 0.22 * edge(t, kPadLength, 0.3, 0.45) * harmonics(phasor.next(), kPad); });
        }
        Phasor bass(chord.bass);
        Decay bassDecay(0.8);
        mix(out, start, kBar, true,
            [&](double t) { return 0.35 * edge(t, kBar, 0.02, 0.3) * bassDecay.next() * bass.next().im; });
        for (std::size_t n = 0; n < chord.arpeggio.size(); ++n) {
            Phasor phasor(chord.arpeggio[n]);
            Decay decay(0.22);
            mix(out, start + 0.25 * static_cast<double>(n), kPluckLength, true, [&](double t) {
                return 0.3 * edge(t, kPluckLength, 0.004, 0.2) * decay.next() * harmonics(phasor.next(), kPluck);
            });
        }
    }
}

struct Recipe {
    std::string_view name;
    double seconds;
    bool loop;
    // Peak level, as a fraction of full scale: within a few dB of each other,
    // the music lowest; the buzz and the sigh, which carry more energy for
    // their peak, lower, so a wrong answer sounds no louder than the chime.
    double peak;
    void (*make)(Buffer&);
};

constexpr double kEffectPeak = 0.5;
constexpr double kMusicPeak = 0.36;

constexpr std::array kRecipes{
    Recipe{"ButtonSound", 0.07, false, kEffectPeak, button}, Recipe{"Music", 4.0, true, kMusicPeak, music},
    Recipe{"MusicSound", 4.0, true, kMusicPeak, music},      Recipe{"Sound_6", 0.30, false, kEffectPeak, swap},
    Recipe{"Sound_4", 0.75, false, 0.53, chime},             Recipe{"Sound_1", 0.30, false, 0.38, buzz},
    Recipe{"Oh-No-Sound", 0.95, false, 0.4, ohNo},           Recipe{"LoughSound", 0.87, false, kEffectPeak, laugh},
};
constexpr Recipe kBlip{"", 0.08, false, kEffectPeak, blip};

constexpr auto kNames = [] {
    std::array<std::string_view, kRecipes.size()> names{};
    for (std::size_t i = 0; i < kRecipes.size(); ++i) {
        names[i] = kRecipes[i].name;
    }
    return names;
}();

const Recipe& recipeFor(std::string_view name) {
    const auto* found = std::find_if(kRecipes.begin(), kRecipes.end(), [&](const Recipe& r) { return r.name == name; });
    return found == kRecipes.end() ? kBlip : *found;
}

}  // namespace

std::span<const std::string_view> synthesizedClipNames() {
    return kNames;
}

std::vector<std::int16_t> synthesizeClip(std::string_view clipName) {
    const Recipe& recipe = recipeFor(clipName);
    Buffer buffer(samplesFor(recipe.seconds), 0.0F);
    recipe.make(buffer);
    double peak = 0.0;
    for (const double x : buffer) {
        peak = std::max(peak, std::abs(x));
    }
    if (recipe.loop) {
        // A loop starts where it crosses zero, so its first play does not
        // click; turning a periodic signal keeps its seam whole.
        std::size_t crossing = 1;
        while (crossing < buffer.size() && !(buffer[crossing - 1] < 0.0 && buffer[crossing] >= 0.0)) {
            ++crossing;
        }
        if (crossing < buffer.size() && std::abs(buffer[crossing - 1]) < std::abs(buffer[crossing])) {
            --crossing;
        }
        std::rotate(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(crossing % buffer.size()),
                    buffer.end());
    }
    const double scale = peak > 0.0 ? recipe.peak * 32767.0 / peak : 0.0;
    std::vector<std::int16_t> samples(buffer.size());
    std::transform(buffer.begin(), buffer.end(), samples.begin(), [scale](float x) {
        return static_cast<std::int16_t>(std::clamp(std::lround(x * scale), -32767L, 32767L));
    });
    return samples;
}

double clipSeconds(std::string_view clipName) {
    return static_cast<double>(samplesFor(recipeFor(clipName).seconds)) / kRate;
}

bool clipIsLoop(std::string_view clipName) {
    return recipeFor(clipName).loop;
}

}  // namespace quibbix
