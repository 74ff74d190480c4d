#include "services/local/LeaderboardOverlay.h"

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/widgets/Widgets.h"

namespace quibbix {

namespace {

constexpr Color kSurface = Color::fromBytes(0x24, 0x33, 0x5A, 0xFF);
constexpr Color kRowShade = Color::fromBytes(0x2E, 0x41, 0x70, 0xFF);
constexpr Color kAccent = Color::fromBytes(0xFF, 0xC8, 0x3D, 0xFF);
constexpr Color kInk = Color::fromBytes(0x17, 0x21, 0x3A, 0xFF);
constexpr Color kWhite{1.0F, 1.0F, 1.0F, 1.0F};

constexpr float kFirstRowY = 500.0F;
constexpr float kRowStep = 100.0F;

GameObject& box(GameObject& parent, const std::string& name, float x, float y, float w, float h) {
    GameObject& object = parent.addChild(name);
    object.setLocalPosition(Vec3{x, y, 0.0F});
    object.addComponent<RectTransform>().setSize(Vec2{w, h});
    return object;
}

Image& fill(GameObject& object, Color color, float cornerRadius) {
    Image& image = object.addComponent<Image>();
    image.setColor(color);
    image.setCornerRadius(cornerRadius);
    return image;
}

void label(GameObject& parent, const std::string& name, const std::string& text, float x, float w, float h,
           float fontSize, Color color, TextAlign alignment, bool bold) {
    GameObject& object = box(parent, name, x, 0.0F, w, h);
    Text& shown = object.addComponent<Text>();
    shown.setText(text);
    shown.setFontSize(fontSize);
    shown.setColor(color);
    shown.setAlignment(alignment);
    shown.setBold(bold);
}

void row(GameObject& dialog, const std::string& name, float y, const LeaderboardOverlay::Row& entry, bool shaded) {
    GameObject& line = box(dialog, name, 0.0F, y, 840.0F, 90.0F);
    // The player's own row stands out by its fill and by its bold type.
    if (entry.own || shaded) {
        fill(line, entry.own ? kAccent : kRowShade, 24.0F);
    }
    const Color ink = entry.own ? kInk : kWhite;
    label(line, "Place", std::to_string(entry.place), -350.0F, 110.0F, 90.0F, 48.0F, ink, TextAlign::Center, true);
    label(line, "Name", entry.name, -20.0F, 520.0F, 90.0F, 44.0F, ink, TextAlign::Left, entry.own);
    label(line, "Score", std::to_string(entry.score), 320.0F, 170.0F, 90.0F, 48.0F, ink, TextAlign::Right, true);
}

}  // namespace

LeaderboardOverlay& LeaderboardOverlay::show(Runtime& runtime, const std::vector<Row>& rows) {
    GameObject& root = runtime.createObject("LeaderboardView");
    root.addComponent<RectTransform>().setSize(Vec2{1080.0F, 1920.0F});
    fill(root, Color{0.0F, 0.0F, 0.0F, 0.6F}, 0.0F).blocksPresses = true;
    LeaderboardOverlay& overlay = root.addComponent<LeaderboardOverlay>();

    GameObject& dialog = box(root, "Dialog", 0.0F, 0.0F, 920.0F, 1500.0F);
    fill(dialog, kSurface, 48.0F);
    GameObject& title = box(dialog, "Title", 0.0F, 640.0F, 920.0F, 128.0F);
    Text& heading = title.addComponent<Text>();
    heading.setText("Leaderboard");
    heading.setFontSize(80.0F);
    heading.setColor(kAccent);
    heading.setBold(true);

    if (rows.empty()) {
        GameObject& empty = box(dialog, "Empty", 0.0F, 100.0F, 840.0F, 120.0F);
        Text& text = empty.addComponent<Text>();
        text.setText("No scores yet");
        text.setFontSize(56.0F);
        text.setColor(kWhite);
    }
    for (std::size_t i = 0; i < rows.size() && i <= kRowsShown; ++i) {
        // Past the ten best only the player's own row, set a little apart.
        const float y = i < kRowsShown ? kFirstRowY - kRowStep * static_cast<float>(i) : -510.0F;
        row(dialog, "Row" + std::to_string(i + 1), y, rows[i], i % 2 == 0);
    }

    GameObject& close = box(dialog, "Close", 0.0F, -650.0F, 320.0F, 120.0F);
    fill(close, kAccent, 30.0F);
    Button& button = close.addComponent<Button>();
    ButtonBinding binding;
    binding.target = Ref<GameObject>(&root);
    binding.className = "LeaderboardOverlay";
    binding.operation = "close";
    button.onClick.push_back(std::move(binding));
    GameObject& closeLabel = box(close, "Label", 0.0F, 0.0F, 320.0F, 120.0F);
    Text& closeText = closeLabel.addComponent<Text>();
    closeText.setText("Close");
    closeText.setFontSize(56.0F);
    closeText.setColor(kInk);
    closeText.setBold(true);
    return overlay;
}

void LeaderboardOverlay::close() {
    runtime().destroy(gameObject());
}

TypeInfo LeaderboardOverlay::describe() {
    return Describe<LeaderboardOverlay>("LeaderboardOverlay").op("close", &LeaderboardOverlay::close);
}

}  // namespace quibbix
