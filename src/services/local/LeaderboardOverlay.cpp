/*
 * Builds the leaderboard popup out of scene objects and runs its tabs, periods and daily
 * challenge. show() draws one fixed list straight onto the dialog, while showTabs() keeps a client
 * and has drawRows() rebuild a child named Board when the tab, the period or the server's answer
 * changes. Buttons reach the overlay by operation name, so the strings given to button() must
 * match those registered in describe(). Callbacks from the client hold a Ref and check it, because
 * the popup may be closed while a request is still out.
 */
#include "services/local/LeaderboardOverlay.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/widgets/Widgets.h"
#include "services/online/LeaderboardClient.h"

namespace quibbix {

namespace {

constexpr Color kSurface = Color::fromBytes(0x24, 0x33, 0x5A, 0xFF);
constexpr Color kRowShade = Color::fromBytes(0x2E, 0x41, 0x70, 0xFF);
constexpr Color kAccent = Color::fromBytes(0xFF, 0xC8, 0x3D, 0xFF);
constexpr Color kInk = Color::fromBytes(0x17, 0x21, 0x3A, 0xFF);
constexpr Color kWhite{1.0F, 1.0F, 1.0F, 1.0F};

constexpr float kFirstRowY = 500.0F;
constexpr const char* kDailyText = "Today's challenge";
// Doubles as the mark of a request under way: playDaily() compares dailyStatus_ with this text.
constexpr const char* kLoadingText = "Loading...";
constexpr const char* kOfflineText = "Offline";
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

// Type sizes scale from a base height of 90, so a row 60 high gets 32 for place and score and
// about 29 for the name. The columns keep their positions and widths at every height.
void row(GameObject& dialog, const std::string& name, float y, const LeaderboardOverlay::Row& entry, bool shaded,
         float h = 90.0F) {
    GameObject& line = box(dialog, name, 0.0F, y, 840.0F, h);
    // The player's own row stands out by its fill and by its bold type.
    if (entry.own || shaded) {
        fill(line, entry.own ? kAccent : kRowShade, 24.0F);
    }
    const Color ink = entry.own ? kInk : kWhite;
    const float big = 48.0F * h / 90.0F;
    label(line, "Place", std::to_string(entry.place), -350.0F, 110.0F, h, big, ink, TextAlign::Center, true);
    label(line, "Name", entry.name, -20.0F, 520.0F, h, 44.0F * h / 90.0F, ink, TextAlign::Left, entry.own);
    label(line, "Score", std::to_string(entry.score), 320.0F, 170.0F, h, big, ink, TextAlign::Right, true);
}

// The ten best, then (a little apart) the rows past them: the player's own,
// and on a server's board the players around it.
void rowsOf(GameObject& dialog, const std::vector<LeaderboardOverlay::Row>& rows, float firstY, float step,
            const std::string& emptyText, std::size_t past = 1) {
    // With no rows this message is all that is drawn, since the loop below has nothing to run
    // over.
    if (rows.empty()) {
        GameObject& empty = box(dialog, "Empty", 0.0F, firstY - 400.0F, 840.0F, 120.0F);
        Text& text = empty.addComponent<Text>();
        text.setText(emptyText);
        text.setFontSize(56.0F);
        text.setColor(kWhite);
    }
    // Keeps at least 6 between rows: a step of 100 allows the full 90, 78 gives 72 and 66 gives
    // 60.
    const float height = std::min(90.0F, step - 6.0F);
    for (std::size_t i = 0; i < rows.size() && i < LeaderboardOverlay::kRowsShown + past; ++i) {
        // Rows after the tenth drop a further 30. With firstY 296 and step 66 the tenth sits at
        // -298 and the eleventh at 296 - 660 - 30 = -394.
        const float y = i < LeaderboardOverlay::kRowsShown ? firstY - step * static_cast<float>(i)
                                                           : firstY - step * static_cast<float>(i) - 30.0F;
        row(dialog, "Row" + std::to_string(i + 1), y, rows[i], i % 2 == 0, height);
    }
}

// The press is bound to the overlay component on root, not to anything on the button itself. An
// empty key leaves the button without a shortcut, and chosen affects only its colours.
Button& button(GameObject& parent, GameObject& root, const std::string& name, const std::string& text, float x, float y,
               float w, float h, const std::string& operation, const std::string& key, bool chosen) {
    GameObject& object = box(parent, name, x, y, w, h);
    fill(object, chosen ? kAccent : kRowShade, 30.0F);
    Button& pressed = object.addComponent<Button>();
    ButtonBinding binding;
    binding.target = Ref<GameObject>(&root);
    binding.className = "LeaderboardOverlay";
    binding.operation = operation;
    pressed.onClick.push_back(std::move(binding));
    if (!key.empty()) {
        pressed.keys.push_back(key);
    }
    // showDailyStatus() finds this child by its name to change the text.
    GameObject& label = box(object, "Label", 0.0F, 0.0F, w, h);
    Text& shown = label.addComponent<Text>();
    shown.setText(text);
    shown.setFontSize(h * 0.42F);
    shown.setColor(chosen ? kInk : kWhite);
    shown.setBold(true);
    return pressed;
}

// The overlay component sits on the root object itself, so destroying that one object removes the
// whole popup.
GameObject& frame(Runtime& runtime, LeaderboardOverlay*& overlay) {
    GameObject& root = runtime.createObject("LeaderboardView");
    root.addComponent<RectTransform>().setSize(Vec2{1080.0F, 1920.0F});
    fill(root, Color{0.0F, 0.0F, 0.0F, 0.6F}, 0.0F).blocksPresses = true;
    overlay = &root.addComponent<LeaderboardOverlay>();
    return root;
}

// drawRows() looks this object up by the name Dialog and uses it unchecked, so it must exist
// before the first drawRows(). closeX moves the Close button aside to make room for a second one.
GameObject& dialogOf(GameObject& root, bool closeButton, float closeX = 0.0F) {
    GameObject& dialog = box(root, "Dialog", 0.0F, 0.0F, 920.0F, 1500.0F);
    fill(dialog, kSurface, 48.0F);
    GameObject& title = box(dialog, "Title", 0.0F, 640.0F, 920.0F, 128.0F);
    Text& heading = title.addComponent<Text>();
    heading.setText("Leaderboard");
    heading.setFontSize(80.0F);
    heading.setColor(kAccent);
    heading.setBold(true);
    if (closeButton) {
        GameObject& close = box(dialog, "Close", closeX, -650.0F, 320.0F, 120.0F);
        fill(close, kAccent, 30.0F);
        Button& pressed = close.addComponent<Button>();
        ButtonBinding binding;
        binding.target = Ref<GameObject>(&root);
        binding.className = "LeaderboardOverlay";
        binding.operation = "close";
        pressed.onClick.push_back(std::move(binding));
        GameObject& closeLabel = box(close, "Label", 0.0F, 0.0F, 320.0F, 120.0F);
        Text& closeText = closeLabel.addComponent<Text>();
        closeText.setText("Close");
        closeText.setFontSize(56.0F);
        closeText.setColor(kInk);
        closeText.setBold(true);
    }
    return dialog;
}

}  // namespace

// No Board is made here and online_ stays null, so the tab and period operations draw nothing on
// this kind of popup.
LeaderboardOverlay& LeaderboardOverlay::show(Runtime& runtime, const std::vector<Row>& rows) {
    LeaderboardOverlay* overlay = nullptr;
    GameObject& root = frame(runtime, overlay);
    GameObject& dialog = dialogOf(root, true);
    rowsOf(dialog, rows, kFirstRowY, kRowStep, "No scores yet");
    overlay->local_ = rows;
    return *overlay;
}

LeaderboardOverlay& LeaderboardOverlay::showTabs(Runtime& runtime, const std::vector<Row>& rows,
                                                 LeaderboardClient& online, const std::string& mode,
                                                 std::function<void(const LeaderboardClient::Ticket&)> playDaily) {
    LeaderboardOverlay* overlay = nullptr;
    GameObject& root = frame(runtime, overlay);
    // The challenge's button beside Close, the pair centred.
    GameObject& dialog = dialogOf(root, true, playDaily ? -250.0F : 0.0F);
    // These are set before showEveryone() below, whose fetch reads online_ and mode_.
    overlay->local_ = rows;
    overlay->online_ = &online;
    overlay->mode_ = mode;
    if (playDaily) {
        overlay->playDaily_ = std::move(playDaily);
        overlay->dailyStatus_ = kDailyText;
        // Close spans -410 to -90 and this button -50 to 410, leaving 40 between them and equal
        // margins outside. It hangs from the dialog, not from Board, so redrawing the rows leaves
        // it alone.
        overlay->dailyButton_ = Ref<GameObject>(&button(dialog, root, "Daily", kDailyText, 180.0F, -650.0F, 460.0F,
                                                        120.0F, "playDaily", "d", false)
                                                     .gameObject());
    }
    overlay->showEveryone();
    return *overlay;
}

// Forgets the rows of the last answer, then asks for the board of the given period. showEveryone()
// passes period_ itself, which makes the first assignment a harmless self-assignment.
void LeaderboardOverlay::fetch(const std::string& period) {
    period_ = period;
    everyone_.clear();
    status_ = "Loading...";
    const std::uint64_t asked = ++fetches_;
    online_->fetchBoard(
        mode_, period_,
        [self = Ref<LeaderboardOverlay>(this), asked](const LeaderboardClient::Board& board, const std::string& error) {
            LeaderboardOverlay* overlay = self.get();
            // If All time is request 1 and This week request 2, the answer to 1 finds fetches_ at
            // 2 and is dropped, whichever order they arrive in.
            if (overlay == nullptr || asked != overlay->fetches_) {
                return;
            }
            // An empty status is what lets drawRows() show rows; any other text takes their place.
            overlay->status_ = error.empty() ? std::string() : std::string("Offline");
            overlay->everyone_.clear();
            const std::string own = board.me ? board.me->name : std::string();
            for (const auto& entry : board.entries) {
                // A row counts as the player's own only if both rank and name match board.me;
                // without board.me none is marked.
                overlay->everyone_.push_back({static_cast<std::size_t>(entry.rank), entry.name, entry.score,
                                              board.me && board.me->rank == entry.rank && entry.name == own});
            }
            // The players around the player's own place, when it is past the ten best.
            for (const auto& entry : board.around) {
                // A player already taken from entries, by the same rank and name, is not added
                // twice.
                const bool listed =
                    std::any_of(overlay->everyone_.begin(), overlay->everyone_.end(), [&](const Row& r) {
                        return r.place == static_cast<std::size_t>(entry.rank) && r.name == entry.name;
                    });
                // Thirteen rows at most, the same limit drawRows() sets by passing 3 to rowsOf();
                // the two must change together.
                if (!listed && overlay->everyone_.size() < kRowsShown + 3) {
                    overlay->everyone_.push_back({static_cast<std::size_t>(entry.rank), entry.name, entry.score,
                                                  board.me && board.me->rank == entry.rank && entry.name == own});
                }
            }
            // With the other tab up the answer is only stored, and going back to Everyone fetches
            // afresh.
            if (overlay->everyoneShown_) {
                overlay->drawRows();
            }
        });
    // Drawn without waiting for the answer, so the chosen tab and period light up at once above
    // the loading text.
    drawRows();
}

// Rebuilds Board from the current fields, so callers set everyoneShown_, period_, status_ and the
// rows before calling it. The title, Close and the daily button belong to the dialog and stay.
void LeaderboardOverlay::drawRows() {
    GameObject& dialog = *gameObject().findChild("Dialog");
    // On the first call there is nothing to destroy. Later, a press on a tab or period leads here,
    // so the pressed button is itself among the objects destroyed.
    if (GameObject* old = board_.get()) {
        runtime().destroy(*old);
    }
    GameObject& board = box(dialog, "Board", 0.0F, 0.0F, 920.0F, 1500.0F);
    board_ = Ref<GameObject>(&board);
    GameObject& root = gameObject();
    const bool online = online_ != nullptr;
    if (online) {
        button(board, root, "Everyone", "Everyone", -225.0F, 520.0F, 410.0F, 100.0F, "showEveryone", "e",
               everyoneShown_);
        button(board, root, "ThisComputer", "This computer", 225.0F, 520.0F, 410.0F, 100.0F, "showThisComputer", "c",
               !everyoneShown_);
    }
    if (everyoneShown_) {
        button(board, root, "AllTime", "All time", -280.0F, 400.0F, 260.0F, 84.0F, "showAllTime", "a",
               period_ == "all");
        button(board, root, "ThisWeek", "This week", 0.0F, 400.0F, 260.0F, 84.0F, "showThisWeek", "w",
               period_ == "week");
        button(board, root, "Today", "Today", 280.0F, 400.0F, 260.0F, 84.0F, "showToday", "t", period_ == "day");
        if (!status_.empty()) {
            GameObject& said = box(board, "Status", 0.0F, 0.0F, 840.0F, 120.0F);
            Text& text = said.addComponent<Text>();
            text.setText(status_);
            text.setFontSize(56.0F);
            text.setColor(kWhite);
        } else {
            // The tight step makes room for thirteen rows: the last is centred at 296 - 792 - 30 =
            // -526 and ends at -556, above the Close button's upper edge at -590.
            rowsOf(board, everyone_, 296.0F, 66.0F, "No scores yet", 3);
        }
    } else {
        // This tab has no period buttons, so its list starts higher, at 380 just below the tabs.
        rowsOf(board, local_, online ? 380.0F : kFirstRowY, online ? 78.0F : kRowStep, "No scores yet");
    }
}

void LeaderboardOverlay::showEveryone() {
    if (online_ == nullptr) {
        return;
    }
    // Set before fetch(), whose drawRows() reads it. The period chosen earlier is kept.
    everyoneShown_ = true;
    fetch(period_);
}

// A request still under way is not cancelled, but its answer will not redraw this tab.
void LeaderboardOverlay::showThisComputer() {
    everyoneShown_ = false;
    if (online_ != nullptr) {
        drawRows();
    }
}

void LeaderboardOverlay::showAllTime() {
    // everyoneShown_ turns true only once showEveryone() has found a client, so this check also
    // keeps fetch() from using a null online_. The two operations below rely on the same rule.
    if (everyoneShown_) {
        fetch("all");
    }
}

void LeaderboardOverlay::showThisWeek() {
    if (everyoneShown_) {
        fetch("week");
    }
}

void LeaderboardOverlay::showToday() {
    if (everyoneShown_) {
        fetch("day");
    }
}

void LeaderboardOverlay::playDaily() {
    // A second press while a ticket is being fetched is ignored. After a failure the status is the
    // offline text, so pressing again retries.
    if (!playDaily_ || dailyStatus_ == kLoadingText) {
        return;
    }
    dailyStatus_ = kLoadingText;
    showDailyStatus();
    online_->fetchDailyTicket([self = Ref<LeaderboardOverlay>(this)](std::optional<LeaderboardClient::Ticket> ticket) {
        LeaderboardOverlay* overlay = self.get();
        if (overlay == nullptr) {
            return;
        }
        if (!ticket) {
            overlay->dailyStatus_ = kOfflineText;
            overlay->showDailyStatus();
            return;
        }
        // The game starts in a new scene, which this view is not part of.
        const auto play = overlay->playDaily_;
        // play is a copy, because close() destroys the object that owns playDaily_.
        overlay->close();
        play(*ticket);
    });
}

void LeaderboardOverlay::showDailyStatus() {
    // The Ref is empty when the popup was opened without a daily challenge.
    if (GameObject* daily = dailyButton_.get(); daily != nullptr) {
        if (GameObject* label = daily->findChild("Label"); label != nullptr) {
            if (Text* text = label->getComponent<Text>(); text != nullptr) {
                text->setText(dailyStatus_);
            }
        }
    }
}

// This destroys the object the component lives on, so callers should not touch the overlay's
// fields afterwards.
void LeaderboardOverlay::close() {
    runtime().destroy(gameObject());
}

// Renaming an operation here means changing the string in the matching ButtonBinding too.
TypeInfo LeaderboardOverlay::describe() {
    return Describe<LeaderboardOverlay>("LeaderboardOverlay")
        .op("close", &LeaderboardOverlay::close)
        .op("showEveryone", &LeaderboardOverlay::showEveryone)
        .op("showThisComputer", &LeaderboardOverlay::showThisComputer)
        .op("showAllTime", &LeaderboardOverlay::showAllTime)
        .op("showThisWeek", &LeaderboardOverlay::showThisWeek)
        .op("showToday", &LeaderboardOverlay::showToday)
        .op("playDaily", &LeaderboardOverlay::playDaily);
}

}  // namespace quibbix
