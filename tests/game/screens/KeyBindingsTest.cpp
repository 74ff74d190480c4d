// The keys of keyboard play are the scenes' own: each button lists the keys
// that press it. Here every binding of the real scenes is read back, so that
// a renamed operation, a lost key or a new one shows in this table instead of
// silently leaving a screen without its key.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "engine/GameObject.h"
#include "engine/widgets/Button.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

using Bindings = std::map<std::string, std::set<std::string>>;

// Key name to the operations of every button that answers to it.
Bindings keyBindings(test::Harness& game) {
    Bindings bindings;
    game.runtime().forEachObject([&](GameObject& object) {
        for (const auto& component : object.components()) {
            const auto* button = dynamic_cast<const Button*>(component.get());
            if (button == nullptr) {
                continue;
            }
            for (const std::string& key : button->keys) {
                EXPECT_TRUE(isKeyName(key)) << object.path() << ": " << key;
                EXPECT_FALSE(button->onClick.empty()) << object.path() << " answers " << key << " but calls nothing";
                for (const ButtonBinding& binding : button->onClick) {
                    EXPECT_NE(binding.target.get(), nullptr) << object.path();
                    bindings[key].insert(binding.call());
                }
            }
        }
    });
    return bindings;
}

TEST(KeyBindings, EveryKeyOfTheMainScenePressesTheButtonsOfItsOperations) {
    test::Harness game;
    ASSERT_TRUE(game.start("MainScene"));
    const std::set<std::string> pauseOrResume{"GamePlayScript.onPauseClick", "PauseScreen.onResumeButtonbClick"};
    const Bindings expected{
        // The answer and the fill layouts: their buttons left to right.
        {"1", {"GamePlayScript.onAnsButtonOneClick"}},
        {"2", {"GamePlayScript.onAnsButtonTwoClick"}},
        {"3", {"GamePlayScript.onAnsButtonThreeClick"}},
        {"t", {"GamePlayScript.onTrueButtonClicked"}},
        {"left", {"GamePlayScript.onTrueButtonClicked"}},
        {"f", {"GamePlayScript.onFalseButtonClicked"}},
        {"right", {"GamePlayScript.onFalseButtonClicked"}},
        {"p", pauseOrResume},
        {"space", pauseOrResume},
        // The name editor's Save (its Cancel is a way back), the no-internet
        // popup's OK.
        {"return", {"SettingsScript.onSaveButtonClick", "InGamePopup.onOkayClick"}},
        // Every popup's and panel's way out, the pause in a game, and the
        // exit buttons of the home screen and of the no-internet popup (which
        // comes back while offline), which ask first.
        {"escape",
         {"SettingsScript.onCancelNameClick", "SettingsScript.closeScreen", "SocialScript.closeScreen",
          "InfoPanel.Hide", "GameSelectionScript.closeScreen", "FreeGift.closeScreen", "ExitScript.onCancelClick",
          "PauseScreen.onResumeButtonbClick", "GamePlayScript.onPauseClick", "ExitScript.OpenScreen"}},
    };
    EXPECT_EQ(keyBindings(game), expected);
}

TEST(KeyBindings, TheSplashTakesNoKeys) {
    test::Harness game;
    ASSERT_TRUE(game.start("SplashScene"));
    EXPECT_TRUE(keyBindings(game).empty());
}

class Pad : public Component {
public:
    void pause() {}
    static TypeInfo describe() { return Describe<Pad>("Pad").op("pause", &Pad::pause); }
};

// A button's keys and bindings are checked as the scene loads: a misspelled
// key or an operation renamed in one place and not the other stops start-up
// with the object and the field named.
TEST(KeyBindings, ABadKeyOrAnUnknownOperationStopsTheSceneNamingIt) {
    const auto scene = [](const std::string& button) {
        return R"({"name": "Board", "objects": [
          {"name": "Canvas", "components": [{"type": "RectTransform", "size": [1080, 1920]}], "children": [
            {"name": "Pad", "components": [{"type": "Pad"}]},
            {"name": "Pause", "components": [{"type": "RectTransform", "size": [200, 200]}, )" +
               button + "]}]}]}";
    };
    const struct {
        const char* button;
        const char* error;  // empty: it loads
    } table[] = {
        {R"({"type": "Button", "keys": ["p", "space"], "onClick": [{"target": "Canvas/Pad", "call": "Pad.pause"}]})", ""},
        {R"({"type": "Button", "keys": ["p"], "onClick": [{"target": "Canvas/Pad", "call": "Pad.onPause"}]})",
         "unknown operation \"Pad.onPause\""},
        {R"({"type": "Button", "keys": ["Escape"], "onClick": []})", "Button.keys: unknown key name \"Escape\""},
        {R"({"type": "Button", "keys": ["spcae"], "onClick": []})", "Button.keys: unknown key name \"spcae\""},
        {R"({"type": "Button", "keys": ["back"], "onClick": []})", "Button.keys: unknown key name \"back\""},
        {R"({"type": "Button", "keys": "escape", "onClick": []})", "Button.keys"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.button);
        HeadlessGame::Options options;
        options.host.echoLogToStderr = false;
        options.host.extraTypes = [](TypeRegistry& types) { types.add(typeInfoOf<Pad>()); };
        HeadlessGame game(options);
        std::string error;
        const bool loaded = game.startFromText(scene(row.button), error);
        EXPECT_EQ(loaded, std::string(row.error).empty()) << error;
        if (!loaded) {
            EXPECT_NE(error.find(row.error), std::string::npos) << error;
            EXPECT_NE(error.find("Canvas/Pause"), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace quibbix
