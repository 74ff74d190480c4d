#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "support/EngineFixture.h"

namespace quibbix {
namespace {

using test::kFrame;

// What one frame's update saw of the back key: "-" nothing, "h" held,
// "p" pressed since the last frame, "hp" both.
class KeyReader : public Component {
public:
    std::vector<std::string> seen;

    void update() override {
        std::string what;
        what += runtime().isKeyHeld("escape") ? "h" : "";
        what += runtime().wasKeyPressed("escape") ? "p" : "";
        seen.push_back(what.empty() ? "-" : what);
    }
};

struct KeyCase {
    const char* name;
    // d: key down, u: key up, D and U: the same queued for the next frame's
    // input step, f: one frame.
    const char* script;
    std::vector<std::string> frames;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyInput : public test::RuntimeFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyInput, EachFrameSeesTheKeyAsItWent) {
    auto& reader = rt.createObject("Reader").addComponent<KeyReader>();
    for (const char* step = GetParam().script; *step != '\0'; ++step) {
        switch (*step) {
        case 'd':
        case 'u':
            rt.setKeyHeld("escape", *step == 'd');
            break;
        case 'D':
        case 'U': {
            const bool down = *step == 'D';
            rt.queueInput([this, down] { rt.setKeyHeld("escape", down); });
            break;
        }
        default:
            rt.frame(kFrame);
        }
    }
    EXPECT_EQ(reader.seen, GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(
    Runtime, KeyInput,
    ::testing::Values(KeyCase{"DownAndUpBetweenTwoFramesIsOnePress", "fduff", {"-", "p", "-"}},
                      KeyCase{"DownAndUpQueuedForOneInputStepIsOnePress", "fDUff", {"-", "p", "-"}},
                      KeyCase{"AHeldKeyIsPressedOnlyInItsFirstFrame", "dfffuf", {"hp", "h", "h", "-"}},
                      KeyCase{"ARepeatOfAHeldKeyIsNoNewPress", "dfdfuf", {"hp", "h", "-"}},
                      KeyCase{"SeveralPressesBetweenFramesAreOne", "duduff", {"p", "-"}},
                      KeyCase{"ReleaseAndPressAgainBetweenFramesIsAPress", "dfudff", {"hp", "hp", "h"}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quibbix
