/*
 * Turns 16-bit samples into numbers a test can compare. Level helpers work on the samples
 * directly; Frames cuts the sound into windowed pieces, runs fft on each and keeps the power per
 * bin, from which its methods derive pitch, brightness and a band profile. Two profiles from bands
 * go to cosineSimilarity, and the levels from envelope go to burstCount.
 */
#pragma once

// Small measurements of sampled sound for tests: levels, spectra, pitch over
// time, energy envelopes.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace quibbix::test {

inline double peakOf(std::span<const std::int16_t> samples) {
    int peak = 0;
    for (std::int16_t s : samples) {
        // Widened to int first, as -32768 has no positive counterpart in 16 bits; the peak can
        // therefore reach 32768.
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
}

// Relative to full scale: 32768 gives 0 dB, 16384 about -6 dB, and a level of 0 gives minus
// infinity.
inline double decibels(double level) {
    return 20.0 * std::log10(level / 32768.0);
}

inline double rmsOf(std::span<const std::int16_t> samples) {
    if (samples.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::int16_t s : samples) {
        sum += static_cast<double>(s) * s;
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Transforms in place, without scaling. The size must be a power of two, since both the reordering
// and the doubling of len rely on it.
inline void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Puts the elements in bit-reversed order, with j counting upwards from the top bit. For n =
    // 8, i = 1 gives j = 4, so those two swap; the i < j test keeps a pair from being swapped
    // back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1U;
        for (; (j & bit) != 0; bit >>= 1U) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    // Joins neighbouring transforms of half length into ones of length len, until one spans the
    // whole array.
    for (std::size_t len = 2; len <= n; len <<= 1U) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Power spectra of Hann-windowed frames of 4096 samples, half overlapping;
// a sound shorter than one frame is one zero-padded frame.
struct Frames {
    static constexpr std::size_t kSize = 4096;
    static constexpr std::size_t kHop = kSize / 2;
    double rate;
    std::vector<std::vector<double>> power;  // per frame, bins 0..kSize/2

    // At 44100 Hz a bin is about 10.8 Hz wide, so bin 100 lies near 1077 Hz.
    double binHz(std::size_t bin) const { return static_cast<double>(bin) * rate / static_cast<double>(kSize); }

    Frames(std::span<const std::int16_t> samples, double sampleRate) : rate(sampleRate) {
        std::vector<double> padded(samples.begin(), samples.end());
        padded.resize(std::max(padded.size(), kSize), 0.0);
        // Only full frames count: 5000 samples give one frame, and the last 904 are not measured.
        for (std::size_t start = 0; start + kSize <= padded.size(); start += kHop) {
            std::vector<std::complex<double>> a(kSize);
            for (std::size_t i = 0; i < kSize; ++i) {
                // The window is 0 at the start and 1 in the middle. Two frames half a length apart
                // have weights that add up to 1 where they overlap.
                const double window =
                    0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(kSize));
                a[i] = padded[start + i] * window;
            }
            fft(a);
            std::vector<double> p(kSize / 2);
            for (std::size_t k = 0; k < p.size(); ++k) {
                p[k] = std::norm(a[k]);
            }
            power.push_back(std::move(p));
        }
    }

    double energy(std::size_t frame) const {
        double sum = 0.0;
        for (double p : power[frame]) {
            sum += p;
        }
        return sum;
    }
    // The strongest frequency of a frame (above 40 Hz).
    double dominant(std::size_t frame) const {
        const auto& p = power[frame];
        // Skips the bins up to 40 Hz, so an offset or rumble cannot win. At 44100 Hz, 40 * 4096 /
        // 44100 is 3.7, so the search starts at bin 4, about 43 Hz.
        const std::size_t from = static_cast<std::size_t>(40.0 * kSize / rate) + 1;
        return binHz(static_cast<std::size_t>(std::max_element(p.begin() + static_cast<std::ptrdiff_t>(from), p.end()) -
                                              p.begin()));
    }
    // The power-weighted mean frequency, a measure of brightness. Bin 0 is left out, and a silent
    // frame gives 0.
    double centroid(std::size_t frame) const {
        double weighted = 0.0;
        double sum = 0.0;
        for (std::size_t k = 1; k < power[frame].size(); ++k) {
            weighted += power[frame][k] * binHz(k);
            sum += power[frame][k];
        }
        return sum > 0.0 ? weighted / sum : 0.0;
    }
    // The energy-weighted mean dominant frequency of frames [from, to).
    double meanDominant(std::size_t from, std::size_t to) const {
        double weighted = 0.0;
        double sum = 0.0;
        for (std::size_t f = from; f < to && f < power.size(); ++f) {
            // Weighting by energy keeps faint frames, whose strongest bin may be mere noise, from
            // pulling the mean.
            weighted += energy(f) * dominant(f);
            sum += energy(f);
        }
        return sum > 0.0 ? weighted / sum : 0.0;
    }
    // The power spectrum of the whole sound in third-octave bands from 50 Hz
    // to 16 kHz, as amplitudes scaled to unit length.
    std::vector<double> bands() const {
        std::vector<double> out;
        // Three steps double the frequency, so the lower edges run from 50 to 12800 Hz: 25 bands.
        for (double low = 50.0; low < 16000.0; low *= std::cbrt(2.0)) {
            const double high = low * std::cbrt(2.0);
            double sum = 0.0;
            for (const auto& p : power) {
                for (std::size_t k = 1; k < p.size(); ++k) {
                    if (binHz(k) >= low && binHz(k) < high) {
                        sum += p[k];
                    }
                }
            }
            out.push_back(std::sqrt(sum));
        }
        double length = 0.0;
        for (double b : out) {
            length += b * b;
        }
        // Unit length removes loudness, so two sounds compare by the shape of their spectra.
        for (double& b : out) {
            b /= std::sqrt(length);
        }
        return out;
    }
};

// This is the plain dot product, which equals the cosine only for vectors of unit length, as bands
// returns for a sound with energy in its bands. Extra entries of the longer vector are ignored.
inline double cosineSimilarity(const std::vector<double>& a, const std::vector<double>& b) {
    double dot = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        dot += a[i] * b[i];
    }
    return dot;
}

// RMS level per window of `window` samples.
inline std::vector<double> envelope(std::span<const std::int16_t> samples, std::size_t window) {
    // Window must be above zero for the loop to advance. A shorter last piece is averaged over its
    // own length: 100 samples by 40 give pieces of 40, 40 and 20.
    std::vector<double> out;
    for (std::size_t start = 0; start < samples.size(); start += window) {
        out.push_back(rmsOf(samples.subspan(start, std::min(window, samples.size() - start))));
    }
    return out;
}

// How many times the envelope rises above half its maximum after having been
// below a fifth of it (or at the start).
inline int burstCount(const std::vector<double>& levels) {
    // Needs at least one level, because the maximum is dereferenced.
    const double top = *std::max_element(levels.begin(), levels.end());
    int bursts = 0;
    bool quiet = true;
    for (double level : levels) {
        // Two thresholds keep a wobble from counting twice. Levels 10, 3, 8, 1, 9 give 2: the 3 is
        // not below 2, so the 8 belongs to the first burst, while the 1 arms the next.
        if (quiet && level > 0.5 * top) {
            ++bursts;
            quiet = false;
        } else if (!quiet && level < 0.2 * top) {
            quiet = true;
        }
    }
    return bursts;
}

}  // namespace quibbix::test
