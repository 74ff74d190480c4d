/*
 * Checks synthesized sound clips by measuring their samples instead of comparing them with stored
 * recordings. Each test asks synthesizeClip for a clip by name and reduces it to figures such as
 * peak, RMS level, spectrum bands, dominant tone or burst count, using the helpers in the test
 * namespace. The limits are partly absolute, such as length and peak, and partly relative,
 * comparing one clip with another or the end of the music with its start. No state passes between
 * the tests, so each one synthesizes its clips afresh.
 */
#include "services/ClipSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/SignalAnalysis.h"

namespace quibbix {
namespace {

using test::Frames;

// One clip per sound the game makes (the music under one of its two names),
// and a name no table uses.
const std::vector<std::string> kRoles{"ButtonSound", "Music",       "Sound_6",    "Sound_4",
                                      "Sound_1",     "Oh-No-Sound", "LoughSound", "no such clip"};

TEST(ClipSynthTest, EveryClipIsAWellFormedSound) {
    // begin and end come from two separate calls, so synthesizedClipNames has to refer to the same
    // range both times.
    std::vector<std::string> names(synthesizedClipNames().begin(), synthesizedClipNames().end());
    names.emplace_back("no such clip");
    names.emplace_back("");
    // Two names were added above, so a count of ten means at least eight listed names. Without
    // this floor a nearly empty list would pass the loop unnoticed.
    ASSERT_GE(names.size(), 10U);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::vector<std::int16_t> clip = synthesizeClip(name);
        ASSERT_FALSE(clip.empty());
        EXPECT_EQ(clip, synthesizeClip(name)) << "not deterministic";
        EXPECT_EQ(static_cast<double>(clip.size()), std::round(clipSeconds(name) * kClipSampleRate));
        EXPECT_GE(clipSeconds(name), 0.03);
        EXPECT_LE(clipSeconds(name), 10.0);

        // Full scale would clip once mixed with anything else; far below it
        // would be inaudible next to the other sounds.
        const double peak = test::decibels(test::peakOf(clip));
        EXPECT_LE(peak, -4.0);
        EXPECT_GE(peak, -10.0);

        // A sound that starts away from zero clicks; so does a one-shot that
        // stops away from it.
        EXPECT_LE(std::abs(clip.front()), 100);
        // A loop is let off here because its last sample is followed by its first; the seam has
        // its own test below.
        if (!clipIsLoop(name)) {
            EXPECT_LE(std::abs(clip.back()), 100);
        }
    }
    EXPECT_TRUE(clipIsLoop("Music"));
    EXPECT_TRUE(clipIsLoop("MusicSound"));
    EXPECT_EQ(synthesizeClip("Music"), synthesizeClip("MusicSound"));
    EXPECT_FALSE(clipIsLoop("ButtonSound"));
    EXPECT_FALSE(clipIsLoop("no such clip"));
}

TEST(ClipSynthTest, PeaksStayWithinAFewDecibelsWithTheMusicLowest) {
    // The starting values lie outside the -10 to -4 range the previous test demands of peaks, so
    // real clips replace them.
    double loudest = -100.0;
    double quietest = 0.0;
    double quietestEffect = 0.0;
    for (const std::string& name : kRoles) {
        const double peak = test::decibels(test::peakOf(synthesizeClip(name)));
        loudest = std::max(loudest, peak);
        quietest = std::min(quietest, peak);
        if (name != "Music") {
            quietestEffect = std::min(quietestEffect, peak);
        }
    }
    EXPECT_LE(loudest - quietest, 3.5);
    EXPECT_LT(test::decibels(test::peakOf(synthesizeClip("Music"))), quietestEffect);
}

// A wrong answer must not shout over a right one: the player hears them in
// turn, a game long.
TEST(ClipSynthTest, WrongAnswersSoundAboutAsLoudAsTheRightAnswersChime) {
    // RMS is used instead of the peak because it averages over the whole clip, which tells more
    // about perceived loudness than one high sample does.
    const double chime = test::decibels(test::rmsOf(synthesizeClip("Sound_4")));
    for (const char* wrong : {"Sound_1", "Oh-No-Sound"}) {
        const double level = test::decibels(test::rmsOf(synthesizeClip(wrong)));
        EXPECT_NEAR(level, chime, 2.0) << wrong << " against the chime";
    }
}

TEST(ClipSynthTest, NoTwoSoundsShareASpectrum) {
    std::vector<std::vector<double>> spectra;
    for (const std::string& name : kRoles) {
        // Spectra are added in the order of kRoles, so one index serves both lists in the loops
        // below.
        spectra.push_back(Frames(synthesizeClip(name), kClipSampleRate).bands());
    }
    for (std::size_t a = 0; a < kRoles.size(); ++a) {
        for (std::size_t b = a + 1; b < kRoles.size(); ++b) {
            // Cosine similarity ignores overall scale, so a clip that is merely a louder copy of
            // another would still fail.
            EXPECT_LT(test::cosineSimilarity(spectra[a], spectra[b]), 0.85) << kRoles[a] << " and " << kRoles[b];
        }
    }
}

// What makes each sound recognisable, measured on its samples.
TEST(ClipSynthTest, EachSoundHasItsOwnCharacter) {
    struct Case {
        const char* name;
        const char* trait;
        // The predicate gets the raw samples for length and bursts, and the frame analysis for
        // pitch and brightness.
        std::function<bool(const std::vector<std::int16_t>&, const Frames&)> holds;
    };
    const auto last = [](const Frames& f) { return f.power.size() - 1; };
    const std::vector<Case> cases{
        {"ButtonSound", "a click: over within a tenth of a second",
         [](const auto& clip, const Frames&) { return clip.size() < kClipSampleRate / 10; }},
        {"Sound_1", "a low buzz: its strongest tone below 200 Hz, all its energy low",
         [&](const auto&, const Frames& f) {
             return f.meanDominant(0, f.power.size()) < 200.0 && f.centroid(0) < 400.0;
         }},
        {"Sound_4", "a chime of two notes, the second higher",
         [&](const auto&, const Frames& f) {
             // The pitch rise is a ratio: a first frame at 1000 Hz needs a last frame above 1300
             // Hz.
             return f.dominant(0) > 800.0 && f.dominant(last(f)) > 1.3 * f.dominant(0);
         }},
        {"Oh-No-Sound", "two tones, falling",
         [&](const auto& clip, const Frames& f) {
             // The halves are compared by their mean tones: 600 Hz in the first needs less than
             // 510 Hz in the second. Requiring exactly two bursts as well rules out one continuous
             // downward slide.
             const std::size_t half = f.power.size() / 2;
             return test::burstCount(test::envelope(clip, 441)) == 2 &&
                    f.meanDominant(half, f.power.size()) < 0.85 * f.meanDominant(0, half);
         }},
        {"LoughSound", "a burst of several short syllables",
         [](const auto& clip, const Frames&) { return test::burstCount(test::envelope(clip, 441)) >= 4; }},
        {"Sound_6", "a whoosh: noise whose brightness rises",
         [&](const auto&, const Frames& f) { return f.centroid(last(f)) > 1.5 * f.centroid(0); }},
        {"Music", "a loop of a few seconds",
         [](const auto& clip, const Frames&) {
             return clip.size() >= 2 * kClipSampleRate && clip.size() <= 10 * kClipSampleRate;
         }},
    };
    for (const Case& c : cases) {
        const std::vector<std::int16_t> clip = synthesizeClip(c.name);
        EXPECT_TRUE(c.holds(clip, Frames(clip, kClipSampleRate))) << c.name << " should be " << c.trait;
    }
}

TEST(ClipSynthTest, TheMusicsEndJoinsItsStart) {
    for (const char* name : {"Music", "MusicSound"}) {
        SCOPED_TRACE(name);
        const std::vector<std::int16_t> clip = synthesizeClip(name);
        ASSERT_GT(clip.size(), 4U);
        // The double modulo brings an index outside the clip back into it: with n = 5, index -1
        // gives (-1 + 5) % 5 = 4.
        const auto at = [&](std::ptrdiff_t i) {
            const auto n = static_cast<std::ptrdiff_t>(clip.size());
            return static_cast<double>(clip[static_cast<std::size_t>((i % n + n) % n)]);
        };
        // The bend across the seam is no sharper than anywhere inside.
        double sharpestInside = 0.0;
        for (std::ptrdiff_t i = 1; i + 1 < static_cast<std::ptrdiff_t>(clip.size()); ++i) {
            // This second difference measures bend, not slope: samples 10, 20, 30 give 0, while 0,
            // 50, 0 give 100.
            sharpestInside = std::max(sharpestInside, std::abs(at(i - 1) - 2.0 * at(i) + at(i + 1)));
        }
        const auto n = static_cast<std::ptrdiff_t>(clip.size());
        // Two triples of neighbours straddle the seam, one centred on the last sample and one on
        // the first, so both are checked.
        EXPECT_LE(std::abs(at(n - 2) - 2.0 * at(n - 1) + at(0)), sharpestInside);
        EXPECT_LE(std::abs(at(n - 1) - 2.0 * at(0) + at(1)), sharpestInside);

        // And it is no gap either: the level carries on over the seam.
        const std::size_t window = kClipSampleRate / 20;
        const std::span<const std::int16_t> all(clip);
        const double head = test::rmsOf(all.first(window));
        const double tail = test::rmsOf(all.last(window));
        const double overall = test::rmsOf(all);
        EXPECT_GT(head, 0.5 * overall);
        EXPECT_GT(tail, 0.5 * overall);
        // Dividing the larger by the smaller makes the check the same whichever end is louder.
        EXPECT_LT(std::max(head, tail) / std::min(head, tail), 1.5);
    }
}

}  // namespace
}  // namespace quibbix
