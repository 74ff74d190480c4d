/*
 * Turns pointers, typed text and keys into button taps and edits of one focused text field. A tap
 * is a press and a release on the same button, both found by hit-testing the runtime's layout, and
 * it passes the gate and the observer before the runtime acts on it. Presses by operation or key
 * take the same path from the button's centre. mark() then writes the held button and the focus
 * into the draw list, and also takes up or drops the focus as fields ask for it or vanish.
 */
#include "host/PlayerInput.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/widgets/Widgets.h"

namespace quibbix {

namespace {

// The length counter under a focused field: light, and amber once full.
constexpr Color kCounter{0.75F, 0.8F, 0.9F, 1.0F};
constexpr Color kCounterFull{1.0F, 0.78F, 0.24F, 1.0F};

// True for a UTF-8 continuation byte, whose top bits are 10. In the pair C3 A9 (é) only A9 is one,
// so counting the other bytes counts code points.
bool continues(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

std::size_t letters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !continues(c); }));
}

// A node's button when it is the node's own, not an ancestor's.
Button* ownButton(const LayoutNode& node) {
    return node.button != nullptr && &node.button->gameObject() == node.object ? node.button : nullptr;
}

}  // namespace

PlayerInput::PlayerInput(Runtime& runtime) : runtime_(runtime) {}

const std::vector<LayoutNode>& PlayerInput::layOut() {
    return runtime_.layout();
}

// The first pointer down holds until its own release; others are ignored meanwhile. A press
// without a point holds nothing, so its release does nothing either.
void PlayerInput::pointerDown(Pointer pointer, std::optional<Vec2> point) {
    if (pointer.kind == Pointer::Kind::MouseCopyOfTouch || holding_) {
        return;
    }
    pointer_ = pointer;
    if (!point) {
        return;
    }
    holding_ = true;
    held_ = pressAt(*point);
}

HitResult PlayerInput::pointerUp(Pointer pointer, std::optional<Vec2> point) {
    if (pointer.kind == Pointer::Kind::MouseCopyOfTouch || !holding_ || !(pointer == pointer_)) {
        return {};
    }
    holding_ = false;
    Button* button = held_.get();
    held_.reset();
    // Let go off the canvas: the hold has ended, but nothing is tapped.
    if (!point) {
        return {};
    }
    return releaseAt(button, *point);
}

HitResult PlayerInput::tapAt(Vec2 point) {
    return releaseAt(pressAt(point), point);
}

const Button* PlayerInput::held() const {
    return holding_ ? held_.get() : nullptr;
}

Button* PlayerInput::pressAt(Vec2 point) {
    const std::vector<LayoutNode>& layout = layOut();
    Button* button = hitTest(layout, point.x, point.y).pressed;
    // The focus moves on the press, not the release. Pressing a button or an empty place takes it
    // away.
    focus(button != nullptr ? nullptr : fieldAt(layout, point));
    return button;
}

HitResult PlayerInput::releaseAt(Button* held, Vec2 point) {
    // Laid out and tested again, since the scene may have changed since the press. Sliding off the
    // button gives a result with no pressed button and no tap.
    const HitResult hit = hitTest(layOut(), point.x, point.y);
    if (held == nullptr || hit.pressed != held) {
        return {hit.target, nullptr};
    }
    tap(hit, point);
    return hit;
}

void PlayerInput::tap(const HitResult& hit, Vec2 point) {
    // A tap the gate takes is hidden from the observer as well as from the runtime.
    if (tapGate_ && tapGate_(hit, point)) {
        return;
    }
    if (tapObserver_) {
        tapObserver_(point);
    }
    runtime_.tap(hit);
}

InputField* PlayerInput::fieldAt(const std::vector<LayoutNode>& layout, Vec2 point) {
    // The topmost field under the point, unless something that takes taps
    // lies over it.
    for (auto node = layout.rbegin(); node != layout.rend(); ++node) {
        if (!node->rect.contains(point.x, point.y)) {
            continue;
        }
        if (auto* field = node->object->getComponent<InputField>(); field != nullptr) {
            // A disabled field still covers what lies under it, so the search ends here with no
            // field.
            return field->interactable() ? field : nullptr;
        }
        const auto* image = node->object->getComponent<Image>();
        if (ownButton(*node) != nullptr || (image != nullptr && image->blocksPresses)) {
            return nullptr;
        }
    }
    return nullptr;
}

// Takes the first matching button that can be pressed, not just the first match: if one is covered
// and a later one is free, the later one is pressed. If none can be, the first one's fault is
// returned, and with no match at all an empty result.
ButtonPress PlayerInput::pressFirst(const std::function<bool(const Button&)>& chosen) {
    const std::vector<LayoutNode>& layout = layOut();
    ButtonPress first;
    for (auto node = layout.begin(); node != layout.end(); ++node) {
        Button* button = ownButton(*node);
        if (button == nullptr || !button->interactable() || !chosen(*button)) {
            continue;
        }
        // As a finger would press it: at its centre, on the canvas, where
        // nothing lies over it.
        ButtonPress press{ButtonPress::Fault::None, button, nullptr};
        const CanvasRect& rect = node->rect;
        const Vec2 centre{rect.x + rect.w * 0.5F, rect.y + rect.h * 0.5F};
        HitResult hit;
        // Written as a negated test so that a NaN size or centre also counts as a fault. The hit
        // test runs only once the centre is known to be on the canvas.
        if (!(rect.w > 0.0F && rect.h > 0.0F)) {
            press.fault = ButtonPress::Fault::NoArea;
        } else if (!(centre.x >= 0.0F && centre.y >= 0.0F && centre.x < kCanvasWidth && centre.y < kCanvasHeight)) {
            press.fault = ButtonPress::Fault::OffCanvas;
        } else if (hit = hitTest(layout, centre.x, centre.y); hit.pressed != button) {
            press.fault = ButtonPress::Fault::Covered;
            press.cover = hit.target;
        }
        if (press.pressed()) {
            tap(hit, centre);
            return press;
        }
        if (first.button == nullptr) {
            first = press;
        }
    }
    return first;
}

ButtonPress PlayerInput::pressOperation(std::string_view call) {
    return pressFirst([call](const Button& button) { return button.isBoundTo(call); });
}

ButtonPress PlayerInput::pressKey(std::string_view key) {
    return pressFirst([key](const Button& button) { return button.answersKey(key); });
}

InputField* PlayerInput::focused() const {
    return focused_.get();
}

void PlayerInput::focus(InputField* field) {
    // Focusing the same field again neither restarts the caret nor calls the observer.
    if (field == focused_.get()) {
        return;
    }
    focused_ = field;
    caretClock_ = 0.0;
    if (editingObserver_) {
        editingObserver_(field != nullptr);
    }
}

void PlayerInput::type(std::string_view utf8) {
    InputField* field = focused_.get();
    if (field == nullptr) {
        return;
    }
    std::string text = field->text();
    std::size_t length = letters(text);
    // Goes by whole code points, so the limit cannot split one. With a limit of 5 and 4 letters
    // present, typing "éa" adds the é and drops the a. A limit of zero or less means none.
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t next = i + 1;
        while (next < utf8.size() && continues(utf8[next])) {
            ++next;
        }
        if (field->characterLimit > 0 && length >= static_cast<std::size_t>(field->characterLimit)) {
            break;
        }
        text.append(utf8.substr(i, next - i));
        ++length;
        i = next;
    }
    field->setText(std::move(text));
    // Clock zero is in the caret's visible half, so it shows right after typing.
    caretClock_ = 0.0;
    if (textObserver_) {
        textObserver_(*field);
    }
}

ButtonPress PlayerInput::editKey(std::string_view key, bool repeat) {
    InputField* field = focused_.get();
    if (field == nullptr) {
        return {};
    }
    if (key == "backspace") {
        std::string text = field->text();
        // Removes one code point: for "aé" the byte A9 goes here and C3 below, leaving "a". An
        // empty text stays empty.
        while (!text.empty() && continues(text.back())) {
            text.pop_back();
        }
        if (!text.empty()) {
            text.pop_back();
        }
        field->setText(std::move(text));
        if (textObserver_) {
            textObserver_(*field);
        }
    } else if (key == "return" || key == "escape") {
        // The field loses the focus before any button bound to the key is pressed. A held key only
        // leaves the field and presses nothing.
        focus(nullptr);
        if (!repeat) {
            return pressKey(key);
        }
    }
    return {};
}

bool PlayerInput::caretOn() const {
    return std::fmod(caretClock_, kCaretPeriod) < kCaretPeriod / 2.0;
}

double PlayerInput::caretIdleSeconds() const {
    if (focused() == nullptr) {
        return std::numeric_limits<double>::infinity();
    }
    constexpr double kHalf = kCaretPeriod / 2.0;
    // Time to the next switch between shown and hidden: at 0.7 of a period, 0.2 of the current
    // half has passed and 0.3 is left.
    return kHalf - std::fmod(caretClock_, kHalf);
}

void PlayerInput::mark(DrawList& list) {
    for (const DrawCommand& command : list.commands) {
        if (command.kind != DrawKind::InputField) {
            continue;
        }
        // takeActivation() is called before the check for interactable, so a disabled field's
        // request is used up without giving it the focus.
        if (auto* shown = command.owner->getComponent<InputField>();
            shown != nullptr && shown->takeActivation() && shown->interactable()) {
            focus(shown);
        }
    }
    if (const Button* button = held(); button != nullptr) {
        for (DrawCommand& command : list.commands) {
            command.pressed = command.button == button && !command.disabled;
        }
    }
    InputField* field = focused_.get();
    if (field == nullptr) {
        return;
    }
    // A field hidden or disabled since it was focused must not go on receiving text.
    if (!field->gameObject().activeInHierarchy() || !field->interactable()) {
        focus(nullptr);
        return;
    }
    for (std::size_t i = 0; i < list.commands.size(); ++i) {
        DrawCommand& command = list.commands[i];
        if (command.kind != DrawKind::InputField || command.owner != &field->gameObject()) {
            continue;
        }
        command.focused = true;
        if (field->characterLimit > 0) {
            // The limit in sight while typing, under the field's right end:
            // a name is never cut without a word.
            const std::size_t length = letters(field->text());
            const bool full = length >= static_cast<std::size_t>(field->characterLimit);
            lengthCounter_ = std::to_string(length) + "/" + std::to_string(field->characterLimit);
            DrawCommand counter;
            counter.kind = DrawKind::Text;
            // For a field at y 100 and 40 high, the counter starts at 142 and is 18 high.
            counter.rect = CanvasRect{command.rect.x, command.rect.y + command.rect.h * 1.05F, command.rect.w,
                                      command.rect.h * 0.45F};
            counter.color = full ? kCounterFull : kCounter;
            counter.text = lengthCounter_;
            counter.fontSize = command.fontSize * 0.7F;
            counter.alignment = TextAlign::Right;
            counter.bold = full;
            counter.owner = command.owner;
            // Placed right after its field, so later commands still draw over it. The insertion
            // may move the list's elements, so command is not used after this and the loop ends.
            list.commands.insert(list.commands.begin() + static_cast<std::ptrdiff_t>(i) + 1, counter);
        }
        break;
    }
}

}  // namespace quibbix
