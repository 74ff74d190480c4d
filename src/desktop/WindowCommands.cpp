/*
 * Adds four commands to a control session that act on the game's window. Two of them turn their
 * text into a pair of SDL events and send these through the game's event handling; the other two
 * call the game directly and answer with its drawable size. Arguments are checked before the game
 * is touched, and a bad one gets a usage message as its error.
 */
#include "desktop/WindowCommands.h"

#include <cmath>
#include <string>
#include <string_view>

#include <SDL.h>

#include "desktop/DesktopGame.h"
#include "headless/CommandWords.h"
#include "headless/ControlSession.h"

namespace quibbix {

namespace {

Json refusal(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}

// The two words of `rest`, parted by one space.
bool splitPair(const std::string& rest, std::string_view& first, std::string_view& second) {
    // The split is at the first space, so any later one stays in the second word. Both views point
    // into the caller's string and must not outlive it.
    const auto space = rest.find(' ');
    if (space == std::string::npos) {
        return false;
    }
    first = std::string_view(rest).substr(0, space);
    second = std::string_view(rest).substr(space + 1);
    return true;
}

// A window side as --window-size takes it.
bool parseSide(std::string_view text, int& out) {
    std::uint64_t value = 0;
    // Zero is a whole number but no window side, so it is refused apart.
    if (!readWholeNumber(text, DesktopGame::kLargestWindowSide, value) || value < 1) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// Window points, within the reach of any window.
bool parseCoordinate(std::string_view text, double& out) {
    constexpr double kFarthest = 100000.0;
    // Negative points pass. The bound keeps the later rounding within Sint32, and a NaN fails the
    // comparison.
    return readDecimal(text, out) && std::abs(out) <= kFarthest;
}

// A real press's two events, through the window's own handling, as the
// mouse's or the keyboard's come; the reply names the button it pressed.
Json press(DesktopGame& game, const SDL_Event& down, const SDL_Event& up) {
    // Forgotten first, so that the reply cannot name the button of an earlier press; if this press
    // hits none, the reply holds null.
    game.forgetLastPressed();
    SDL_Event event = down;
    SDL_PushEvent(&event);
    event = up;
    SDL_PushEvent(&event);
    game.pumpEvents();
    Json reply{{"ok", true}};
    reply["button"] = game.lastPressed().empty() ? Json(nullptr) : Json(game.lastPressed());
    return reply;
}

Json click(DesktopGame& game, const std::string& rest) {
    std::string_view xText;
    std::string_view yText;
    double x = 0.0;
    double y = 0.0;
    if (!splitPair(rest, xText, yText) || !parseCoordinate(xText, x) || !parseCoordinate(yText, y)) {
        return refusal("usage: click X Y (window points, decimal numbers)");
    }
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.windowID = SDL_GetWindowID(game.window());
    down.button.which = 0;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.state = SDL_PRESSED;
    down.button.clicks = 1;
    // Halves round away from zero: 10.5 becomes 11 and -10.5 becomes -11.
    down.button.x = static_cast<Sint32>(std::lround(x));
    down.button.y = static_cast<Sint32>(std::lround(y));
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    up.button.state = SDL_RELEASED;
    return press(game, down, up);
}

Json keystroke(DesktopGame& game, const std::string& rest) {
    const SDL_Keycode code = rest.empty() ? SDLK_UNKNOWN : SDL_GetKeyFromName(rest.c_str());
    if (code == SDLK_UNKNOWN) {
        return refusal("usage: keystroke KEY (a key name such as Escape, Return, P, Space)");
    }
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.windowID = SDL_GetWindowID(game.window());
    down.key.state = SDL_PRESSED;
    down.key.keysym.sym = code;
    // Looked up in the current keyboard layout, so that the event carries a physical key as well
    // as the key's code, as a real one does.
    down.key.keysym.scancode = SDL_GetScancodeFromKey(code);
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    return press(game, down, up);
}

Json shownSize(const DesktopGame& game) {
    // These are the letterbox's drawable sides, which can differ from the window points that
    // resize takes.
    return Json{{"ok", true}, {"width", game.letterbox().drawableWidth()}, {"height", game.letterbox().drawableHeight()}};
}

Json screenshot(DesktopGame& game, const std::string& rest) {
    if (rest.empty()) {
        return refusal("usage: screenshot FILE.png");
    }
    std::string error;
    // All of the text after the command is the file name, spaces included.
    if (!game.screenshot(rest, error)) {
        return refusal(error);
    }
    return shownSize(game);
}

Json resize(DesktopGame& game, const std::string& rest) {
    std::string_view wText;
    std::string_view hText;
    int w = 0;
    int h = 0;
    if (!splitPair(rest, wText, hText) || !parseSide(wText, w) || !parseSide(hText, h)) {
        return refusal("usage: resize W H (window points, 1 to " + std::to_string(DesktopGame::kLargestWindowSide) +
                       ")");
    }
    game.resizeWindow(w, h);
    return shownSize(game);
}

}  // namespace

// The handlers hold the game by reference, so it must outlive the session's use of these commands.
void addWindowCommands(ControlSession& session, DesktopGame& game) {
    session.addCommand("click", true, [&game](std::string& rest) { return click(game, rest); });
    session.addCommand("keystroke", true, [&game](std::string& rest) { return keystroke(game, rest); });
    session.addCommand("screenshot", false, [&game](std::string& rest) { return screenshot(game, rest); });
    session.addCommand("resize", false, [&game](std::string& rest) { return resize(game, rest); });
}

}  // namespace quibbix
