// The functions the page calls (web/page.js). One game per page.
#include <cmath>
#include <cstdint>
#include <optional>
#include <limits>
#include <memory>
#include <string>

#include <emscripten.h>

#include "web/WebGame.h"
#include "web/WebPreferenceStore.h"

namespace {

using quibbix::WebGame;

std::unique_ptr<WebGame> game;
// What the last call that returns text gave; valid until the next such call.
std::string text;
// The draw list's whereabouts for the page: the command count, where its
// floats and texts start, the texts' length and the signature's two halves.
std::uint32_t drawn[6];

const char* give(std::string value) {
    text = std::move(value);
    return text.c_str();
}

const char* give(const quibbix::Json& value) {
    return give(value.dump(-1, ' ', false, quibbix::Json::error_handler_t::replace));
}

}  // namespace

extern "C" {

// Seed: any whole number up to 2^53; manual: the test mode; server: the
// page's own origin as its leaderboard server (?online), or empty for the
// setting's. The scenes and settings are in the page's file system (embedded
// at build time). Returns 0 when the game could not start, quibbix_error()
// saying why.
EMSCRIPTEN_KEEPALIVE int quibbix_start(double seed, int manual, const char* server) {
    if (game) {
        return 1;
    }
    std::string error;
    const auto config = quibbix::AppConfig::load("/config/app.json", error);
    if (!config) {
        give(error);
        return 0;
    }
    WebGame::Options options;
    options.host.seed = static_cast<std::uint64_t>(seed);
    options.host.scenesFolder = "/scenes";
    options.config = *config;
    if (server != nullptr && *server != '\0') {
        if (!quibbix::isWebAddress(server)) {
            give(std::string("the page's origin is not a leaderboard server's address: ") + server);
            return 0;
        }
        options.config.leaderboardServer = server;
    }
    options.manual = manual != 0;
    auto started = std::make_unique<WebGame>(std::move(options));
    if (!started->start(error)) {
        give(error);
        return 0;
    }
    game = std::move(started);
    return 1;
}

EMSCRIPTEN_KEEPALIVE const char* quibbix_error() {
    return text.c_str();
}

// Play: a frame at the wall clock `now` (seconds); 0 once the game has ended.
EMSCRIPTEN_KEEPALIVE int quibbix_frame(double now) {
    return game && game->frame(now) ? 1 : 0;
}

// Seconds until the page must run the next frame: 0 now, Infinity never.
EMSCRIPTEN_KEEPALIVE double quibbix_next_frame_in() {
    return game ? game->nextFrameIn() : std::numeric_limits<double>::infinity();
}

// kind 0 down, 1 up, 2 cancelled; x and y in canvas points, NaN off the canvas.
EMSCRIPTEN_KEEPALIVE void quibbix_pointer(int kind, int pointer, float x, float y, double now) {
    if (!game) {
        return;
    }
    std::optional<quibbix::Vec2> point;
    if (!std::isnan(x) && !std::isnan(y)) {
        point = quibbix::Vec2{x, y};
    }
    if (kind == 0) {
        game->pointerDown(pointer, point, now);
    } else if (kind == 1) {
        game->pointerUp(pointer, point, now);
    } else {
        game->pointerCancel(pointer);
    }
}

// A key by its scene name; down 1 or 0 (up); repeat 1 for a held key's repeats.
EMSCRIPTEN_KEEPALIVE void quibbix_key(const char* name, int down, int repeat, double now) {
    if (!game) {
        return;
    }
    if (down != 0) {
        game->keyDown(name, repeat != 0, now);
    } else {
        game->keyUp(name);
    }
}

// Typed text (UTF-8), for the input field that has the keyboard.
EMSCRIPTEN_KEEPALIVE void quibbix_type(const char* utf8, double now) {
    if (game) {
        game->type(utf8, now);
    }
}

// 1 while an input field has the keyboard.
EMSCRIPTEN_KEEPALIVE int quibbix_editing() {
    return game && game->editing() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void quibbix_focus(int focused, double now) {
    if (game) {
        game->focus(focused != 0, now);
    }
}

EMSCRIPTEN_KEEPALIVE void quibbix_http_done(unsigned id, int status, const char* error, const char* body) {
    if (game) {
        game->httpFinished(id, status, error, body);
    }
}

EMSCRIPTEN_KEEPALIVE const std::uint32_t* quibbix_draw() {
    if (!game) {
        return nullptr;
    }
    const quibbix::DrawListExport& list = game->drawn();
    drawn[0] = static_cast<std::uint32_t>(list.count());
    drawn[1] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(list.floats()));
    drawn[2] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(list.text()));
    drawn[3] = static_cast<std::uint32_t>(list.textBytes());
    drawn[4] = static_cast<std::uint32_t>(list.signature());
    drawn[5] = static_cast<std::uint32_t>(list.signature() >> 32U);
    return drawn;
}

EMSCRIPTEN_KEEPALIVE const char* quibbix_draw_json() {
    return game ? give(game->drawListJson()) : give(std::string("[]"));
}

// Manual mode: one line of the control protocol, its JSON reply.
EMSCRIPTEN_KEEPALIVE const char* quibbix_command(const char* line) {
    if (!game) {
        return give(quibbix::Json{{"ok", false}, {"error", "the game has not started"}});
    }
    return give(game->command(line));
}

EMSCRIPTEN_KEEPALIVE const char* quibbix_preferences() {
    return game ? give(game->preferences().toJson()) : give(std::string("{}"));
}

EMSCRIPTEN_KEEPALIVE int quibbix_ended() {
    return game && game->ended() ? 1 : 0;
}

}  // extern "C"
