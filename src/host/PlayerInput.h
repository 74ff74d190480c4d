#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DrawList.h"
#include "engine/HitTest.h"
#include "engine/Layout.h"
#include "engine/Ref.h"
#include "engine/Vec.h"

namespace quibbix {

class Button;
class GameObject;
class InputField;
class Runtime;

// Where a pointer event comes from. A system that makes a mouse event of
// every touch sends both; the copy is ignored, so a touch presses once.
struct Pointer {
    enum class Kind : std::uint8_t { Mouse, Finger, MouseCopyOfTouch };
    Kind kind = Kind::Mouse;
    std::int64_t finger = 0;

    static Pointer mouse() { return {}; }
    static Pointer touch(std::int64_t id) { return {Kind::Finger, id}; }
    static Pointer mouseCopyOfTouch() { return {Kind::MouseCopyOfTouch, 0}; }
    friend bool operator==(const Pointer& a, const Pointer& b) {
        return a.kind == b.kind && (a.kind != Kind::Finger || a.finger == b.finger);
    }
};

// A press of a button chosen by what it is bound to (an operation, a key):
// the one pressed, or why none was.
struct ButtonPress {
    enum class Fault : std::uint8_t { None, NoButton, NoArea, OffCanvas, Covered };
    Fault fault = Fault::NoButton;
    // The button pressed; with a fault, the first one that was meant.
    Button* button = nullptr;
    // Covered: what lies over the button's centre (null: nothing takes taps there).
    GameObject* cover = nullptr;

    bool pressed() const { return fault == Fault::None; }
};

// The input rules every front end shares, in canvas points: a press is a
// down and an up on the same shown button; typing edits the focused input
// field; a key or an operation presses the button bound to it. The front end
// maps its own events (SDL's, a browser's, the protocol's commands) to these
// calls and draws the marks they leave on the draw list.
class PlayerInput {
public:
    explicit PlayerInput(Runtime& runtime);

    // Before every tap this makes, at the tapped point: a replay records it.
    void setTapObserver(std::function<void(Vec2)> observer) { tapObserver_ = std::move(observer); }
    // Before the observer: true takes the tap, which then reaches neither the
    // observer nor the game (a leaderboard game starting afresh instead).
    void setTapGate(std::function<bool(const HitResult&, Vec2)> gate) { tapGate_ = std::move(gate); }
    // When a field takes the keyboard (true) or gives it back: the front end
    // shows or hides its text entry.
    void setEditingObserver(std::function<void(bool)> observer) { editingObserver_ = std::move(observer); }
    // After the focused field's text was edited.
    void setTextObserver(std::function<void(InputField&)> observer) { textObserver_ = std::move(observer); }

    // A pointer went down or up at a canvas point (none: off the canvas). One
    // press at a time: a second pointer, or a touch's mouse copy, does
    // nothing. The up taps where the press began and ended on the same shown,
    // interactable button; it returns what the point reached then (`pressed`
    // set only when it tapped). The down also gives the keyboard to the input
    // field under the point, or takes it back.
    void pointerDown(Pointer pointer, std::optional<Vec2> point);
    HitResult pointerUp(Pointer pointer, std::optional<Vec2> point);
    // A down and an up at one point in one moment (the protocol's `tap`),
    // beside any press in progress.
    HitResult tapAt(Vec2 point);
    // The button held down now, or null.
    const Button* held() const;

    // Taps the centre of the first shown, interactable button, in tree order,
    // that `chosen` accepts and that nothing covers there: an open screen
    // covers the ones under it, so it is the top screen's own. When none can
    // be pressed, the fault is the first one's.
    ButtonPress pressFirst(const std::function<bool(const Button&)>& chosen);
    ButtonPress pressOperation(std::string_view call);
    // The key (isKeyName) of a key that went down, not a repeat.
    ButtonPress pressKey(std::string_view key);

    // The field that takes typed text, or null.
    InputField* focused() const;
    void focus(InputField* field);
    // Typed text, appended up to the field's character limit (whole letters).
    void type(std::string_view utf8);
    // A key while a field has the keyboard; every key is taken. Backspace
    // takes the last letter; Return and Escape give the keyboard back, then
    // (when not a repeat) press the button bound to them (Save, Cancel).
    ButtonPress editKey(std::string_view key, bool repeat);
    // The caret blinks on the front end's clock.
    void advance(double seconds) { caretClock_ += seconds; }
    bool caretOn() const;
    // Front-end time until the focused field's caret shows or hides;
    // infinity with no field focused.
    double caretIdleSeconds() const;

    // The frame's list gets the marks of the input: a field that asked for
    // the keyboard takes it; the held button's commands are `pressed`; the
    // focused field is `focused`, with its "length/limit" under it. The
    // counter's text lives here until the next call.
    void mark(DrawList& list);

    static constexpr double kCaretPeriod = 1.0;

private:
    // The runtime's current layout: laid out again only where something changed.
    const std::vector<LayoutNode>& layOut();
    Button* pressAt(Vec2 point);
    HitResult releaseAt(Button* held, Vec2 point);
    void tap(const HitResult& hit, Vec2 point);
    static InputField* fieldAt(const std::vector<LayoutNode>& layout, Vec2 point);

    Runtime& runtime_;
    std::function<void(Vec2)> tapObserver_;
    std::function<bool(const HitResult&, Vec2)> tapGate_;
    std::function<void(bool)> editingObserver_;
    std::function<void(InputField&)> textObserver_;

    bool holding_ = false;
    Pointer pointer_;
    Ref<Button> held_;

    Ref<InputField> focused_;
    double caretClock_ = 0.0;
    std::string lengthCounter_;
};

}  // namespace quibbix
