// The input rules every front end shares, driven as a front end drives them:
// pointer events, typed text and key names in canvas points.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/DrawListBuilder.h"
#include "engine/widgets/Widgets.h"
#include "host/PlayerInput.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

using test::Harness;

// Counts the presses of each button.
class Tally : public Component {
public:
    // Registered under their names below, which is how Board::count reads them back as
    // "Tally.front" and so on.
    std::int32_t front = 0;
    std::int32_t back = 0;
    std::int32_t saved = 0;
    void hitFront() { ++front; }
    void hitBack() { ++back; }
    void save() { ++saved; }
    // These names are what the board's JSON uses: "Tally.hitFront" in an onClick finds the
    // operation registered here. A renamed entry has to be renamed in the board and in the tests
    // as well.
    static TypeInfo describe() {
        return Describe<Tally>("Tally")
            .field("front", &Tally::front)
            .field("back", &Tally::back)
            .field("saved", &Tally::saved)
            .op("hitFront", &Tally::hitFront)
            .op("hitBack", &Tally::hitBack)
            .op("save", &Tally::save);
    }
};

// Front in the middle (space presses it), Twin a second button bound to the
// same operation and key, a field near the top with Save (Return) beside it,
// and a popup (hidden) whose backdrop covers them all but its own Close
// (Escape, and space too).
constexpr const char* kBoard = R"({"name": "Board", "objects": [
  {"name": "Counter", "components": [{"type": "Tally"}]},
  {"name": "Canvas", "components": [{"type": "RectTransform", "size": [1080, 1920]},
                                    {"type": "Image", "color": [0.09, 0.13, 0.23, 1]}],
   "children": [
     {"name": "Front", "components": [
       {"type": "RectTransform", "size": [400, 200]},
       {"type": "Image", "color": [1, 0.78, 0.24, 1]},
       {"type": "Button", "keys": ["space"], "onClick": [{"target": "Counter", "call": "Tally.hitFront"}]}],
      "children": [
        {"name": "Label", "components": [{"type": "RectTransform", "size": [300, 100]},
                                         {"type": "Text", "text": "GO"}]}]},
     {"name": "Twin", "position": [0, -400, 0], "components": [
       {"type": "RectTransform", "size": [400, 200]},
       {"type": "Image", "color": [1, 0.78, 0.24, 1]},
       {"type": "Button", "keys": ["space"], "onClick": [{"target": "Counter", "call": "Tally.hitFront"}]}]},
     {"name": "Name", "position": [0, 600, 0], "components": [
       {"type": "RectTransform", "size": [600, 120]},
       {"type": "Image", "color": [0.14, 0.2, 0.35, 1]},
       {"type": "InputField", "characterLimit": 5, "color": [1, 1, 1, 1], "fontSize": 56}]},
     {"name": "Save", "position": [420, 600, 0], "components": [
       {"type": "RectTransform", "size": [200, 120]},
       {"type": "Image", "color": [1, 1, 1, 1]},
       {"type": "Button", "keys": ["return"], "onClick": [{"target": "Counter", "call": "Tally.save"}]}]},
     {"name": "Popup", "active": false, "components": [
       {"type": "RectTransform", "size": [1080, 1920]},
       {"type": "Image", "color": [0, 0, 0, 0.6], "blocksPresses": true}],
      "children": [
        {"name": "Close", "position": [0, -700, 0], "components": [
          {"type": "RectTransform", "size": [300, 150]},
          {"type": "Image", "color": [1, 1, 1, 1]},
          {"type": "Button", "keys": ["escape", "space"],
           "onClick": [{"target": "Counter", "call": "Tally.hitBack"}]}]}]}]}
]})";

// Points count from the top left with y downwards, while scene positions count from the canvas
// centre with y upwards. On the 1080 by 1920 canvas a position (x, y) is the point (540 + x, 960 -
// y): Twin at (0, -400) becomes (540, 1360). These must follow any change to the positions in the
// board.
constexpr Vec2 kFront{540.0F, 960.0F};
constexpr Vec2 kTwin{540.0F, 1360.0F};
constexpr Vec2 kField{540.0F, 360.0F};
// Clear of the buttons and the field, so a release here counts as off the button.
constexpr Vec2 kAway{100.0F, 100.0F};
constexpr Vec2 kClose{540.0F, 1660.0F};

Harness::Options options() {
    Harness::Options options;
    // The board names the type Tally, so it has to be in the registry before the scene is loaded.
    options.extraTypes = [](TypeRegistry& types) { types.add(typeInfoOf<Tally>()); };
    return options;
}

// The game on the board and a front end's input beside it.
struct Board {
    // The members exist by now, so the scene starts with the input already attached to its
    // runtime. The observers hold this, so a Board must stay where it was built; the tests keep it
    // as a local.
    Board() {
        EXPECT_TRUE(game.startFromText(kBoard));
        input.setEditingObserver([this](bool editing) { editing_.push_back(editing); });
        input.setTextObserver([this](InputField& field) { edits.push_back(field.text()); });
        input.setTapObserver([this](Vec2 point) { taps.push_back(point); });
    }

    int count(const char* name) { return game.get(std::string("Tally.") + name).get<int>(); }
    // Keeps the first object whose full path matches. Hidden objects must be reachable as well,
    // because showPopup uses this to switch on a popup that starts inactive. The path has to
    // exist, since the result is a reference.
    GameObject& object(const std::string& path) {
        GameObject* found = nullptr;
        game.runtime().forEachObject([&](GameObject& o) {
            if (found == nullptr && o.path() == path) {
                found = &o;
            }
        });
        EXPECT_NE(found, nullptr) << path;
        return *found;
    }
    InputField& field() { return *object("Canvas/Name").getComponent<InputField>(); }
    Button& button(const std::string& path) { return *object(path).getComponent<Button>(); }
    void showPopup(bool shown) { object("Canvas/Popup").setActive(shown); }
    // Takes a fresh draw list and lets the input mark it. Some tests call it for its effect alone,
    // because marking is also when the keyboard focus is brought up to date. The reference is to
    // the member, so the next call overwrites what an earlier one returned.
    const DrawList& marked() {
        list = game.runtime().drawList();
        input.mark(list);
        return list;
    }

    // Declared before input, which is built from its runtime; members are destroyed in reverse, so
    // the runtime also outlives the input.
    Harness game{options()};
    PlayerInput input{game.runtime()};
    DrawList list;
    std::vector<bool> editing_;
    std::vector<std::string> edits;
    std::vector<Vec2> taps;
};

TEST(PlayerInput, APressIsADownAndAnUpOnOneButtonByOnePointer) {
    using Step = std::function<void(Board&)>;
    // Builds a step to be run later on a Board. Pointer and point are captured by value because
    // the step outlives this call. No point means a position in the bars beside the canvas.
    const auto down = [](Pointer p, std::optional<Vec2> at) {
        return Step([=](Board& b) { b.input.pointerDown(p, at); });
    };
    const auto up = [](Pointer p, std::optional<Vec2> at) { return Step([=](Board& b) { b.input.pointerUp(p, at); }); };
    const Pointer mouse = Pointer::mouse();
    // The mouse event that accompanies a touch. It has to be told apart from a real mouse, or one
    // tap would press twice.
    const Pointer copy = Pointer::mouseCopyOfTouch();
    const Pointer one = Pointer::touch(1);
    const Pointer two = Pointer::touch(2);
    // Applied between down and up in some rows, so the button must be judged again at the release,
    // not just when the press began.
    const Step cover = [](Board& b) { b.showPopup(true); };
    const Step disable = [](Board& b) { b.button("Canvas/Front").setInteractable(false); };
    // Front and Twin both call hitFront, so a wrong press of either shows in the count. While one
    // pointer is down the others are ignored: with two fingers on Front, the second's release
    // presses nothing and the first's gives the single press.
    const struct {
        const char* name;
        std::vector<Step> steps;
        int presses;
    } table[] = {
        {"a click", {down(mouse, kFront), up(mouse, kFront)}, 1},
        {"a touch and its mouse copy, interleaved",
         {down(one, kFront), down(copy, kFront), up(one, kFront), up(copy, kFront)},
         1},
        {"a touch, then its mouse copy", {down(one, kFront), up(one, kFront), down(copy, kFront), up(copy, kFront)}, 1},
        {"released off the button", {down(mouse, kFront), up(mouse, kAway)}, 0},
        {"released on another button", {down(mouse, kTwin), up(mouse, kFront)}, 0},
        {"pressed off it, released on it", {down(mouse, kAway), up(mouse, kFront)}, 0},
        {"pressed in a bar, released on it", {down(mouse, std::nullopt), up(mouse, kFront)}, 0},
        {"released in a bar", {down(mouse, kFront), up(mouse, std::nullopt)}, 0},
        {"a second finger while the first is down",
         {down(one, kFront), down(two, kFront), up(two, kFront), up(one, kFront)},
         1},
        {"a finger's up while the mouse is down, then the mouse's",
         {down(mouse, kFront), down(one, kFront), up(one, kFront), up(mouse, kFront)},
         1},
        {"a covered button", {cover, down(mouse, kFront), up(mouse, kFront)}, 0},
        {"covered while held", {down(mouse, kFront), cover, up(mouse, kFront)}, 0},
        {"disabled while held", {down(mouse, kFront), disable, up(mouse, kFront)}, 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // A new board for each row, so the counts start at zero and nothing stays covered or
        // disabled.
        Board board;
        for (const Step& step : row.steps) {
            step(board);
        }
        EXPECT_EQ(board.count("front"), row.presses);
        // The observer must report a press exactly when one is made: a release that comes to
        // nothing is not a tap.
        EXPECT_EQ(board.taps.size(), static_cast<std::size_t>(row.presses)) << "each tap is seen before it is made";
        // Includes the rows where the press was cancelled: the button must be let go even if it
        // was covered or disabled meanwhile.
        EXPECT_EQ(board.input.held(), nullptr) << "nothing is held once every pointer is up";
    }
}

TEST(PlayerInput, AWholeTapGoesBesideAPressInProgressAndSaysWhatTookIt) {
    Board board;
    board.input.pointerDown(Pointer::mouse(), kFront);
    // A complete press in one call, made while the mouse still holds Front. It must neither take
    // over nor end that press.
    const HitResult tapped = board.input.tapAt(kTwin);
    ASSERT_NE(tapped.pressed, nullptr);
    EXPECT_EQ(tapped.target->path(), "Canvas/Twin");
    EXPECT_EQ(board.input.held(), &board.button("Canvas/Front")) << "the press in progress is still held";
    board.input.pointerUp(Pointer::mouse(), kFront);
    // One from the tap on Twin, one from releasing Front.
    EXPECT_EQ(board.count("front"), 2);

    board.showPopup(true);
    const HitResult covered = board.input.tapAt(kFront);
    // The popup's backdrop blocks presses, so the result names the backdrop as target and Front is
    // not reached.
    EXPECT_TRUE(covered.covered());
    EXPECT_EQ(covered.target->path(), "Canvas/Popup");
    // Close is a child of the popup, so it lies above the backdrop and can still be tapped; this
    // is the one press counted in back.
    EXPECT_EQ(board.input.tapAt(kClose).target->path(), "Canvas/Popup/Close");
    EXPECT_EQ(board.count("front"), 2);
    EXPECT_EQ(board.count("back"), 1);
}

TEST(PlayerInput, TheHeldButtonIsMarkedPressedAndOnlyWhileItIsHeld) {
    Board board;
    // Draws and marks anew at each call, so it shows the state at that moment. Owners come in
    // drawing order, the button before its label.
    const auto pressedOwners = [&] {
        std::vector<std::string> owners;
        for (const DrawCommand& command : board.marked().commands) {
            if (command.pressed) {
                owners.push_back(command.owner->path());
            }
        }
        return owners;
    };
    EXPECT_TRUE(pressedOwners().empty());
    board.input.pointerDown(Pointer::mouse(), kFront);
    // The button's image and everything on it, nothing else.
    EXPECT_EQ(pressedOwners(), (std::vector<std::string>{"Canvas/Front", "Canvas/Front/Label"}));
    // The pointer is still down here, so the mark depends on the button being usable as well as
    // held.
    board.button("Canvas/Front").setInteractable(false);
    EXPECT_TRUE(pressedOwners().empty()) << "a disabled button looks disabled, not pressed";
    board.button("Canvas/Front").setInteractable(true);
    // Released away from the button, so the mark goes without a press being made.
    board.input.pointerUp(Pointer::mouse(), kAway);
    EXPECT_TRUE(pressedOwners().empty());
}

TEST(PlayerInput, ButtonsByKeyOrOperationAreTheFirstShownThatNothingCovers) {
    Board board;
    // Two shown buttons answer to space: the first in the tree takes it.
    ButtonPress press = board.input.pressKey("space");
    // Asserted because the next line follows the button pointer.
    ASSERT_TRUE(press.pressed());
    EXPECT_EQ(press.button->gameObject().path(), "Canvas/Front");
    ASSERT_EQ(board.taps.size(), 1U);
    EXPECT_EQ(board.taps[0], kFront) << "a key taps its button's centre";
    // Twin is bound to the same operation, so the rule of the first in the tree holds here as it
    // does for keys.
    EXPECT_EQ(board.input.pressOperation("Tally.hitFront").button->gameObject().path(), "Canvas/Front");

    // Under the popup only its own button answers; a key nothing answers to
    // and an operation nothing is bound to press nothing.
    board.showPopup(true);
    // Front and Twin also listen to space and come earlier in the tree, but both are covered. They
    // are passed over for the first button that can be reached.
    press = board.input.pressKey("space");
    ASSERT_TRUE(press.pressed());
    EXPECT_EQ(press.button->gameObject().path(), "Canvas/Popup/Close");
    press = board.input.pressOperation("Tally.hitFront");
    // When a button exists but is out of reach, the result names both it and what lies over it, so
    // a front end can say why nothing happened.
    EXPECT_EQ(press.fault, ButtonPress::Fault::Covered);
    EXPECT_EQ(press.button->gameObject().path(), "Canvas/Front") << "the first one meant";
    EXPECT_EQ(press.cover->path(), "Canvas/Popup");
    EXPECT_EQ(board.input.pressKey("q").fault, ButtonPress::Fault::NoButton);
    EXPECT_EQ(board.input.pressOperation("Tally.missing").fault, ButtonPress::Fault::NoButton);
    // Close is the one button bound to escape. Once disabled it is no candidate at all, so the
    // fault is NoButton and not a fault of its own.
    board.button("Canvas/Popup/Close").setInteractable(false);
    EXPECT_EQ(board.input.pressKey("escape").fault, ButtonPress::Fault::NoButton);

    board.showPopup(false);
    // Moves the centre to x = 2540, far beyond the canvas width of 1080.
    board.object("Canvas/Front").setLocalPosition({2000.0F, 0.0F, 0.0F});
    EXPECT_EQ(board.input.pressOperation("Tally.save").fault, ButtonPress::Fault::None);
    press = board.input.pressKey("space");
    EXPECT_EQ(press.button->gameObject().path(), "Canvas/Twin") << "one off the canvas is passed by";
    // A zero scale leaves Twin without area, so now neither button for space can be pressed, each
    // for a different reason. The fault reported is that of the first, Front, which is off the
    // canvas.
    board.object("Canvas/Twin").setLocalScale(Vec3{0.0F, 0.0F, 1.0F});
    EXPECT_EQ(board.input.pressKey("space").fault, ButtonPress::Fault::OffCanvas);
    board.object("Canvas/Front").setLocalPosition({0.0F, 0.0F, 0.0F});
    // Back at the centre but with no width: the first button's fault changes, and the report with
    // it.
    board.object("Canvas/Front").setLocalScale(Vec3{0.0F, 1.0F, 1.0F});
    EXPECT_EQ(board.input.pressKey("space").fault, ButtonPress::Fault::NoArea);
    // The space key, the operation, and Twin's turn while Front was off the canvas. The faulted
    // attempts add nothing.
    EXPECT_EQ(board.count("front"), 3);
    EXPECT_EQ(board.count("back"), 1);
    EXPECT_EQ(board.count("saved"), 1);
}

TEST(PlayerInput, AFieldTakesTheKeyboardWhenPressedAndTypesWholeLettersWithinItsLimit) {
    Board board;
    board.input.type("lost");
    EXPECT_EQ(board.field().text(), "") << "no field has the keyboard";

    board.input.pointerDown(Pointer::mouse(), kField);
    // The keyboard is taken when the pointer goes down, before the release.
    EXPECT_EQ(board.input.focused(), &board.field());
    board.input.pointerUp(Pointer::mouse(), kField);
    board.input.type("An");
    board.input.type("\xc3\xa9");  // one letter, two bytes
    EXPECT_EQ(board.field().text(), "An\xc3\xa9");
    // Removes the whole letter. Taking one byte would leave half of a two-byte sequence in the
    // text.
    board.input.editKey("backspace", false);
    EXPECT_EQ(board.field().text(), "An");
    // Two letters are there and five are allowed, so "nab" goes in and the rest is dropped; the
    // text is not refused as a whole.
    board.input.type("nabelle");
    EXPECT_EQ(board.field().text(), "Annab") << "five letters at most";
    // Space would press Front if no field were being edited. As editing keys these two neither
    // press nor insert; letters come through type.
    board.input.editKey("space", false);
    board.input.editKey("1", false);
    EXPECT_EQ(board.count("front"), 0) << "while typing, the keys type";
    // One entry for each change. The text typed without a focus and the two keys that did nothing
    // leave no trace.
    EXPECT_EQ(board.edits, (std::vector<std::string>{"An", "An\xc3\xa9", "An", "Annab"}));

    // The limit in sight: the focused field, its counter under it, amber and
    // bold once full.
    const DrawList& list = board.marked();
    // Looks for the field's own command; the counter has to be the one right after it. These
    // iterators point into the board's list and are good until marked() runs again.
    const auto fieldAt = std::find_if(list.commands.begin(), list.commands.end(),
                                      [](const DrawCommand& c) { return c.kind == DrawKind::InputField; });
    ASSERT_NE(fieldAt, list.commands.end());
    EXPECT_TRUE(fieldAt->focused);
    ASSERT_NE(fieldAt + 1, list.commands.end());
    EXPECT_EQ((fieldAt + 1)->text, "5/5");
    EXPECT_TRUE((fieldAt + 1)->bold);
    // Drawing coordinates grow downwards, so a larger y than the field's bottom edge means the
    // counter is below it.
    EXPECT_GT((fieldAt + 1)->rect.y, fieldAt->rect.y + fieldAt->rect.h);

    // Return gives the keyboard back and presses the button bound to it.
    const ButtonPress saved = board.input.editKey("return", false);
    EXPECT_TRUE(saved.pressed());
    EXPECT_EQ(board.input.focused(), nullptr);
    EXPECT_EQ(board.count("saved"), 1);
    board.input.type("x");
    EXPECT_EQ(board.field().text(), "Annab");
    // Refills the same list that was examined above, now with no focused field, so the counter
    // must be gone.
    const DrawList& after = board.marked();
    EXPECT_TRUE(std::none_of(after.commands.begin(), after.commands.end(),
                             [](const DrawCommand& c) { return c.focused || c.text == "5/5"; }));

    // A held Escape's repeat ends the editing, pressing nothing.
    board.input.focus(&board.field());
    // The second argument marks a key repeat. A repeat may end the editing but must not press, or
    // one long hold would also trigger a button bound to Escape.
    EXPECT_FALSE(board.input.editKey("escape", true).pressed());
    EXPECT_EQ(board.input.focused(), nullptr);
    // On by the press and off by Return, then on by focus() and off by Escape: the observer hears
    // each change once.
    EXPECT_EQ(board.editing_, (std::vector<bool>{true, false, true, false}));
}

TEST(PlayerInput, TheKeyboardGoesWhereTheFieldAsksAndLeavesWithTheField) {
    Board board;
    // Merely a request. The focus moves when the list is next marked, which is why marked()
    // follows at once.
    board.field().activate();
    board.marked();
    EXPECT_EQ(board.input.focused(), &board.field()) << "a field that asked takes the keyboard as it is shown";

    board.input.pointerDown(Pointer::mouse(), kFront);
    board.input.pointerUp(Pointer::mouse(), kFront);
    EXPECT_EQ(board.input.focused(), nullptr) << "a press elsewhere takes it back";
    board.input.pointerDown(Pointer::mouse(), kField);
    EXPECT_EQ(board.input.focused(), &board.field());
    board.input.pointerUp(Pointer::mouse(), kField);
    // The field still has the keyboard when the popup appears; the press that lands on the
    // backdrop is what takes it away.
    board.showPopup(true);
    board.input.pointerDown(Pointer::mouse(), kField);
    EXPECT_EQ(board.input.focused(), nullptr) << "a field under a cover takes no press";
    board.input.pointerUp(Pointer::mouse(), kField);
    board.showPopup(false);

    board.input.focus(&board.field());
    board.field().setInteractable(false);
    // The field does not tell the input that it was disabled; marking the next frame is what
    // notices and gives the keyboard back.
    board.marked();
    EXPECT_EQ(board.input.focused(), nullptr) << "a field that takes no input loses the keyboard";
    // Usable and focused again, so that hiding the object is the one remaining reason for losing
    // the keyboard.
    board.field().setInteractable(true);
    board.input.focus(&board.field());
    board.object("Canvas/Name").setActive(false);
    board.marked();
    EXPECT_EQ(board.input.focused(), nullptr) << "so does a hidden one";
}

}  // namespace
}  // namespace quibbix
