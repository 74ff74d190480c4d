/*
 * Drives a running game by text: a command line goes into execute and one JSON reply comes back.
 * execute checks length, encoding and name, then calls the handler found in commands_, which the
 * constructor fills from the builtins table and addCommand can extend. Commands that pass time go
 * through runFrames and advance, which step the front end frame by frame until the count is
 * reached or the game quits. From then on gameQuit_ refuses commands that change the game.
 * shutDown does its work once, whether the game or the quit command gets there first.
 */
#include "headless/ControlSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/DrawListBuilder.h"
#include "engine/DrawListJson.h"
#include "engine/HitTest.h"
#include "engine/JsonInput.h"
#include "engine/Layout.h"
#include "engine/widgets/Button.h"
#include "headless/CommandWords.h"
#include "headless/ControlLines.h"
#include "host/FrontEnd.h"
#include "host/PlayerInput.h"
#include "services/PreferenceStore.h"
#include "services/headless/HeadlessHttpClient.h"
#include "services/headless/HeadlessAdsSdk.h"
#include "services/headless/HeadlessJavaBridge.h"
#include "services/headless/HeadlessGamesService.h"

namespace quibbix {

namespace {

// The one shape of a refusal: ok is false and the error text says why.
Json failure(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}

// Zero is inside and the far edges are outside: on a canvas 1080 wide, x = 1079.5 passes and 1080
// does not. NaN fails the comparisons and counts as outside.
bool onCanvas(float x, float y) {
    return x >= 0.0F && y >= 0.0F && x < kCanvasWidth && y < kCanvasHeight;
}

// A count of one or more, as `step` and `bridge fail` take it.
bool parseCount(const std::string& text, std::uint64_t& out) {
    // A "0" is written to `out` before it is refused, so `out` means nothing after false.
    return readWholeNumber(text, 999999999, out) && out > 0;
}

}  // namespace

// Does not fail: a value the other overload refuses as too deeply nested is kept here as plain
// text.
Json parseArgument(const std::string& text) {
    std::string ignored;
    auto value = parseArgument(text, ignored);
    return value ? std::move(*value) : Json(text);
}

// Text that parses as JSON gives its value, and other text is taken as a string, so a bare word
// needs no quotes. Nesting that is too deep is the one error; without that case a huge nested
// value would quietly turn into a string.
std::optional<Json> parseArgument(const std::string& text, std::string& error) {
    bool tooDeep = false;
    std::string problem;
    auto value = parseJson(text, problem, &tooDeep);
    if (value) {
        return value;
    }
    if (tooDeep) {
        error = "the value is " + problem;
        return std::nullopt;
    }
    return Json(text);
}

// The four casts give null when the front end uses another kind of service, so http, ads, bridge
// and games test their pointer before using it. framesPerSecond must not be zero; 60 makes each
// frame 1/60 s.
ControlSession::ControlSession(FrontEnd& front, double framesPerSecond)
    : front_(front),
      runtime_(front.runtime()),
      input_(front.input()),
      preferences_(front.preferences()),
      access_(front.runtime()),
      frameSeconds_(1.0 / framesPerSecond),
      http_(dynamic_cast<HeadlessHttpClient*>(&front.http())),
      ads_(dynamic_cast<HeadlessAdsSdk*>(&front.ads())),
      bridge_(dynamic_cast<HeadlessJavaBridge*>(&front.bridge())),
      games_(dynamic_cast<HeadlessGamesService*>(&front.games())) {
    for (const Builtin& builtin : builtins()) {
        // Each stored handler captures `this`, so the session has to stay where it was built: a
        // copy's handlers would still act on the first object.
        addCommand(std::string(builtin.name), builtin.changesGame,
                   [this, run = builtin.run](std::string& rest) { return (this->*run)(rest); });
    }
}

// Every command of the protocol once: what it is for, whether it acts on the
// game (refused once the game has quit), and its handler.
const std::vector<ControlSession::Builtin>& ControlSession::builtins() {
    using Use = CommandUse;
    // Built on the first call and kept for the life of the program, so the constructor and useOf
    // read the same table.
    static const std::vector<Builtin> table = {
        {"step", Use::PlayerInput, true, &ControlSession::step},
        {"wait", Use::PlayerInput, true, &ControlSession::wait},
        {"press", Use::PlayerInput, true, &ControlSession::press},
        {"tap", Use::PlayerInput, true, &ControlSession::tap},
        {"key", Use::PlayerInput, true, &ControlSession::key},
        {"focus", Use::PlayerInput, true, &ControlSession::focus},
        {"http", Use::PlayerInput, true, &ControlSession::http},
        {"ads", Use::PlayerInput, true, &ControlSession::ads},
        {"games", Use::PlayerInput, true, &ControlSession::games},
        // Arms a failure of the platform's, which the game has not seen yet.
        {"bridge", Use::PlayerInput, false, &ControlSession::bridge},
        {"call", Use::Scripting, true, &ControlSession::call},
        {"set", Use::Scripting, true, &ControlSession::set},
        {"load", Use::Scripting, true, &ControlSession::load},
        // Reads after the quit, refuses writes (the store has had its last flush).
        {"pref", Use::Scripting, false, &ControlSession::pref},
        {"get", Use::Read, false, &ControlSession::get},
        {"state", Use::Read, false, &ControlSession::state},
        {"events", Use::Read, false, &ControlSession::events},
        {"draw", Use::Read, false, &ControlSession::draw},
        {"quit", Use::Quit, false, &ControlSession::quit},
    };
    return table;
}

// Trims as execute does, so both see the same name: "  step 5\r" gives "step". The result points
// into the caller's text and is valid as long as that text is. A blank line gives an empty name.
std::string_view ControlSession::nameOf(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const auto begin = line.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    line.remove_prefix(begin);
    return line.substr(0, line.find_first_of(" \t"));
}

// Looks in the built-in table alone: a command added through addCommand gives nothing here, just
// as an unknown name does.
std::optional<CommandUse> ControlSession::useOf(std::string_view line) {
    const std::string_view name = nameOf(line);
    for (const Builtin& builtin : builtins()) {
        if (builtin.name == name) {
            return builtin.use;
        }
    }
    return std::nullopt;
}

// Does not look for duplicates. execute takes the first match, so a name added a second time stays
// hidden behind the earlier one, and the built-in names come first.
void ControlSession::addCommand(std::string name, bool changesGame, Handler run) {
    commands_.push_back(Command{std::move(name), changesGame, std::move(run)});
}

// Read after any frames have run, so the reply shows where the game stands now.
Json ControlSession::clock() const {
    return {{"ok", true}, {"frame", runtime_.frameCount()}, {"time", runtime_.time()}};
}

Json ControlSession::execute(const std::string& line) {
    // Every part of a command is read in time linear in its length; this
    // keeps that time short too.
    if (line.size() > kLongestControlLine) {
        return failure("the command is longer than " + std::to_string(kLongestControlLine) + " bytes");
    }
    // Handlers take words off the front of the text they are given, so they work on a copy of the
    // line.
    std::string rest = line;
    if (!rest.empty() && rest.back() == '\r') {
        // A line ending in CR LF arrives with its CR; left in place it would become part of the
        // last argument.
        rest.pop_back();
    }
    // Replies are JSON text: a line that is not UTF-8 cannot be answered
    // faithfully, so it is refused whole rather than guessed at.
    if (const auto bad = firstInvalidUtf8(rest); bad != std::string::npos) {
        char byte[8];
        // The cast keeps a byte above 0x7F from being sign-extended into eight hex digits. "0xFF"
        // and its terminator need 5 of the 8 places.
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(rest[bad]));
        // Nothing has been taken off the front yet, so the column counts bytes from 1 in the line
        // as it was sent.
        return failure("the command is not UTF-8 text: byte " + std::string(byte) + " at column " +
                       std::to_string(bad + 1));
    }
    // Leaves the arguments in `rest` without leading blanks; the handlers rely on that when they
    // test `rest` for being empty.
    const std::string command = firstWord(rest);
    if (command.empty()) {
        return failure("empty command");
    }
    const auto known = std::find_if(commands_.begin(), commands_.end(),
                                    [&](const Command& entry) { return entry.name == command; });
    if (known == commands_.end()) {
        return failure("unknown command " + quotedName(command));
    }
    // Comes after the lookup, so a misspelled name is still reported as unknown once the game has
    // quit.
    if (gameQuit_ && known->changesGame) {
        return failure("the game has quit");
    }
    return known->run(rest);
}

// Without an argument one frame runs. A count above the limit is refused whole and not cut down,
// so a reply with ok means that the full count was run, or that the game quit on the way.
Json ControlSession::step(std::string& rest) {
    std::uint64_t frames = 1;
    if (!rest.empty() && !parseCount(rest, frames)) {
        return failure("step takes a positive whole number of frames");
    }
    if (frames > kMaxFramesPerCommand) {
        return failure("step runs at most " + std::to_string(kMaxFramesPerCommand) + " frames at a time");
    }
    return runFrames(frames);
}

Json ControlSession::wait(std::string& rest) {
    double seconds = 0.0;
    // readDecimal accepts no NaN or infinity, so the two comparisons cover every value that gets
    // here. Zero is allowed and runs no frame.
    if (!readDecimal(rest, seconds) || seconds < 0 || seconds > 86400) {
        return failure("wait takes a number of seconds (a decimal number, 0 to 86400)");
    }
    return runSeconds(seconds);
}

Json ControlSession::get(std::string& rest) {
    std::string error;
    Json value = access_.get(firstWord(rest), error);
    // The error text decides and not the value, as a null value may be a true answer.
    return error.empty() ? Json{{"ok", true}, {"value", value}} : failure(error);
}

Json ControlSession::set(std::string& rest) {
    std::string path = firstWord(rest);
    // After the path everything else is the value, inner spaces included, so a text of several
    // words needs no quotes.
    if (path.empty() || rest.empty()) {
        return failure("usage: set PATH VALUE");
    }
    std::string problem;
    const auto value = parseArgument(rest, problem);
    if (!value) {
        return failure(problem);
    }
    auto error = access_.set(path, *value);
    return error.empty() ? Json{{"ok", true}} : failure(error);
}

Json ControlSession::key(std::string& rest) {
    std::string name = firstWord(rest);
    std::string direction = firstWord(rest);
    if (name.empty() || (direction != "down" && direction != "up") || !rest.empty()) {
        return failure("usage: key NAME down|up");
    }
    // Rebuilt from the parsed words, so what is noted has single spaces however the command was
    // typed.
    front_.noteInput("key " + name + " " + direction);
    runtime_.setKeyHeld(name, direction == "down");
    return {{"ok", true}};
}

Json ControlSession::focus(std::string& rest) {
    std::string value = firstWord(rest);
    if ((value != "true" && value != "false") || !rest.empty()) {
        return failure("usage: focus true|false");
    }
    front_.notifyFocus(value == "true");
    return {{"ok", true}};
}

Json ControlSession::load(std::string& rest) {
    std::string name = firstWord(rest);
    if (name.empty() || !rest.empty()) {
        return failure("usage: load NAME");
    }
    runtime_.loadScene(name);
    // Loads happen at the end of a frame.
    return runFrames(1);
}

Json ControlSession::events(std::string& /*rest*/) {
    return {{"ok", true}, {"events", runtime_.events().drain()}};
}

Json ControlSession::state(std::string& /*rest*/) {
    return {{"ok", true}, {"state", access_.state()}};
}

Json ControlSession::draw(std::string& rest) {
    if (!rest.empty()) {
        return failure("draw takes nothing");
    }
    // As a front end draws it: with the input's marks on it.
    DrawList list = runtime_.drawList();
    input_.mark(list);
    return {{"ok", true}, {"draw", drawListJson(list)}};
}

Json ControlSession::quit(std::string& /*rest*/) {
    // Set before the shutdown and kept even when the reply is a failure.
    finished_ = true;
    shutDown();
    // The run ends either way; the reply says what did not survive it.
    return shutdownError_.empty() ? Json{{"ok", true}} : failure(shutdownError_);
}

// The count is tested before advance(), so no frame runs beyond it. A frame in which the game
// quits has still been run: with a quit in the third of 10 frames, three are run and the loop
// ends.
Json ControlSession::runFrames(std::uint64_t frames) {
    for (std::uint64_t i = 0; i < frames && advance(); ++i) {
    }
    Json reply = clock();
    if (gameQuit_) {
        reply["quit"] = true;
    }
    return reply;
}

bool ControlSession::advance() {
    return advance(frameSeconds_);
}

// Returns false both when the game had quit before, where nothing runs, and when it quits in this
// very frame, where the frame has run and the shutdown follows at once. Callers stop on false
// either way.
bool ControlSession::advance(double seconds) {
    if (gameQuit_) {
        return false;
    }
    front_.step(seconds);
    if (runtime_.quitRequested()) {
        gameQuit_ = true;
        shutDown();
    }
    return !gameQuit_;
}

Json ControlSession::runSeconds(double seconds) {
    const double target = runtime_.time() + seconds;
    std::uint64_t frames = 0;
    // The same tolerance as the routines' waits: 0.4 s at 60 fps is 24 frames.
    while (runtime_.time() + static_cast<double>(frames) * frameSeconds_ + 1e-6 < target) {
        if (++frames > kMaxFramesPerCommand) {
            char limit[32];
            std::snprintf(limit, sizeof limit, "%g", static_cast<double>(kMaxFramesPerCommand) * frameSeconds_);
            return failure("wait runs at most " + std::to_string(kMaxFramesPerCommand) + " frames at a time (" + limit +
                           " s at this frame rate)");
        }
    }
    // A wait of 0, or one shorter than the tolerance, comes here and reports the clock unchanged.
    if (frames == 0) {
        return clock();
    }
    return runFrames(frames);
}

Json ControlSession::press(std::string& rest) {
    const std::string call = firstWord(rest);
    if (call.empty() || call.find('.') == std::string::npos) {
        return failure("usage: press Class.operation");
    }
    const ButtonPress press = input_.pressOperation(call);
    // Handled before the other faults, because there is no button then and the next step reads the
    // button's path.
    if (press.fault == ButtonPress::Fault::NoButton) {
        return failure("no shown, interactable button is bound to " + printableName(call));
    }
    const std::string path = printableName(press.button->gameObject().path(), 400);
    // Without a default label a compiler can warn when a new Fault is left out. NoButton has
    // returned already and is listed to keep the switch complete.
    switch (press.fault) {
    case ButtonPress::Fault::None:
    case ButtonPress::Fault::NoButton:
        break;
    case ButtonPress::Fault::NoArea:
        return failure("press " + call + ": " + path + " has no area on the canvas");
    case ButtonPress::Fault::OffCanvas:
        return failure("press " + call + ": " + path + " is off the canvas");
    case ButtonPress::Fault::Covered:
        return failure("press " + call + ": " + path + " is covered by " +
                       (press.cover != nullptr ? printableName(press.cover->path(), 400) : std::string("nothing")));
    }
    return {{"ok", true}, {"button", press.button->gameObject().path()}};
}

Json ControlSession::tap(std::string& rest) {
    double pointX = 0.0;
    double pointY = 0.0;
    // && works from left to right, so X is read before Y. A missing number gives an empty word,
    // which readDecimal refuses.
    const bool parsed = readDecimal(firstWord(rest), pointX) && readDecimal(firstWord(rest), pointY);
    if (!parsed || !rest.empty()) {
        return failure("usage: tap X Y (canvas pixels, decimal numbers)");
    }
    // Narrowed before the canvas test, so that the test sees the very point that is tapped:
    // 1079.99999 lies on the canvas as a double but rounds to 1080 as a float, and is refused.
    const auto x = static_cast<float>(pointX);
    const auto y = static_cast<float>(pointY);
    if (!onCanvas(x, y)) {
        return failure("tap takes a point on the 1080 x 1920 canvas");
    }
    const HitResult hit = input_.tapAt(Vec2{x, y});
    // A tap that presses no button is still a tap made, so ok stays true and `button` is null.
    Json reply = {{"ok", true}, {"button", hit.pressed != nullptr ? Json(hit.target->path()) : Json(nullptr)}};
    if (hit.covered()) {
        reply["covered"] = hit.target->path();
    }
    return reply;
}

// Checks from the outside in, each step with its own error: the dot, the class, the operation, a
// live component, then the argument. Nothing is invoked until all of them hold.
Json ControlSession::call(std::string& rest) {
    const std::string name = firstWord(rest);
    const std::string& argument = rest;
    const bool hasArgument = !rest.empty();
    const auto dot = name.find('.');
    if (dot == std::string::npos) {
        return failure("usage: call Class.operation [ARG]");
    }
    // The first dot splits the name, so "A.b" looks for operation "b" in class "A".
    const TypeInfo* type = runtime_.types().find(name.substr(0, dot));
    if (type == nullptr) {
        return failure("unknown class " + quotedName(name.substr(0, dot)));
    }
    const OpInfo* op = type->findOp(name.substr(dot + 1));
    if (op == nullptr) {
        return failure("unknown operation " + quotedName(name));
    }
    // The operation acts on one component, the first that the runtime finds of this class.
    Component* component = runtime_.findFirst(*type);
    if (component == nullptr) {
        return failure("no live " + type->name);
    }
    Json value;
    if (hasArgument) {
        std::string problem;
        auto parsed = parseArgument(argument, problem);
        if (!parsed) {
            return failure(name + ": " + problem);
        }
        value = std::move(*parsed);
    }
    // A null pointer means that no argument was given. An argument written as null is passed as a
    // pointer to a JSON null, so the operation can tell the two apart.
    if (auto error = op->invoke(*component, hasArgument ? &value : nullptr); !error.empty()) {
        return failure(name + ": " + error);
    }
    return {{"ok", true}};
}

Json ControlSession::pref(std::string& rest) {
    // After the game quit the store has been flushed for the last time.
    if (gameQuit_ && rest.find_first_of(" \t") != std::string::npos) {
        return failure("the game has quit");
    }
    std::string key = firstWord(rest);
    if (key.empty()) {
        return failure("usage: pref KEY [int N|string S]");
    }
    if (rest.empty()) {
        return {{"ok", true}, {"value", preferences_.value(key)}};
    }
    std::string kind = firstWord(rest);
    if (kind == "int") {
        std::string problem;
        const auto number = parseJson(rest, problem);
        std::int32_t value = 0;
        // The text has to be JSON and the codec has to accept it as an int32; the store is not
        // touched unless both succeed.
        if (!number || !Codec<std::int32_t>::read(value, *number, NullResolver{}).empty()) {
            return failure("pref KEY int takes a 32-bit integer");
        }
        preferences_.setInt(key, value);
    } else if (kind == "string") {
        std::string problem;
        const auto parsed = parseJson(rest, problem);
        // A quoted JSON string is stored without its quotes and with its escapes resolved; other
        // text is stored as typed. So both "5" in quotes and a bare 5 store the text 5, and
        // nothing after `string` stores an empty text.
        preferences_.setString(key, parsed && parsed->is_string() ? parsed->get<std::string>() : rest);
    } else {
        return failure("usage: pref KEY [int N|string S]");
    }
    // Read back from the store, so the reply shows what it holds now and not what was asked for.
    return {{"ok", true}, {"value", preferences_.value(key)}};
}

Json ControlSession::http(std::string& rest) {
    // The status, then the response body as it came, to the end of the line.
    const auto split = rest.find(' ');
    // Cut at the first space instead of through firstWord, which would eat the blanks at the start
    // of a body.
    const std::string word = rest.substr(0, split);
    HttpResult result;
    if (word == "fail" && split == std::string::npos) {
        result.error = "no connection";
    } else if (word.size() == 3 && word.find_first_not_of("0123456789") == std::string::npos && word[0] >= '1' &&
               word[0] <= '5') {
        // Three digits have been checked, the first from 1 to 5, so stoi cannot throw here.
        result.status = std::stoi(word);
        // An error status keeps its status and body beside the error text: "http 503 busy" gives
        // status 503, an error, and the body "busy".
        if (result.status >= 400) {
            result.error = "the server answered with status " + word;
        }
        if (split != std::string::npos) {
            result.body = rest.substr(split + 1);
        }
    } else {
        return failure("usage: http STATUS [BODY]|fail (STATUS from 100 to 599)");
    }
    // A front end without the headless client takes the same way as one with nothing pending: no
    // url, and nothing queued.
    const auto url = http_ != nullptr ? http_->answer(result) : std::nullopt;
    if (!url) {
        return failure("no http request is pending");
    }
    // Delivered in the input step of the next frame, as a response would be.
    runtime_.queueInput([http = http_] { http->deliver(); });
    return {{"ok", true}, {"url", *url}};
}

Json ControlSession::ads(std::string& rest) {
    if (ads_ == nullptr) {
        return failure("ads: these are the window's house ads, which answer by themselves");
    }
    std::string answered;
    // The whole rest is handed over unsplit; an empty result means that it was accepted, and
    // `answered` then goes into the reply.
    const std::string error = ads_->answer(rest, answered);
    if (!error.empty()) {
        return failure(error);
    }
    return {{"ok", true}, {"answered", answered}};
}

Json ControlSession::bridge(std::string& rest) {
    const std::string word = firstWord(rest);
    std::uint64_t calls = 1;
    // The wording is checked before the bridge is, so a mistyped command gets the usage text on
    // every front end.
    if (word != "fail" || (!rest.empty() && !parseCount(rest, calls))) {
        return failure("usage: bridge fail [N] (the N-th bridge call from now fails; default 1, the next)");
    }
    if (bridge_ == nullptr) {
        return failure("bridge fail: this front end has no recording bridge");
    }
    bridge_->failNext(calls);
    return {{"ok", true}};
}

Json ControlSession::games(std::string& rest) {
    const std::string kind = firstWord(rest);
    const std::string value = firstWord(rest);
    // Each kind goes with its own pair of values, so "games signin true" is refused, as is an
    // unknown kind.
    const bool known = (kind == "signin" || kind == "report") ? (value == "ok" || value == "fail")
                       : kind == "signedin"                   ? (value == "true" || value == "false")
                                                              : false;
    if (!known || !rest.empty()) {
        return failure("usage: games signin ok|fail, games report ok|fail or games signedin true|false");
    }
    if (games_ == nullptr) {
        return failure("games " + kind + ": this front end's games service gives its own results");
    }
    // Sets a state and has no failure to report, while the other two kinds answer a request and
    // may return an error.
    if (kind == "signedin") {
        games_->setSignedIn(value == "true");
        return {{"ok", true}};
    }
    const std::string error =
        kind == "signin" ? games_->answerSignIn(value == "ok") : games_->answerReport(value == "ok");
    return error.empty() ? Json{{"ok", true}} : failure(error);
}

void ControlSession::shutDown() {
    if (shutDown_) {
        return;
    }
    // Set before the hook runs, so a call that comes back here in the meantime returns at once.
    shutDown_ = true;
    if (shutdownHook_) {
        // The hook stands in for the host's shutdown, which is then not called from here. The text
        // it returns is what the quit reply reports, empty when there is nothing to report.
        shutdownError_ = shutdownHook_();
    } else {
        front_.host().shutDown();
        shutdownError_ = front_.host().unsavedPreferences().value_or("");
    }
    // Emitted once, after the outcome of the shutdown is known. The events command still works
    // after the game has quit, so this event can be read.
    runtime_.events().emit("quit");
}

}  // namespace quibbix
