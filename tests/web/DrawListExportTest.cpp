// The draw list as the page's renderer reads it from the wasm memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/DrawListJson.h"
#include "web/DrawListExport.h"

namespace quibbix {
namespace {

using E = DrawListExport;

// The tests below address these commands by index, so their order matters: 0 is a shape without
// text, 1 a focused field, 2 a label with flags the field doesn't have.
DrawList sample() {
    DrawList list;
    DrawCommand panel;
    panel.kind = DrawKind::Image;
    panel.rect = CanvasRect{10.0F, 20.0F, 300.0F, 40.0F};
    panel.color = Color{0.25F, 0.5F, 0.75F, 1.0F};
    panel.cornerRadius = 12.0F;
    list.commands.push_back(panel);
    DrawCommand field;
    field.kind = DrawKind::InputField;
    field.rect = CanvasRect{0.0F, 100.0F, 500.0F, 80.0F};
    // Three characters but four bytes in UTF-8, which lets the test tell byte counts from
    // character counts.
    field.text = "Zoë";
    field.fontSize = 48.0F;
    field.bold = true;
    field.focused = true;
    list.commands.push_back(field);
    DrawCommand label;
    label.kind = DrawKind::Text;
    label.text = "12 + 3";
    label.shrinkToFit = true;
    label.pressed = true;
    list.commands.push_back(label);
    return list;
}

TEST(DrawListExport, EachCommandIsItsFloatsAndItsTextInOneBuffer) {
    const DrawList list = sample();
    DrawListExport out;
    // The second argument is the caret's phase; with true, the focused field also carries
    // kCaretOn.
    out.encode(list, true);
    ASSERT_EQ(out.count(), 3U);
    const float* panel = out.floats();
    EXPECT_EQ(panel[E::kKind], static_cast<float>(DrawKind::Image));
    EXPECT_EQ(panel[E::kX], 10.0F);
    EXPECT_EQ(panel[E::kH], 40.0F);
    EXPECT_EQ(panel[E::kB], 0.75F);
    EXPECT_EQ(panel[E::kRadius], 12.0F);
    EXPECT_EQ(panel[E::kTextBytes], 0.0F);
    // Each command takes kFloats floats, so command i starts at i * kFloats.
    const float* field = out.floats() + E::kFloats;
    EXPECT_EQ(field[E::kFlags], static_cast<float>(E::kBold | E::kFocused | E::kCaretOn));
    const float* label = out.floats() + 2 * E::kFloats;
    EXPECT_EQ(label[E::kFlags], static_cast<float>(E::kShrinkToFit | E::kPressed));
    // The texts run together without separators, so each is found only by its start and byte
    // count: 0 and 4 for the field, then 4 for the label.
    const std::string text(out.text(), out.textBytes());
    EXPECT_EQ(text, "Zoë12 + 3") << "UTF-8, one after another";
    EXPECT_EQ(field[E::kTextStart], 0.0F);
    EXPECT_EQ(field[E::kTextBytes], 4.0F);
    EXPECT_EQ(label[E::kTextStart], 4.0F);
    out.encode(list, false);
    EXPECT_EQ((out.floats() + E::kFloats)[E::kFlags], static_cast<float>(E::kBold | E::kFocused))
        << "the caret in its off phase";
}

// The page draws a frame again only when the signature changes.
TEST(DrawListExport, TheSignatureChangesWithAnythingDrawnAndOnlyThen) {
    // One exporter encodes every frame here, so the equal signatures also show that an earlier
    // encode leaves no trace in the next.
    DrawListExport out;
    out.encode(sample(), true);
    const std::uint64_t shown = out.signature();
    out.encode(sample(), true);
    EXPECT_EQ(out.signature(), shown) << "the same frame";
    // Each entry makes one change to a fresh sample, so a signature that stays the same points to
    // the one property left out of it.
    const std::vector<std::function<void(DrawList&)>> changes = {
        [](DrawList& l) { l.commands[0].rect.x += 1.0F; },
        [](DrawList& l) { l.commands[0].color.a = 0.5F; },
        [](DrawList& l) { l.commands[0].cornerRadius = 0.0F; },
        [](DrawList& l) { l.commands[1].text = "Zoe"; },
        [](DrawList& l) { l.commands[1].bold = false; },
        [](DrawList& l) { l.commands[2].shrinkToFit = false; },
        [](DrawList& l) { l.commands[2].pressed = false; },
        [](DrawList& l) { l.commands[0].trackColor.r = 1.0F; },
        [](DrawList& l) { l.commands.pop_back(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        DrawList list = sample();
        changes[i](list);
        out.encode(list, true);
        EXPECT_NE(out.signature(), shown) << "change " << i;
    }
    // The list is the same as at first; only the caret's phase differs.
    out.encode(sample(), false);
    EXPECT_NE(out.signature(), shown) << "the focused field's caret blinked";
}

TEST(DrawListExport, ItsJsonIsTheProtocolsDrawReply) {
    // Compares the exporter's JSON with the engine's own for one list, so a change to either alone
    // fails here.
    const DrawList list = sample();
    EXPECT_EQ(DrawListExport::toJson(list), drawListJson(list));
}

}  // namespace
}  // namespace quibbix
