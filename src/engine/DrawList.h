#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/Color.h"
#include "engine/widgets/FillImage.h"
#include "engine/widgets/Text.h"

namespace quibbix {

class GameObject;
class Button;

// The reference canvas every scene is laid out on.
inline constexpr float kCanvasWidth = 1080.0F;
inline constexpr float kCanvasHeight = 1920.0F;

// Canvas pixels: origin at the top-left corner, y grows downwards.
struct CanvasRect {
    float x = 0.0F;
    float y = 0.0F;
    float w = 0.0F;
    float h = 0.0F;

    bool contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

enum class DrawKind : std::uint8_t { Image, Text, Fill, Slider, InputField };

// One thing to draw. A renderer switches over `kind` and reads only the
// members that kind uses; it never walks the scene.
struct DrawCommand {
    DrawKind kind = DrawKind::Image;
    CanvasRect rect;
    Color color;
    // Already scaled by the ancestors' local scale, like `rect`.
    float cornerRadius = 0.0F;

    // Text and InputField: the string lives in its widget and stays valid
    // until the scene changes, i.e. for the frame being drawn.
    std::string_view text;
    float fontSize = 0.0F;  // canvas pixels, scaled
    TextAlign alignment = TextAlign::Center;
    bool bold = false;
    // Text: one line, at most `fontSize`, as large as fits `rect`.
    bool shrinkToFit = false;
    // Text: the ancestors' scale that `rect` and `fontSize` carry, when it is
    // the same on both axes; else 1. A popup growing in scales its labels.
    float scale = 1.0F;

    // Fill: the filled part of `rect`, drawn from `direction`'s start.
    float fillAmount = 1.0F;
    FillDirection direction = FillDirection::LeftToRight;

    // Slider: `value` mapped to 0..1 along the track (`rect`), `color` for the
    // filled part and `trackColor` for the rest.
    float value01 = 0.0F;
    Color trackColor{0.0F, 0.0F, 0.0F, 0.35F};

    // InputField: whether it takes typed text now (draws the caret).
    bool focused = false;
    // Part of the button held down: drawn darker and a little smaller, about
    // the centre of the first pressed command. Never set with `disabled`.
    bool pressed = false;
    // Part of a button, slider or field that takes no input: drawn faded.
    bool disabled = false;

    // The object that produced the command, and the button it belongs to
    // (itself or the nearest ancestor with one), for the front end's marks;
    // a renderer reads neither.
    const GameObject* owner = nullptr;
    const Button* button = nullptr;
};

// Back to front. Rebuilt every frame into the same storage, so a steady frame
// allocates nothing.
struct DrawList {
    std::vector<DrawCommand> commands;
    void clear() { commands.clear(); }
};

}  // namespace quibbix
