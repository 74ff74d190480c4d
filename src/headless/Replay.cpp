/*
 * Reads, checks and writes replays, which are text with one JSON object per line: a header, then
 * steps in frame order. Reading pulls bounded lines from a stream, parses each and hands it to the
 * header or step check; the first fault ends it with a reason naming the line, except for a last
 * line cut short, which is only noted. Writing funnels every line through one method that counts
 * lines and bytes, and it is there that a failure stops the recording. Both directions share one
 * length limit, so the recorder writes no line the reader would find too long.
 */
#include "headless/Replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <system_error>

#include "engine/JsonInput.h"
#include "engine/Runtime.h"
#include "headless/ControlSession.h"

namespace quibbix {

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// The words carry their article because the callers put them straight after "is" in a message. A
// regular file is not expected here: callers test for that first.
std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

// A replay comes from someone else: its start scene is one of the game's
// scenes by name, or a scene file below the folder it is played in, never
// anything that would wait on a reader or reach outside.
std::string sceneRefused(const std::string& scene) {
    // The result is the reason for refusing, empty when the scene is accepted; "none" is accepted
    // before the other checks.
    if (scene == "none") {
        return "";
    }
    // Without the cast, a platform with signed char would see the bytes of non-ASCII UTF-8 as
    // negative: 0xC3 would be -61, below 0x20, and count as a control character.
    const bool control = std::any_of(scene.begin(), scene.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    if (scene.empty() || scene.size() > 1024 || control || firstInvalidUtf8(scene) != std::string::npos) {
        return quotedName(scene) + " is not a name";
    }
    const fs::path path(scene);
    if (path.is_absolute()) {
        return quotedName(scene) + " is an absolute path";
    }
    // Whole path parts are compared, so "a/../b" is refused while "a..b" passes as an ordinary
    // name.
    for (const auto& part : path) {
        if (part == "..") {
            return quotedName(scene) + " leaves the folder by \"..\"";
        }
    }
    struct stat info {};
    // Only a name ending in .json is looked up on disk. stat() follows links, so a link to a FIFO
    // is reported as a FIFO, and a file that does not exist passes this check.
    if (path.extension() == ".json" && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return quotedName(scene) + " is " + kindOf(info.st_mode);
    }
    return "";
}

// Fields go into `replay` as they pass, so after a false return it may be half filled and must be
// dropped, as parseReplay does. Each false return sets `problem`. "seed", "fps" and "version" are
// required; "scene", "by" and "prefs" may be absent and then leave the member as it was.
bool readHeader(const Json& line, Replay& replay, std::string& problem) {
    if (!line.is_object()) {
        problem = "the first line is not the header {\"seed\":..,\"fps\":..,\"version\":..}";
        return false;
    }
    const auto seed = line.find("seed");
    if (seed == line.end() || !seed->is_number_unsigned()) {
        problem = "the header's \"seed\" is not a whole number";
        return false;
    }
    const auto fps = line.find("fps");
    // Both ends count: 1 and 1000 are accepted, 0.5 and 1000.5 are not.
    if (fps == line.end() || !fps->is_number() || !std::isfinite(fps->get<double>()) || fps->get<double>() < 1.0 ||
        fps->get<double>() > 1000.0) {
        problem = "the header's \"fps\" is not a number from 1 to 1000";
        return false;
    }
    const auto version = line.find("version");
    if (version == line.end() || !version->is_string()) {
        problem = "the header's \"version\" is not a string";
        return false;
    }
    replay.seed = seed->get<std::uint64_t>();
    replay.fps = fps->get<double>();
    replay.version = version->get<std::string>();
    if (const auto scene = line.find("scene"); scene != line.end()) {
        const std::string why = scene->is_string() ? sceneRefused(scene->get<std::string>()) : "not a string";
        if (!why.empty()) {
            problem = "the header's \"scene\" is not a scene name or file: " + why;
            return false;
        }
        replay.scene = scene->get<std::string>();
    }
    if (const auto by = line.find("by"); by != line.end()) {
        if (!by->is_string() || (*by != "headless" && *by != "window")) {
            problem = "the header's \"by\" is neither \"headless\" nor \"window\"";
            return false;
        }
        replay.madeBy = by->get<std::string>();
    }
    if (const auto prefs = line.find("prefs"); prefs != line.end()) {
        if (!prefs->is_object()) {
            problem = "the header's \"prefs\" is not an object";
            return false;
        }
        for (const auto& [key, value] : prefs->items()) {
            const bool isInt = value.is_number_integer() && value.get<std::int64_t>() >= INT32_MIN &&
                               value.get<std::int64_t>() <= INT32_MAX;
            if (!isInt && !value.is_string()) {
                problem = "the header's preference " + quotedName(key) + " is neither a 32-bit integer nor a string";
                return false;
            }
        }
        replay.preferences = *prefs;
    }
    return true;
}

// `previousFrame` is the frame of the step before, 0 for the first one. As in the header check, a
// false return sets `problem` and may leave `step` half filled.
bool readStep(const Json& line, std::uint64_t previousFrame, ReplayStep& step, std::string& problem) {
    if (!line.is_object()) {
        problem = "not an object {\"frame\":..,\"command\":..} or {\"frame\":..,\"seconds\":..}";
        return false;
    }
    const auto frame = line.find("frame");
    if (frame == line.end() || !frame->is_number_unsigned()) {
        problem = "\"frame\" is not a whole number";
        return false;
    }
    const auto command = line.find("command");
    const auto seconds = line.find("seconds");
    if (seconds != line.end() && command != line.end()) {
        problem = "a line has \"command\" or \"seconds\", not both";
        return false;
    }
    // A step is one of two kinds, a frame with its length in seconds or a command. Whether
    // `step.seconds` holds a value tells them apart from here on.
    if (seconds != line.end()) {
        if (!seconds->is_number() || !std::isfinite(seconds->get<double>()) || seconds->get<double>() < 0.0 ||
            seconds->get<double>() > kLongestReplayFrame) {
            problem = "\"seconds\" is not a number from 0 to " + Json(kLongestReplayFrame).dump();
            return false;
        }
        step.seconds = seconds->get<double>();
    } else if (command == line.end() || !command->is_string()) {
        problem = "\"command\" is not a string";
        return false;
    }
    step.frame = frame->get<std::uint64_t>();
    // Equal frames are allowed, since several commands can fall on one frame: after frame 120,
    // another 120 is accepted and 119 is refused.
    if (step.frame < previousFrame) {
        problem = "frame " + std::to_string(step.frame) + " comes after frame " + std::to_string(previousFrame);
        return false;
    }
    if (!step.seconds) {
        step.command = command->get<std::string>();
    }
    return true;
}

// How a line ended: by a line feed, by the end of the stream after some text, by passing the
// length limit, or with nothing left to read. Unended is kept apart from Whole because only an
// unended line may be forgiven as a cut one.
enum class LineEnd { Whole, Unended, TooLong, None };

// One line of at most kLongestReplayLine bytes: what a longer one holds is
// never kept.
LineEnd readLine(std::istream& in, std::string& text) {
    text.clear();
    // Reading from the buffer directly leaves the stream's own eof and fail flags untouched, so
    // callers must go by the LineEnd returned.
    std::streambuf& source = *in.rdbuf();
    for (;;) {
        // Kept as an int: the byte 0xFF arrives as 255 and cannot be mistaken for the end of the
        // stream.
        const int c = source.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            return text.empty() ? LineEnd::None : LineEnd::Unended;
        }
        if (c == '\n') {
            return LineEnd::Whole;
        }
        // Tested after the line feed and before the append, so a line of exactly 4 MiB (4,194,304
        // bytes) still passes and one more byte gives TooLong. The rest of such a line stays
        // unread in the stream.
        if (text.size() == kLongestReplayLine) {
            return LineEnd::TooLong;
        }
        text.push_back(static_cast<char>(c));
    }
}

}  // namespace

bool isPlayerInput(std::string_view command) {
    return ControlSession::useOf(command) == CommandUse::PlayerInput;
}

bool isHttpAnswer(std::string_view command) {
    return ControlSession::nameOf(command) == "http";
}

bool isRead(std::string_view command) {
    return ControlSession::useOf(command) == CommandUse::Read;
}

// `index` counts from 0 and must be inside `steps`; the message counts from 1, so index 4 is shown
// as command 5.
std::string replayLeftItsRecording(const std::vector<ReplayStep>& steps, std::size_t index, std::uint64_t frame) {
    const std::string what = steps[index].seconds ? "a frame" : printableName(steps[index].command);
    return "the replay has left its recording at command " + std::to_string(index + 1) + " (" + what +
           "): the game is at frame " + std::to_string(frame) + ", the recording at " +
           std::to_string(steps[index].frame);
}

std::optional<Replay> readReplay(const fs::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read the replay " + printableName(file.string(), 4096) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return parseReplay(in, "the replay " + printableName(file.string(), 4096), error);
}

std::optional<Replay> parseReplay(std::istream& in, const std::string& name, std::string& error) {
    Replay replay;
    std::string text;
    std::size_t number = 0;
    bool header = false;
    for (LineEnd end = readLine(in, text); end != LineEnd::None; end = readLine(in, text)) {
        // Counted before blank lines are skipped, so the number in a message matches what a text
        // editor shows.
        ++number;
        if (end == LineEnd::TooLong) {
            error = name + ", line " + std::to_string(number) + ": longer than " +
                    std::to_string(kLongestReplayLine >> 20U) + " MiB";
            return std::nullopt;
        }
        // Accepts files with CRLF line ends: readLine stops at the line feed and leaves the
        // carriage return in the text.
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (text.empty()) {
            continue;
        }
        std::string problem;
        bool tooDeep = false;
        const std::optional<Json> line = parseJson(text, problem, &tooDeep);
        if (!line) {
            if (end == LineEnd::Unended && !tooDeep && header) {
                // The recording was stopped mid-write: what came before is whole.
                replay.cut = name + " ends in a cut line " + std::to_string(number);
                break;
            }
            problem = tooDeep ? problem : "not JSON: " + problem;
        } else if (!header) {
            // A refused header leaves `header` false but sets `problem`, so the check below
            // returns before a next line could be tried as the header.
            header = readHeader(*line, replay, problem);
        } else {
            ReplayStep step;
            if (readStep(*line, replay.steps.empty() ? 0 : replay.steps.back().frame, step, problem)) {
                replay.steps.push_back(std::move(step));
            }
        }
        if (!problem.empty()) {
            error = name + ", line " + std::to_string(number) + ": " + problem;
            return std::nullopt;
        }
    }
    // Reached only when the stream held nothing but blank lines or nothing at all; a bad first
    // line has already returned above.
    if (!header) {
        error = name + " is empty: it has no header line";
        return std::nullopt;
    }
    return replay;
}

std::vector<std::string> replayWarnings(const Replay& replay) {
    std::vector<std::string> warnings;
    if (!replay.cut.empty()) {
        warnings.push_back(replay.cut + ": played up to the line before");
    }
    if (replay.version != Runtime::version()) {
        warnings.push_back("the replay was made by version " + printableName(replay.version) + ", this is " +
                           Runtime::version() + ": it may not end the same");
    }
    return warnings;
}

namespace {

// A path with the links at its end followed, also one that leads nowhere
// yet, then made absolute and plain: two names of one file that is not there
// yet give the same.
fs::path resolved(fs::path path) {
    std::error_code error;
    // The count of 40 ends a loop of links that point at each other. Links are followed by hand
    // because one whose target is missing counts as missing itself and would keep its own name
    // below.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            break;
        }
        // A relative target counts from the folder the link is in: /a/rec pointing to new.jsonl
        // becomes /a/new.jsonl.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    const fs::path plain = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? path.lexically_normal() : plain;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    struct stat first {};
    struct stat second {};
    const bool aThere = ::stat(a.c_str(), &first) == 0;
    const bool bThere = ::stat(b.c_str(), &second) == 0;
    // Device and inode together identify a file, so hard links and symbolic links to it match
    // however the paths are spelled.
    if (aThere && bThere) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    // When just one of the two can be found they cannot be the same file. With neither there, only
    // the resolved names are left to compare.
    return !aThere && !bThere && resolved(a) == resolved(b);
}

}  // namespace

std::optional<std::string> recordTargetRefused(const fs::path& file,
                                               const std::vector<std::pair<fs::path, std::string>>& kept) {
    for (const auto& [other, what] : kept) {
        // An empty path in `kept` is skipped, so a caller may pass one for a file it does not use.
        if (!other.empty() && sameFile(file, other)) {
            return "--record " + printableName(file.string(), 4096) + " would replace " + what + " " +
                   printableName(other.string(), 4096) + "; record to another file";
        }
    }
    return std::nullopt;
}

ReplayRecorder::~ReplayRecorder() {
    close();
}

// May be called again at no cost, as fd_ is reset. memory_ and failure_ are left alone, so text()
// and failure() still answer after the recording has ended.
void ReplayRecorder::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    inMemory_ = false;
}

void ReplayRecorder::openInMemory(const Replay& header) {
    close();
    inMemory_ = true;
    memory_.clear();
    lines_ = 0;
    bytes_ = 0;
    failure_.clear();
    // The result is not passed on: a header that could not be kept shows as isOpen() being false,
    // with the reason in failure().
    writeLine(replayHeaderLine(header));
}

bool ReplayRecorder::open(const fs::path& file, const Replay& header, std::string& error) {
    const std::string name = printableName(file.string(), 4096);
    struct stat info {};
    // A name that does not exist yet makes stat() fail and goes on to be created; something
    // already there that is not a regular file is refused without being opened.
    if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = "cannot write the replay " + name + ": it is " + kindOf(info.st_mode) + ", not a regular file";
        return false;
    }
    // Not truncated before it is known to be a regular file; non-blocking so
    // that a FIFO put there since never waits for a reader.
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = "cannot write the replay " + name + ": " + std::strerror(errno);
        return false;
    }
    // Asked again of the descriptor, because the path may have come to name something else between
    // stat() and open(), while the descriptor stays with the file it opened.
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "cannot write the replay " + name + ": it is " + kindOf(info.st_mode) + ", not a regular file";
        close();
        return false;
    }
    if (::ftruncate(fd_, 0) != 0) {
        error = "cannot write the replay " + name + ": " + std::strerror(errno);
        close();
        return false;
    }
    file_ = file;
    lines_ = 0;
    // Has to match the file, just emptied: writeLine later uses bytes_ as the length to cut back
    // to.
    bytes_ = 0;
    failure_.clear();
    // On failure writeLine has already closed the descriptor and put its text in failure_.
    if (!writeLine(replayHeaderLine(header))) {
        error = failure_;
        return false;
    }
    return true;
}

bool ReplayRecorder::record(std::uint64_t frame, const std::string& command) {
    if (!isOpen()) {
        return false;
    }
    const auto line = replayCommandLine(frame, command);
    // Where replayCommandLine gives no line for a command, nothing is written and this still
    // counts as success, so the recording goes on.
    return !line || writeLine(*line);
}

bool ReplayRecorder::recordFrame(std::uint64_t frame, double seconds) {
    return isOpen() && writeLine(replayFrameLine(frame, seconds));
}

// Keeps lines_ and bytes_ equal to what has been recorded as whole lines: both move only once a
// line is completely out. A failure of any kind closes the recorder, and isOpen() then makes later
// calls to record return false.
bool ReplayRecorder::writeLine(std::string line) {
    const std::uint64_t number = lines_ + 1;
    std::string reason;
    // Measured before the line feed is added, the same way the reader measures. A line refused
    // here leaves memory_ as it was, so text() still holds only whole lines.
    if (line.size() > kLongestReplayLine) {
        reason = "the line is longer than a replay's " + std::to_string(kLongestReplayLine >> 20U) + " MiB";
    } else if (inMemory_) {
        line += '\n';
        memory_ += line;
    } else {
        line += '\n';
        // write() may take only part of the line, so the loop goes on from `done`. A call
        // interrupted by a signal (EINTR) matches none of the branches and is simply tried again,
        // while a result of 0 is made a failure so that the loop cannot spin.
        for (std::size_t done = 0; done < line.size() && reason.empty();) {
            const ssize_t wrote = ::write(fd_, line.data() + done, line.size() - done);
            if (wrote > 0) {
                done += static_cast<std::size_t>(wrote);
            } else if (wrote < 0 && errno != EINTR) {
                reason = std::strerror(errno);
            } else if (wrote == 0) {
                reason = "nothing was written";
            }
        }
    }
    if (reason.empty()) {
        ++lines_;
        bytes_ += line.size();
        return true;
    }
    // The lines before stay whole, so the replay still plays up to here;
    // where the cut line cannot be taken off, the reader stops before it.
    if (fd_ >= 0) {
        // If three lines take 300 bytes and the fourth fails after 50 of its own, the file is cut
        // from 350 back to 300.
        [[maybe_unused]] const int dropped = ::ftruncate(fd_, static_cast<off_t>(bytes_));
    }
    // Remembered first because close() resets the flag that picks the message below.
    const bool inMemory = inMemory_;
    close();
    const std::string name = printableName(file_.string(), 4096);
    if (number == 1) {
        // The caller's to report, as a bad start.
        failure_ = "cannot write the replay " + name + ": " + reason;
        return false;
    }
    if (inMemory) {
        failure_ = "cannot keep line " + std::to_string(number) + " of the replay: " + reason;
        return false;
    }
    failure_ = "cannot write line " + std::to_string(number) + " of the replay " + name + ": " + reason +
               "; the recording stopped there";
    std::fprintf(stderr, "quibbix: %s\n", failure_.c_str());
    return false;
}

}  // namespace quibbix
