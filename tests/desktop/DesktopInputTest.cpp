// The window's input, in process under SDL's offscreen video driver: the
// events a player's mouse, finger and keyboard make, mapped and delivered.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>

#include "desktop/DesktopGame.h"
#include "desktop/Png.h"
#include "engine/Layout.h"
#include "engine/widgets/Widgets.h"
#include "game/PlatformAccess.h"
#include "services/AddressOpener.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

// Counts presses per button, so a press that arrives twice shows.
class Tally : public Component {
public:
    std::int32_t front = 0;
    std::int32_t back = 0;
    void hitFront() { ++front; }
    void hitBack() { ++back; }
    // These strings are the names that the boards' onClick calls and the tests' get lines use.
    // Renaming one means changing them too.
    static TypeInfo describe() {
        return Describe<Tally>("Tally")
            .field("front", &Tally::front)
            .field("back", &Tally::back)
            .op("hitFront", &Tally::hitFront)
            .op("hitBack", &Tally::hitBack);
    }
};

// Opens a page, as the settings' links do.
class Link : public Component {
public:
    void follow() { service<AddressOpener>(*this).open("https://x.test/page"); }
    static TypeInfo describe() { return Describe<Link>("Link").op("follow", &Link::follow); }
};

// A button in the middle of the canvas, a field near the top, and a popup
// (hidden) whose backdrop covers both.
constexpr const char* kBoard = R"({"name": "Board", "objects": [
  {"name": "Counter", "components": [{"type": "Tally"}]},
  {"name": "Canvas", "components": [{"type": "RectTransform", "size": [1080, 1920]},
                                    {"type": "Image", "color": [0.09, 0.13, 0.23, 1]}],
   "children": [
     {"name": "Front", "components": [
       {"type": "RectTransform", "size": [400, 200]},
       {"type": "Image", "color": [1, 0.78, 0.24, 1], "cornerRadius": 30},
       {"type": "Button", "onClick": [{"target": "Counter", "call": "Tally.hitFront"}]}]},
     {"name": "Name", "position": [0, 600, 0], "components": [
       {"type": "RectTransform", "size": [800, 120]},
       {"type": "Image", "color": [0.14, 0.2, 0.35, 1]},
       {"type": "InputField", "characterLimit": 5, "color": [1, 1, 1, 1], "fontSize": 56}]},
     {"name": "Popup", "active": false, "components": [
       {"type": "RectTransform", "size": [1080, 1920]},
       {"type": "Image", "color": [0, 0, 0, 0.6], "blocksPresses": true}],
      "children": [
        {"name": "Close", "position": [0, -600, 0], "components": [
          {"type": "RectTransform", "size": [300, 150]},
          {"type": "Image", "color": [1, 1, 1, 1]},
          {"type": "Button", "onClick": [{"target": "Counter", "call": "Tally.hitBack"}]}]}]}]}
]})";

// A button in the middle that opens a page.
constexpr const char* kLinkBoard = R"({"name": "Links", "objects": [
  {"name": "Pages", "components": [{"type": "Link"}]},
  {"name": "Canvas", "components": [{"type": "RectTransform", "size": [1080, 1920]},
                                    {"type": "Image", "color": [0.09, 0.13, 0.23, 1]}],
   "children": [
     {"name": "Privacy", "components": [
       {"type": "RectTransform", "size": [400, 200]},
       {"type": "Image", "color": [1, 0.78, 0.24, 1]},
       {"type": "Button", "onClick": [{"target": "Pages", "call": "Link.follow"}]}]}]}
]})";

// Tests open either a small board of their own or the main scene. With control on, time moves by
// lines such as "step" and "wait"; with it off, the test plays the main loop itself by calling
// advance() and redraw().
class DesktopInput : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }

    // An empty `sceneText` means the main scene from the assets folder; other text is loaded as a
    // scene itself. The canvas is 1080 x 1920, so the default window shows it at half size.
    std::unique_ptr<DesktopGame> open(const std::string& sceneText, int width = 540, int height = 960,
                                      bool control = true,
                                      const std::function<void(DesktopGame::Options&)>& adjust = {}) {
        DesktopGame::Options options;
        options.host.scenesFolder = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
        options.control = control;
        options.host.echoLogToStderr = false;
        options.windowWidth = width;
        options.windowHeight = height;
        if (sceneText.empty()) {
            options.scene = "MainScene";
        } else {
            options.sceneText = sceneText;
        }
        // The boards name Tally and Link in their JSON, so both types have to be known before
        // start() loads the scene.
        options.host.extraTypes = [](TypeRegistry& types) {
            types.add(typeInfoOf<Tally>());
            types.add(typeInfoOf<Link>());
        };
        // Runs after everything else is set, so a test can override whatever this function chose.
        if (adjust) {
            adjust(options);
        }
        auto game = std::make_unique<DesktopGame>(std::move(options));
        std::string error;
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. The game is
        // returned even when it failed to start.
        EXPECT_TRUE(game->start(error)) << error;
        return game;
    }

    // Fails the test with the line and its reply when the line is refused, then carries on. A
    // reply without "ok" counts as refused.
    static Json ok(DesktopGame& game, const std::string& line) {
        Json reply = game.execute(line);
        EXPECT_EQ(reply.value("ok", false), true) << line << " -> " << reply.dump();
        return reply;
    }
    static Json get(DesktopGame& game, const std::string& path) { return ok(game, "get " + path)["value"]; }

    // The window point over a canvas point.
    static SDL_Point windowPoint(DesktopGame& game, Vec2 canvas) {
        // A rectangle without size stands for the point. The result follows the current letterbox,
        // so it must be worked out again after the window changes size. At 540 x 960, canvas (540,
        // 960) becomes (270, 480).
        const PixelRect at = game.letterbox().toPixels(CanvasRect{canvas.x, canvas.y, 0.0F, 0.0F});
        return {static_cast<int>(at.x), static_cast<int>(at.y)};
    }

    // `which` tells a real mouse, 0 here, from the copies that SDL makes of touches, which carry
    // SDL_TOUCH_MOUSEID.
    static void mouse(DesktopGame& game, Uint32 type, SDL_Point at, Uint32 which = 0) {
        SDL_Event event{};
        event.type = type;
        event.button.which = which;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = at.x;
        event.button.y = at.y;
        game.handleEvent(event);
    }
    static void finger(DesktopGame& game, Uint32 type, Vec2 canvas, SDL_FingerID id = 7) {
        SDL_Event event{};
        event.type = type;
        event.tfinger.fingerId = id;
        const SDL_Point at = windowPoint(game, canvas);
        // SDL gives a finger's place as a fraction of the window. The half aims at the middle of
        // the pixel, so that mapping back cannot round into its neighbour: pixel 270 of 540
        // becomes 270.5 / 540, about 0.501.
        event.tfinger.x = (static_cast<float>(at.x) + 0.5F) / static_cast<float>(game.letterbox().drawableWidth());
        event.tfinger.y = (static_cast<float>(at.y) + 0.5F) / static_cast<float>(game.letterbox().drawableHeight());
        game.handleEvent(event);
    }
    // Sends a whole keystroke by default. Leaving out one half gives a key that stays down, or the
    // release of one that was.
    static void key(DesktopGame& game, SDL_Keycode code, bool down = true, bool up = true) {
        SDL_Event event{};
        event.key.keysym.sym = code;
        if (down) {
            event.type = SDL_KEYDOWN;
            event.key.state = SDL_PRESSED;
            game.handleEvent(event);
        }
        if (up) {
            event.type = SDL_KEYUP;
            event.key.state = SDL_RELEASED;
            game.handleEvent(event);
        }
    }
    // Press and release at the same point, handled before this returns.
    static void click(DesktopGame& game, Vec2 canvas) {
        const SDL_Point at = windowPoint(game, canvas);
        mouse(game, SDL_MOUSEBUTTONDOWN, at);
        mouse(game, SDL_MOUSEBUTTONUP, at);
    }
    static void type(DesktopGame& game, const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // The event has a fixed buffer of 32 bytes, so longer text would be cut to 31 bytes and
        // the closing zero. The tests' texts are well under that.
        SDL_strlcpy(event.text.text, text, sizeof event.text.text);
        game.handleEvent(event);
    }
};

TEST_F(DesktopInput, ATouchPressesOnceAndItsMouseCopyIsIgnored) {
    auto game = open(kBoard);
    const Vec2 middle{540.0F, 960.0F};
    // What SDL sends for one tap of a finger: the touch and its mouse copy,
    // interleaved or one after the other.
    const SDL_Point over = windowPoint(*game, middle);
    finger(*game, SDL_FINGERDOWN, middle);
    mouse(*game, SDL_MOUSEBUTTONDOWN, over, SDL_TOUCH_MOUSEID);
    finger(*game, SDL_FINGERUP, middle);
    mouse(*game, SDL_MOUSEBUTTONUP, over, SDL_TOUCH_MOUSEID);
    // Two presses reached the window, one from the finger and one from its copy, and one counts.
    // The second tap sends the copy after the finger is already up, so ignoring copies only during
    // a touch would not do.
    EXPECT_EQ(get(*game, "Tally.front"), 1);
    finger(*game, SDL_FINGERDOWN, middle);
    finger(*game, SDL_FINGERUP, middle);
    mouse(*game, SDL_MOUSEBUTTONDOWN, over, SDL_TOUCH_MOUSEID);
    mouse(*game, SDL_MOUSEBUTTONUP, over, SDL_TOUCH_MOUSEID);
    EXPECT_EQ(get(*game, "Tally.front"), 2);

    // A real mouse click presses too, once.
    mouse(*game, SDL_MOUSEBUTTONDOWN, windowPoint(*game, middle));
    mouse(*game, SDL_MOUSEBUTTONUP, windowPoint(*game, middle));
    EXPECT_EQ(get(*game, "Tally.front"), 3);

    // Released off the button: no press. Pressed off it and released on it: none either.
    mouse(*game, SDL_MOUSEBUTTONDOWN, windowPoint(*game, middle));
    mouse(*game, SDL_MOUSEBUTTONUP, windowPoint(*game, {100.0F, 100.0F}));
    mouse(*game, SDL_MOUSEBUTTONDOWN, windowPoint(*game, {100.0F, 100.0F}));
    mouse(*game, SDL_MOUSEBUTTONUP, windowPoint(*game, middle));
    // A second finger while the first is down does not press.
    finger(*game, SDL_FINGERDOWN, middle, 1);
    finger(*game, SDL_FINGERDOWN, middle, 2);
    finger(*game, SDL_FINGERUP, middle, 2);
    finger(*game, SDL_FINGERUP, middle, 1);
    // Three from before, none from the two clicks that were half off the button, and one from the
    // first finger's release. The second finger adds nothing, neither on its way down nor up.
    EXPECT_EQ(get(*game, "Tally.front"), 4);
}

TEST_F(DesktopInput, AHeldButtonLooksPressedFromTheDrawListAlone) {
    auto game = open(kBoard);
    // Built from a fresh draw list at each call. No step runs between the mouse event and the
    // reading, so the pressed look does not wait for the game's time to move.
    const auto pressedOwners = [&] {
        std::vector<std::string> owners;
        for (const DrawCommand& command : game->drawList().commands) {
            if (command.pressed) {
                owners.push_back(command.owner->path());
            }
        }
        return owners;
    };
    // The pixels of a newly captured frame, for comparing whole pictures.
    const auto frame = [&] {
        RgbaImage image;
        std::string error;
        EXPECT_TRUE(game->capture(image, error)) << error;
        return image.pixels;
    };
    const auto idle = frame();
    const SDL_Point front = windowPoint(*game, {540.0F, 960.0F});
    mouse(*game, SDL_MOUSEBUTTONDOWN, front);
    EXPECT_EQ(pressedOwners(), std::vector<std::string>{"Canvas/Front"});
    EXPECT_NE(frame(), idle) << "held down, it is drawn darker and smaller";
    // Let go away from the button: the look must be undone to the pixel, and the press must not
    // count.
    mouse(*game, SDL_MOUSEBUTTONUP, windowPoint(*game, {100.0F, 100.0F}));
    EXPECT_TRUE(pressedOwners().empty());
    EXPECT_EQ(frame(), idle);
    EXPECT_EQ(get(*game, "Tally.front"), 0);
}

TEST_F(DesktopInput, AShownPopupTakesEveryPressAtAnyWindowSize) {
    // The first size has the canvas's own shape, the second is wider and the third taller. A cover
    // that stopped at the wrong edge, or a point mapped without the margins, would show in the
    // last two.
    for (const auto& [w, h] : {std::pair{540, 960}, std::pair{1280, 720}, std::pair{300, 1000}}) {
        auto game = open(kBoard, w, h);
        ok(*game, "set Image[3].active true");  // the popup's backdrop
        // Images are numbered from 0 in scene order: Canvas, Front, Name, Popup. If the board
        // changes and the number moves, the test stops here instead of testing another image.
        ASSERT_EQ(get(*game, "Image[3].path"), "Canvas/Popup");
        const SDL_Point front = windowPoint(*game, {540.0F, 960.0F});
        mouse(*game, SDL_MOUSEBUTTONDOWN, front);
        mouse(*game, SDL_MOUSEBUTTONUP, front);
        finger(*game, SDL_FINGERDOWN, {540.0F, 960.0F});
        finger(*game, SDL_FINGERUP, {540.0F, 960.0F});
        // One mouse click and one tap on the place where Front lies, and neither gets through the
        // backdrop.
        EXPECT_EQ(get(*game, "Tally.front"), 0) << w << "x" << h;
        // The popup's own button still takes its press.
        const SDL_Point close = windowPoint(*game, {540.0F, 1560.0F});
        mouse(*game, SDL_MOUSEBUTTONDOWN, close);
        mouse(*game, SDL_MOUSEBUTTONUP, close);
        // Close sits at -600 in the scene, where y grows upwards from the middle. On the canvas y
        // grows downwards from the top, so its centre is 960 + 600 = 1560.
        EXPECT_EQ(get(*game, "Tally.back"), 1) << w << "x" << h;
    }
}

TEST_F(DesktopInput, TheInputFieldTakesTypedTextWithinItsLimitOnlyWhileFocused) {
    auto game = open(kBoard);
    // Nothing has the focus yet, so the text goes nowhere.
    type(*game, "lost");
    EXPECT_EQ(get(*game, "InputField.text"), "");

    // The field lies 600 above the middle, which is canvas y 960 - 600 = 360.
    const SDL_Point field = windowPoint(*game, {540.0F, 360.0F});
    mouse(*game, SDL_MOUSEBUTTONDOWN, field);
    mouse(*game, SDL_MOUSEBUTTONUP, field);
    // The focus switches SDL's text input on, and losing it switches it off again. SDL sends typed
    // text only while it is on.
    EXPECT_TRUE(SDL_IsTextInputActive());
    type(*game, "An");
    type(*game, "\xc3\xa9");  // one letter, two bytes
    // The limit and the backspace both count letters, not bytes. This text is three letters in
    // four bytes.
    EXPECT_EQ(get(*game, "InputField.text"), "An\xc3\xa9");
    bool caret = false;
    for (const DrawCommand& command : game->drawList().commands) {
        // The draw list marks the field as focused, so the caret can be checked without looking at
        // pixels.
        caret = caret || (command.kind == DrawKind::InputField && command.focused);
    }
    EXPECT_TRUE(caret) << "the focused field draws its caret";

    key(*game, SDLK_BACKSPACE);  // takes the whole letter
    EXPECT_EQ(get(*game, "InputField.text"), "An");
    type(*game, "nabelle");  // five letters at most
    // Two letters are in and five are allowed, so the first three of "nabelle" are taken and the
    // rest dropped. The text is cut, not refused whole.
    EXPECT_EQ(get(*game, "InputField.text"), "Annab");
    key(*game, SDLK_1);  // typing, not playing
    EXPECT_EQ(get(*game, "Tally.front"), 0);

    // Return ends the editing, and text typed after it is dropped although the field is still
    // there.
    key(*game, SDLK_RETURN);
    EXPECT_FALSE(SDL_IsTextInputActive());
    type(*game, "x");
    EXPECT_EQ(get(*game, "InputField.text"), "Annab");
}

TEST_F(DesktopInput, PlayKeysAnswerInTheShownLayoutOfEachMode) {
    // For the number modes the key is the digit of the answer: SDLK_0 + 2 is SDLK_2. The true or
    // false mode has two rows because it has two pairs of keys, T and F or the arrows; between
    // them the rows cover both keys for whichever answer comes up.
    const struct {
        const char* mode;
        // The right answer's key, from the state of the shown question.
        SDL_Keycode (*rightKey)(const Json& ansValue, const Json& trueFalse);
    } table[] = {
        {"AnswerTypeGame", [](const Json& ans, const Json&) -> SDL_Keycode { return SDLK_0 + ans.get<int>(); }},
        {"FillBlacnksTypeGame", [](const Json& ans, const Json&) -> SDL_Keycode { return SDLK_0 + ans.get<int>(); }},
        {"TrueFalseTypeGame",
         [](const Json&, const Json& actual) -> SDL_Keycode { return actual == "TRUE" ? SDLK_t : SDLK_RIGHT; }},
        {"TrueFalseTypeGame",
         [](const Json&, const Json& actual) -> SDL_Keycode { return actual == "TRUE" ? SDLK_LEFT : SDLK_f; }},
    };
    for (const auto& row : table) {
        auto game = open("");
        // Goes straight to the game panel, without the home screen's button, so that the row can
        // choose the mode itself.
        ok(*game, "set GamePlayScript.active true");
        ok(*game, std::string("call GamePlayScript.onPlayClick ") + row.mode);
        ok(*game, "step 2");
        // A key that stands for no answer must not be taken as a wrong one: the round goes on and
        // the right key below still scores.
        key(*game, SDLK_4);  // no answer key
        EXPECT_EQ(get(*game, "GamePlayScript.currentScore"), 0) << row.mode;
        // The question is made by the game and differs from run to run, so the right key is read
        // from its state rather than written down here.
        const SDL_Keycode right =
            row.rightKey(get(*game, "GamePlayScript.ansValue"), get(*game, "GamePlayScript.ActualTrueFalseAns"));
        key(*game, right);
        ok(*game, "step 2");
        EXPECT_EQ(get(*game, "GamePlayScript.currentScore"), 1) << row.mode;
    }
}

TEST_F(DesktopInput, KeysDoNothingUnderACoverAndThePhonesBackKeyIsHeld) {
    auto game = open("");
    ok(*game, "set GamePlayScript.active true");
    ok(*game, "call GamePlayScript.onPlayClick AnswerTypeGame");
    ok(*game, "step 2");
    // A blocking sheet over everything, as a popup's backdrop is.
    GameObject& sheet = game->runtime().createObject("Sheet");
    // The sheet has the canvas's full size and no button of its own, so no key finds anything to
    // press on top, and what lies beneath must stay out of reach.
    sheet.addComponent<RectTransform>().setSize({1080.0F, 1920.0F});
    sheet.addComponent<Image>().blocksPresses = true;
    ok(*game, "step");
    // The answer keys, both pause keys and Escape. One of them would score or pause if it got
    // through.
    for (const SDL_Keycode code : {SDLK_1, SDLK_2, SDLK_3, SDLK_p, SDLK_SPACE, SDLK_ESCAPE}) {
        key(*game, code);
    }
    ok(*game, "step 2");
    EXPECT_EQ(get(*game, "GamePlayScript.currentScore"), 0);
    EXPECT_EQ(get(*game, "PauseScreen.activeInHierarchy"), false);
    // With the sheet gone the same P key pauses, which shows that the sheet was what stopped it.
    game->runtime().destroy(sheet);
    ok(*game, "step");

    key(*game, SDLK_p);
    ok(*game, "step 2");
    EXPECT_EQ(get(*game, "PauseScreen.activeInHierarchy"), true);

    // The phone's back key reaches the runtime as a held "escape" from its press to its release.
    // The desktop's own Escape does not, as the tests below check.
    key(*game, SDLK_AC_BACK, true, false);
    EXPECT_TRUE(game->runtime().isKeyHeld("escape"));
    key(*game, SDLK_AC_BACK, false, true);
    EXPECT_FALSE(game->runtime().isKeyHeld("escape"));
}

TEST_F(DesktopInput, ThePhonesBackKeyDownAndUpInOneEventPumpQuits) {
    auto game = open("");
    ok(*game, "step");
    // Both events are handled before a frame runs. The press must be remembered until the next
    // step, or the release would wipe it out before a script could see it.
    key(*game, SDLK_AC_BACK);
    EXPECT_EQ(ok(*game, "step")["quit"], true);
}

// Escape, as the desktop's keyboard sends it, never quits: each row opens a
// screen from home, and Escape closes it again.
TEST_F(DesktopInput, EscapeClosesTheOpenPopupOrPanel) {
    // Each row gives the control lines that open a screen from home, and the object whose
    // activeInHierarchy tells whether it is open.
    const struct {
        const char* name;
        std::vector<const char*> open;
        const char* shown;
    } table[] = {
        {"settings", {"press HomeScreen.onSettingButtonClick"}, "SettingsScript"},
        {"stats", {"press HomeScreen.onPlayerstatsClick"}, "PlayerStatsPanel"},
        {"goals", {"press HomeScreen.onMissionClick"}, "MissionPanel"},
        {"help", {"press HomeScreen.onHeplAndRulesScreenClick"}, "InfoPanel[2]"},
        {"mode chooser", {"press GameSelectionScript.OpenScreen"}, "GameSelectionScript"},
        {"social", {"press HomeScreen.onSocialClick"}, "SocialScript"},
        {"second-chance offer", {"call FreeGift.OpenScreen"}, "FreeGift"},
        {"name editor",
         {"press HomeScreen.onSettingButtonClick", "wait 0.6", "press SettingsScript.onEditNAmeClick"},
         "SettingsScript.inputNameField"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // A new game for each row, so a screen that failed to close cannot spoil the rows after
        // it.
        auto game = open("");
        ok(*game, "step");
        for (const char* line : row.open) {
            ok(*game, line);
        }
        ok(*game, "wait 0.6");
        // Checked first, since a screen that did not open would pass the check for being closed.
        ASSERT_EQ(get(*game, std::string(row.shown) + ".activeInHierarchy"), true);
        const Json reply = ok(*game, "keystroke Escape");
        // The reply names the button that Escape pressed. A string means that one was found; with
        // none there would be no path here.
        EXPECT_TRUE(reply["button"].is_string()) << reply.dump();
        EXPECT_NE(ok(*game, "wait 0.6").value("quit", false), true);
        EXPECT_EQ(get(*game, std::string(row.shown) + ".activeInHierarchy"), false);
        // One Escape closes one screen. If it also reached the home screen below, the question
        // about leaving would now be open.
        EXPECT_EQ(get(*game, "ExitScript.activeInHierarchy"), false) << "only the topmost screen goes back";
    }
    // The name editor goes back to the settings it lies on.
    auto game = open("");
    ok(*game, "step");
    ok(*game, "press HomeScreen.onSettingButtonClick");
    ok(*game, "wait 0.6");
    ok(*game, "press SettingsScript.onEditNAmeClick");
    ok(*game, "keystroke Escape");
    ok(*game, "wait 0.6");
    EXPECT_EQ(get(*game, "SettingsScript.inputNameField.activeInHierarchy"), false);
    // The editor lies on the settings, so two screens were open and the lower one must remain.
    EXPECT_EQ(get(*game, "SettingsScript.activeInHierarchy"), true);
}

TEST_F(DesktopInput, EscapeAtHomeAsksAndInAGamePausesAndResumes) {
    auto game = open("");
    ok(*game, "step");
    // Escape presses a button on the screen, the same as a click would. At home it is Exit, which
    // asks first, and in that question it is No, so Escape over and over cannot leave the game.
    EXPECT_EQ(ok(*game, "keystroke Escape")["button"], "Canvas/HomeScreen/Exit");
    ok(*game, "wait 0.6");
    EXPECT_EQ(get(*game, "ExitScript.activeInHierarchy"), true);
    EXPECT_EQ(ok(*game, "keystroke Escape")["button"], "Canvas/Exit/Body/Dialog/No");
    ok(*game, "wait 0.6");
    EXPECT_EQ(get(*game, "ExitScript.activeInHierarchy"), false);

    ok(*game, "press HomeScreen.OnGamePlayClick");
    ok(*game, "wait 0.4");
    ASSERT_EQ(get(*game, "GamePlayScript.activeInHierarchy"), true);
    // Sent as a window event this time, where the lines above used the keystroke command. Both
    // ways have to lead to the same buttons.
    key(*game, SDLK_ESCAPE);
    ok(*game, "wait 0.6");
    EXPECT_EQ(get(*game, "PauseScreen.activeInHierarchy"), true);
    key(*game, SDLK_ESCAPE);
    ok(*game, "wait 0.6");
    EXPECT_EQ(get(*game, "PauseScreen.activeInHierarchy"), false);
    EXPECT_EQ(get(*game, "GamePlayScript.activeInHierarchy"), true);
    EXPECT_EQ(get(*game, "ExitScript.activeInHierarchy"), false);
    // Held down, as a key left down repeats: still no quit.
    key(*game, SDLK_ESCAPE, true, false);
    // The key is down and its release never comes. Frames go by without a quit, and the runtime
    // does not see the key as held, unlike the phone's back key.
    EXPECT_NE(ok(*game, "step 5").value("quit", false), true);
    EXPECT_FALSE(game->runtime().isKeyHeld("escape"));
}

// The popup comes back after every OK while offline: Escape there asks to
// leave, over it, and No goes back to it.
TEST_F(DesktopInput, EscapeOverTheNoInternetPopupAsksToLeaveOverIt) {
    auto game = open("");
    ok(*game, "step");
    // Fails the request that the main scene makes as it starts, which is what brings up the
    // no-internet popup.
    ok(*game, "http fail");
    ok(*game, "wait 0.6");
    ASSERT_EQ(get(*game, "InGamePopup.activeInHierarchy"), true);
    EXPECT_EQ(ok(*game, "keystroke Escape")["button"], "Canvas/NoInternet/Body/Dialog/Leave");
    ok(*game, "wait 0.6");
    EXPECT_EQ(get(*game, "ExitScript.activeInHierarchy"), true);
    // The question opens over the popup and leaves it in place, so No has something to go back to.
    EXPECT_EQ(get(*game, "InGamePopup.activeInHierarchy"), true);
    // Pressed where it is drawn, over the popup.
    EXPECT_EQ(ok(*game, "keystroke Escape")["button"], "Canvas/Exit/Body/Dialog/No");
    ok(*game, "wait 0.6");
    EXPECT_EQ(get(*game, "ExitScript.activeInHierarchy"), false);
    EXPECT_EQ(get(*game, "InGamePopup.activeInHierarchy"), true);
    // Return is its OK: it hides, probes twice, and comes back when they fail.
    EXPECT_EQ(ok(*game, "keystroke Return")["button"], "Canvas/NoInternet/Body/Dialog/Okay");
    ok(*game, "wait 0.6");
    EXPECT_EQ(get(*game, "InGamePopup.activeInHierarchy"), false);
    // Two failures for the two probes that OK sends. The popup returns after both have been
    // answered.
    ok(*game, "http fail");
    ok(*game, "http fail");
    ok(*game, "wait 0.6");
    EXPECT_EQ(get(*game, "InGamePopup.activeInHierarchy"), true);
    ok(*game, "keystroke Escape");
    ok(*game, "wait 0.6");
    // Yes is the way out, and this line alone ends the game in this test.
    ok(*game, "press ExitScript.onYesClick");
    EXPECT_EQ(ok(*game, "step 2").value("quit", false), true) << "Yes leaves the game";
}

TEST_F(DesktopInput, PAndSpaceTogglePauseAndResume) {
    for (const SDL_Keycode toggle : {SDLK_p, SDLK_SPACE}) {
        auto game = open("");
        ok(*game, "step");
        ok(*game, "press HomeScreen.OnGamePlayClick");
        ok(*game, "wait 0.4");
        // Answers the first question correctly, reading the answer from the game as it differs
        // from run to run.
        key(*game, SDLK_0 + get(*game, "GamePlayScript.ansValue").get<int>());
        ok(*game, "wait 0.6");
        ASSERT_EQ(get(*game, "GamePlayScript.currentScore"), 1);
        // Twice, so that a resume which left the game unable to pause again would show.
        for (int round = 0; round < 2; ++round) {
            key(*game, toggle);
            ok(*game, "wait 0.6");
            EXPECT_EQ(get(*game, "PauseScreen.activeInHierarchy"), true) << round;
            // Read while paused. After the resume and 0.6 s more the bar must be lower, so the
            // clock runs again and not just the panel has gone.
            const float paused = get(*game, "GamePlayScript.fillAmount.fillAmount").get<float>();
            key(*game, toggle);
            ok(*game, "wait 0.6");
            EXPECT_EQ(get(*game, "PauseScreen.activeInHierarchy"), false) << round;
            EXPECT_LT(get(*game, "GamePlayScript.fillAmount.fillAmount").get<float>(), paused) << "the bar drains on";
        }
    }
}

TEST_F(DesktopInput, TheNameEditorTakesTheKeyboardSavesOnReturnAndCancelsOnEscape) {
    auto game = open("");
    ok(*game, "step");
    ok(*game, "press HomeScreen.onSettingButtonClick");
    ok(*game, "wait 0.6");
    ok(*game, "press SettingsScript.onEditNAmeClick");
    EXPECT_TRUE(SDL_IsTextInputActive()) << "focused as it opens";
    // Two letters go and three come: "Player" becomes "Play" and then "PlayAda". The edit starts
    // from the name already there, with the typing at its end.
    key(*game, SDLK_BACKSPACE);
    key(*game, SDLK_BACKSPACE);
    type(*game, "Ada");
    EXPECT_EQ(get(*game, "SettingsScript.inputField.text"), "PlayAda");
    // The length in sight while typing, and the limit when it is reached.
    const auto counter = [&]() -> std::string {
        for (const DrawCommand& command : game->drawList().commands) {
            const std::string_view text = command.text;
            // The counter is told from other texts by its form: it starts with a digit and holds a
            // slash. The cast is needed because isdigit is undefined for a negative char, which a
            // letter outside ASCII can be.
            if (command.kind == DrawKind::Text && !text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) &&
                text.find('/') != std::string_view::npos) {
                return std::string(command.text);
            }
        }
        return "";
    };
    EXPECT_EQ(counter(), "7/16");
    type(*game, "Lovelace-Byron");
    // Seven letters are in and sixteen allowed, so nine of the new ones fit: "Lovelace-".
    EXPECT_EQ(get(*game, "SettingsScript.inputField.text"), "PlayAdaLovelace-");
    EXPECT_EQ(counter(), "16/16");
    key(*game, SDLK_RETURN);
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_EQ(counter(), "") << "shown only while typing";
    EXPECT_EQ(get(*game, "SettingsScript.inputNameField.activeInHierarchy"), false);
    // Return saves the name in two places that must agree, the preference and the label in the
    // settings.
    EXPECT_EQ(ok(*game, "pref PlayerName")["value"], "PlayAdaLovelace-");
    EXPECT_EQ(get(*game, "SettingsScript.playerName.text"), "PlayAdaLovelace-");

    ok(*game, "press SettingsScript.onEditNAmeClick");
    EXPECT_TRUE(SDL_IsTextInputActive());
    type(*game, "!!");
    key(*game, SDLK_ESCAPE);
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_EQ(get(*game, "SettingsScript.inputNameField.activeInHierarchy"), false);
    EXPECT_EQ(get(*game, "SettingsScript.activeInHierarchy"), true) << "Escape left the editor only";
    // Leaving by Escape keeps the saved name as Return left it.
    EXPECT_EQ(ok(*game, "pref PlayerName")["value"], "PlayAdaLovelace-");
}

TEST_F(DesktopInput, EveryCoverInTheMainSceneHoldsAButtonForEscape) {
    // Every panel that covers what lies under it (a popup's backdrop, the
    // gameplay panel's background) holds a way back: Escape never meets a
    // screen it cannot leave.
    auto game = open("");
    ok(*game, "step");
    game->runtime().forEachObject([&](GameObject& object) {
        const auto* image = object.getComponent<Image>();
        // Looks at images that stop presses and have a parent. An image at the top of the scene
        // has no surrounding panel to search.
        if (image == nullptr || !image->blocksPresses || object.parent() == nullptr) {
            return;
        }
        bool found = false;
        // A std::function, because a lambda cannot call itself by its own name otherwise. It is
        // captured by reference and used only while it lives.
        const std::function<void(const GameObject&)> visit = [&](const GameObject& node) {
            if (const auto* button = node.getComponent<Button>(); button != nullptr && button->answersKey("escape")) {
                found = true;
            }
            for (const auto& child : node.children()) {
                visit(*child);
            }
        };
        // The search starts at the backdrop's parent, since the button may lie beside the backdrop
        // and not inside it.
        visit(*object.parent());
        EXPECT_TRUE(found) << object.parent()->path() << " has no button for Escape";
    });
}

TEST_F(DesktopInput, AnUnchangedFrameIsNotDrawnAgain) {
    auto game = open(kBoard);
    // Draws whatever has changed or not, so the count and the comparison below start from a frame
    // that is up to date.
    game->redraw(true);
    const std::uint64_t drawn = game->framesDrawn();
    for (int i = 0; i < 5; ++i) {
        ok(*game, "step");
        // The game steps but nothing that is drawn changes, so redraw() leaves the frame alone and
        // says so.
        EXPECT_FALSE(game->redraw(false));
    }
    EXPECT_EQ(game->framesDrawn(), drawn);
    // One changed colour is enough for a new frame.
    ok(*game, "set Image[0].color [0.2, 0.1, 0.1, 1]");
    EXPECT_TRUE(game->redraw(false));
    // Holding the button down changes its look: drawn; letting go: drawn again.
    const SDL_Point front = windowPoint(*game, {540.0F, 960.0F});
    mouse(*game, SDL_MOUSEBUTTONDOWN, front);
    EXPECT_TRUE(game->redraw(false));
    mouse(*game, SDL_MOUSEBUTTONUP, front);
    EXPECT_TRUE(game->redraw(false));
    // The released look has been drawn just above, so there is nothing new to draw.
    EXPECT_FALSE(game->redraw(false));
}

TEST_F(DesktopInput, InPlayAStillScreenIsNotDrawnAgainWhileAFocusedCaretBlinks) {
    // These games run with control off, as in play. SDL's dummy audio driver lets them do so on a
    // machine without a sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    constexpr double kFrame = 1.0 / 60.0;
    // Redraws over `seconds` of play frames.
    auto play = [](DesktopGame& game, double seconds) {
        int drawn = 0;
        // Runs frames of a sixtieth of a second without sleeping, so the seconds are the game's
        // and not the clock's.
        for (double t = 0.0; t < seconds; t += kFrame) {
            EXPECT_TRUE(game.advance(kFrame));
            drawn += game.redraw(false) ? 1 : 0;
        }
        return drawn;
    };
    // Both scenes with nothing focused: a caret that blinked unseen would show up here as needless
    // frames.
    for (const std::string& scene : {std::string(), std::string(kBoard)}) {
        auto game = open(scene, 540, 960, false);
        // The main scene's probe of the (empty) test address fails at once:
        // its no-internet popup grows, then the screen is still.
        play(*game, 1.0);
        // Brings the frame up to date, so that a redraw counted below can come only from something
        // that changes afterwards.
        game->redraw(true);
        EXPECT_EQ(play(*game, 2.2), 0) << (scene.empty() ? "the home screen" : "the board");
    }
    // The caret shows for half a second, then hides for half a second.
    auto game = open(kBoard, 540, 960, false);
    const SDL_Point field = windowPoint(*game, {540.0F, 360.0F});
    mouse(*game, SDL_MOUSEBUTTONDOWN, field);
    mouse(*game, SDL_MOUSEBUTTONUP, field);
    EXPECT_GE(play(*game, 2.0 * kFrame), 1) << "the field shows its focus";
    // About 0.03 s have passed since the click, and 0.4 s more ends at 0.43 s, before the caret
    // first hides at half a second.
    EXPECT_EQ(play(*game, 0.4), 0);
    // This runs from about 0.43 s to 1.43 s. The caret hides at 0.5 s and shows again at 1.0 s,
    // and each change costs one frame.
    EXPECT_EQ(play(*game, 1.0), 2);
}

// What the window's surface holds, in RGBA, opaque.
RgbaImage windowPixels(SDL_Window* window) {
    RgbaImage image;
    // The conversion makes a copy in R, G, B, A byte order, whatever the window's own format is.
    // The copy is freed below; the window's surface belongs to SDL and is not.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(SDL_GetWindowSurface(window), SDL_PIXELFORMAT_RGBA32, 0);
    // An empty image comes back when the surface cannot be read, and the caller's comparison of
    // sizes then fails.
    if (rgba == nullptr) {
        return image;
    }
    image.width = rgba->w;
    image.height = rgba->h;
    image.pixels.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4U);
    // Copied row by row, because a surface's rows may be padded: `pitch` is the distance between
    // rows in bytes and can be more than width * 4.
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->w) * 4U,
                    static_cast<const Uint8*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4U);
    }
    SDL_FreeSurface(rgba);
    // Alpha in a window's surface carries no meaning here, so it is made opaque to compare equal
    // with the captured frame.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
        image.pixels[i] = 255;
    }
    return image;
}

TEST_F(DesktopInput, TheFrameIsDrawnOnTheWindowsSurfaceByARendererOfItsOwnAtEverySize) {
    auto game = open(kBoard);
    // SDL's own renderer for the window would draw on the same surface as ours.
    EXPECT_EQ(SDL_GetRenderer(game->window()), nullptr);
    // The steps build on one another: the second F11 undoes the first, so their order matters. The
    // changes run in the loop below, not as the table is made.
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"as opened", [] {}},
        {"resized", [&] { SDL_SetWindowSize(game->window(), 700, 500); }},
        {"full screen", [&] { key(*game, SDLK_F11); }},
        {"back", [&] { key(*game, SDLK_F11); }},
        {"resized again", [&] { SDL_SetWindowSize(game->window(), 333, 1001); }},
    };
    int presses = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // SDL queues the news of a new size as events. Until they are handled the game would still
        // draw and map clicks for the old one.
        game->pumpEvents();
        RgbaImage frame;
        std::string error;
        ASSERT_TRUE(game->capture(frame, error)) << error;
        int w = 0;
        int h = 0;
        SDL_GetWindowSizeInPixels(game->window(), &w, &h);
        EXPECT_EQ(frame.width, w);
        EXPECT_EQ(frame.height, h);
        const RgbaImage shown = windowPixels(game->window());
        EXPECT_EQ(shown.width, w);
        // Compared inside EXPECT_TRUE, so that a failure does not print every byte of both
        // pictures.
        EXPECT_TRUE(shown.pixels == frame.pixels) << "the window shows the frame";
        click(*game, {540.0F, 960.0F});
        // The counter runs on across the steps, one press for each. The click's point is worked
        // out from the new letterbox, so a stale one would miss the button.
        EXPECT_EQ(get(*game, "Tally.front"), ++presses);
    }
}

TEST_F(DesktopInput, TheFrameFillsThePartOfTheWindowThatShows) {
    // A window manager that keeps the window as it opened, as X11 does with
    // none: SDL takes the full screen window for the screen's size.
    auto game = open(kBoard, 540, 960, true, [](DesktopGame::Options& options) {
        // Stands in for the question of how much of the window shows: it answers 540 x 960
        // whatever size SDL believes the window to be.
        options.shownSize = [](SDL_Window*) { return std::optional<SDL_Point>(SDL_Point{540, 960}); };
    });
    key(*game, SDLK_F11);
    game->pumpEvents();
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(game->window(), &w, &h);
    // The premise of the test: if the window were no larger than what shows, the checks below
    // would pass without proving anything.
    ASSERT_TRUE(w > 540 || h > 960) << "SDL takes the window for larger: " << w << "x" << h;
    // The screen may be larger in one direction and smaller in the other. With a window of 1024 x
    // 768 the part that shows would be 540 x 768.
    const int shownW = std::min(w, 540);
    const int shownH = std::min(h, 960);
    RgbaImage frame;
    std::string error;
    ASSERT_TRUE(game->capture(frame, error)) << error;
    EXPECT_EQ(frame.width, shownW);
    EXPECT_EQ(frame.height, shownH);
    // The canvas lies whole inside what shows, its button in the middle.
    const PixelRect area = game->letterbox().canvasArea();
    // Half a pixel is allowed, as the canvas's edge need not fall on a whole pixel.
    EXPECT_LE(area.x + area.w, static_cast<float>(shownW) + 0.5F);
    EXPECT_LE(area.y + area.h, static_cast<float>(shownH) + 0.5F);
    const SDL_Point middle = windowPoint(*game, {540.0F, 960.0F});
    // The centre of the canvas is the centre of what shows, give or take a pixel of rounding. A
    // canvas laid out for SDL's larger window would have it further right or down.
    EXPECT_NEAR(middle.x, shownW / 2, 1);
    EXPECT_NEAR(middle.y, shownH / 2, 1);
    const std::uint8_t* pixel = frame.at(middle.x, middle.y);
    EXPECT_EQ(pixel[0], 255);
    // The button's colour is (1, 0.78, 0.24), and 0.78 * 255 = 198.9, drawn as 199. The background
    // there would give quite other values.
    EXPECT_EQ(pixel[1], 199);
    click(*game, {540.0F, 960.0F});
    EXPECT_EQ(get(*game, "Tally.front"), 1);
}

// The state letter of a process ('Z': ended, not collected), or 0 when there
// is no such process.
char processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    // For a process that does not exist the file cannot be opened, and the text stays empty.
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The line reads like "12 (name) Z ...", and the name may itself hold spaces and brackets. The
    // last closing bracket is therefore the one to look for; the state is two characters after it.
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

// The notice's opacity in the frame, or nothing when it is not there.
std::optional<float> notice(const DesktopGame& game) {
    // Found by its text among the drawn commands. The alpha tells how far it has faded.
    for (const DrawCommand& command : game.drawList().commands) {
        if (command.kind == DrawKind::Text && command.text == DesktopGame::kOpenFailedNotice) {
            return command.color.a;
        }
    }
    return std::nullopt;
}

TEST_F(DesktopInput, InPlayAnEndedOpenerIsCollectedAtTheNextFrameAndAFailedOpenShowsANoticeForAWhile) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    constexpr double kFrame = 1.0 / 60.0;
    // An opener can fail in three ways that must look the same to the player: it ends with an
    // error, it is killed by a signal, or it cannot be started.
    const struct {
        const char* what;
        // The stand-in opener's last line; empty: there is no opener.
        const char* ends;
        bool fails;
    } table[] = {
        {"opened", "exit 0", false},
        {"the opener failed", "exit 3", true},
        {"the opener was killed", "kill -9 $$", true},
        {"no opener", "", true},
    };
    // Whatever happens, the test's own PATH comes back.
    struct SavedPath {
        // Kept as a copy, since setenv can invalidate what getenv returned. The destructor puts it
        // back even when an ASSERT leaves the test early.
        std::string value = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
        ~SavedPath() { setenv("PATH", value.c_str(), 1); }
    } path;
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        // The system's opener is looked up on the PATH: here only a stand-in.
        test::TempDir dir;
        if (*row.ends != '\0') {
            // The script writes its own process number to a file, which is how the test finds it,
            // and then ends as the row says. It works with nothing else on the PATH: the shell is
            // named in full, and echo and kill are built into it.
            const auto program = dir.write(
                "xdg-open", "#!/bin/sh\necho $$ > '" + (dir.path() / "pid").string() + "'\n" + row.ends + "\n");
            // Without the right to execute it, the script could not be started and the row would
            // test a missing opener instead.
            std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        }
        // Replaces the PATH rather than adding to it, so that the system's real opener cannot be
        // found and open a page.
        setenv("PATH", dir.path().c_str(), 1);
        auto game = open(kLinkBoard, 540, 960, false);
        ASSERT_TRUE(game->advance(kFrame));
        click(*game, {540.0F, 960.0F});
        // The opener is looked up while the click is handled, so the PATH can be put back right
        // after.
        setenv("PATH", path.value.c_str(), 1);
        if (*row.ends != '\0') {
            // The opener runs and ends on its own time; the game waits for none of it.
            pid_t pid = 0;
            // Waits about five seconds at most, a millisecond at a time, first for the number to
            // be written and then for the process to end. It stays in state Z for as long as the
            // game has not collected it, so the state cannot be missed.
            for (int i = 0; i < 5000 && (pid == 0 || processState(pid) != 'Z'); ++i) {
                std::ifstream in(dir.path() / "pid");
                in >> pid;
                ::usleep(1000);
            }
            ASSERT_EQ(processState(pid), 'Z') << "the opener never ended";
            ASSERT_TRUE(game->advance(kFrame));
            // One frame after its end the process must be gone from the system's table altogether.
            EXPECT_EQ(processState(pid), '\0') << "left a zombie";
        } else {
            // With no opener there is no process to wait for; the frame gives the notice its
            // chance to appear.
            ASSERT_TRUE(game->advance(kFrame));
        }
        ASSERT_EQ(notice(*game).has_value(), row.fails);
        if (!row.fails) {
            continue;
        }
        EXPECT_EQ(*notice(*game), 1.0F);
        // The notice is gone between 2.2 s and 2.6 s. At the first of these it must be there but
        // no longer at full strength, which places the fade at its end.
        for (double t = 0.0; t < 2.2; t += kFrame) {
            ASSERT_TRUE(game->advance(kFrame));
        }
        ASSERT_TRUE(notice(*game).has_value()) << "still there after two seconds";
        EXPECT_LT(*notice(*game), 1.0F) << "fading";
        for (double t = 0.0; t < 0.4; t += kFrame) {
            ASSERT_TRUE(game->advance(kFrame));
        }
        EXPECT_FALSE(notice(*game).has_value()) << "gone";
    }
}

// Play sleeps for idleSeconds() and then runs one frame over the time slept:
// nothing shown may change before it is up, and the change it waits for
// comes when it says, whether the time passes in many frames or in one.
TEST_F(DesktopInput, InPlayIdleSecondsIsTheTimeToTheNextChangeShown) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    constexpr double kFrame = 1.0 / 60.0;
    // What idleSeconds() gives when no change is due, and also what untilDrawn returns when no
    // frame was drawn.
    constexpr double kNever = std::numeric_limits<double>::infinity();
    struct SavedPath {
        std::string value = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
        // Runs when the test ends, by an ASSERT too, so a later test does not inherit the empty
        // folder as its PATH.
        ~SavedPath() { setenv("PATH", value.c_str(), 1); }
    } path;
    // A folder left empty: with the PATH set to it, no opener can be found.
    test::TempDir noOpener;
    // Play frames until one draws, for at most `limit` seconds: how long it took.
    const auto untilDrawn = [](DesktopGame& game, double limit) {
        // Starts at one frame, since `t` is the time passed after the advance. The small margin
        // keeps the sum's rounding from losing the last frame.
        for (double t = kFrame; t <= limit + 1e-9; t += kFrame) {
            EXPECT_TRUE(game.advance(kFrame));
            if (game.redraw(false)) {
                return t;
            }
        }
        return kNever;
    };
    // Rows with `shown` set wait for a visible change, so the time must be met on both sides. For
    // the others it is enough that nothing is drawn too early.
    const struct {
        const char* what;
        std::string scene;
        std::function<void(DesktopGame&)> begin;
        // The change waited for is one shown: it comes on the deadline.
        bool shown;
    } table[] = {
        {"a still board", kBoard, [](DesktopGame&) {}, false},
        {"a focused field's caret", kBoard, [&](DesktopGame& game) { click(game, {540.0F, 360.0F}); }, true},
        {"a failed open's notice", kLinkBoard,
         [&](DesktopGame& game) {
             // The empty PATH lasts for the click alone, as the opener is looked up while it is
             // handled.
             setenv("PATH", noOpener.path().c_str(), 1);
             click(game, {540.0F, 960.0F});
             setenv("PATH", path.value.c_str(), 1);
         },
         true},
        // The probe's popup has grown: what is left waits on the clock.
        {"the home screen once still", "",
         [&](DesktopGame& game) {
             for (double t = 0.0; t < 3.2; t += kFrame) {
                 game.advance(kFrame);
             }
         },
         false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        // The same wait is passed in two ways, because a change timed by counting frames would
        // come right in the first and wrong in the second.
        for (const bool oneFrame : {false, true}) {
            SCOPED_TRACE(oneFrame ? "slept over in one frame" : "in many frames");
            auto game = open(row.scene, 540, 960, false);
            ASSERT_TRUE(game->advance(kFrame));
            row.begin(*game);
            ASSERT_TRUE(game->advance(kFrame));
            // Shows what the click or the frames before have changed, so the time asked for next
            // is that to a change still to come.
            game->redraw(true);
            const double idle = game->idleSeconds();
            if (!row.shown && idle == kNever) {
                // No deadline, so three seconds of frames must pass without one being drawn.
                EXPECT_EQ(untilDrawn(*game, 3.0), kNever);
                continue;
            }
            // Long enough that sleeping until a frame before the deadline is a real sleep, and
            // finite so that it can be taken from.
            ASSERT_GT(idle, 3.0 * kFrame);
            ASSERT_LT(idle, kNever);
            double skipped = 0.0;
            if (oneFrame) {
                // As play does: the sleep ends a frame before the deadline.
                skipped = idle - kFrame;
                // With 0.5 s to go, for example, this is a single frame of about 0.483 s. It must
                // draw nothing and leave a sixtieth of a second on the clock.
                ASSERT_TRUE(game->advance(skipped));
                EXPECT_FALSE(game->redraw(false));
                EXPECT_NEAR(game->idleSeconds(), kFrame, 1e-6);
            }
            // The time slept and the time played together, counted from the moment `idle` was
            // read. Two frames of room past the deadline let a late change be found and measured.
            const double drawn = skipped + untilDrawn(*game, idle - skipped + 2.0 * kFrame);
            if (row.shown) {
                // A change can be drawn only at the end of a frame, so it may differ from the
                // deadline by one.
                EXPECT_NEAR(drawn, idle, kFrame + 1e-6);
            } else {
                // Here the deadline may pass without a visible change. The time is then infinite,
                // which satisfies this too; a frame drawn well before the deadline does not.
                EXPECT_GE(drawn, idle - kFrame);
            }
        }
    }
}

}  // namespace
}  // namespace quibbix
