#include "headless/Replay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace quibbix {

namespace {

using Json = nlohmann::json;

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
        if (!scene->is_string() || scene->get<std::string>().empty()) {
            problem = "the header's \"scene\" is not a scene name or file";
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
                problem = "the header's preference \"" + key + "\" is neither a 32-bit integer nor a string";
                return false;
            }
        }
        replay.preferences = *prefs;
    }
    return true;
}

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
    if (step.frame < previousFrame) {
        problem = "frame " + std::to_string(step.frame) + " comes after frame " + std::to_string(previousFrame);
        return false;
    }
    if (!step.seconds) {
        step.command = command->get<std::string>();
    }
    return true;
}

std::string_view firstWord(std::string_view command) {
    const auto begin = command.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    command.remove_prefix(begin);
    return command.substr(0, command.find_first_of(" \t"));
}

}  // namespace

bool isPlayerInput(std::string_view command) {
    static constexpr std::array<std::string_view, 10> kInputs = {"step", "wait", "tap", "press", "key",
                                                                 "focus", "http", "games", "ads", "bridge"};
    return std::find(kInputs.begin(), kInputs.end(), firstWord(command)) != kInputs.end();
}

bool isHttpAnswer(std::string_view command) {
    return firstWord(command) == "http";
}

bool isRead(std::string_view command) {
    static constexpr std::array<std::string_view, 4> kReads = {"get", "state", "events", "draw"};
    return std::find(kReads.begin(), kReads.end(), firstWord(command)) != kReads.end();
}

std::string replayLeftItsRecording(const std::vector<ReplayStep>& steps, std::size_t index, std::uint64_t frame) {
    const std::string what = steps[index].seconds ? "a frame" : steps[index].command;
    return "the replay has left its recording at command " + std::to_string(index + 1) + " (" + what +
           "): the game is at frame " + std::to_string(frame) + ", the recording at " +
           std::to_string(steps[index].frame);
}

std::optional<Replay> readReplay(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read the replay " + file.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return parseReplay(in, "the replay " + file.string(), error);
}

std::optional<Replay> parseReplay(std::istream& in, const std::string& name, std::string& error) {
    Replay replay;
    std::string text;
    std::size_t number = 0;
    bool header = false;
    while (std::getline(in, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (text.empty()) {
            continue;
        }
        std::string problem;
        const Json line = Json::parse(text, nullptr, false);
        if (line.is_discarded()) {
            problem = "not JSON";
        } else if (!header) {
            header = readHeader(line, replay, problem);
        } else {
            ReplayStep step;
            if (readStep(line, replay.steps.empty() ? 0 : replay.steps.back().frame, step, problem)) {
                replay.steps.push_back(std::move(step));
            }
        }
        if (!problem.empty()) {
            error = name + ", line " + std::to_string(number) + ": " + problem;
            return std::nullopt;
        }
    }
    if (!header) {
        error = name + " is empty: it has no header line";
        return std::nullopt;
    }
    return replay;
}

bool ReplayRecorder::open(const std::filesystem::path& file, const Replay& header, std::string& error) {
    file_.open(file, std::ios::binary | std::ios::trunc);
    if (!file_) {
        error = "cannot write the replay " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    out_ = &file_;
    writeHeader(header);
    return true;
}

void ReplayRecorder::openInMemory(const Replay& header) {
    out_ = &memory_;
    writeHeader(header);
}

void ReplayRecorder::writeHeader(const Replay& header) {
    Json line{{"seed", header.seed},
              {"fps", header.fps},
              {"version", header.version},
              {"scene", header.scene},
              {"prefs", header.preferences}};
    if (header.madeBy != "headless") {
        line["by"] = header.madeBy;
    }
    *out_ << line.dump() << '\n' << std::flush;
}

void ReplayRecorder::record(std::uint64_t frame, const std::string& command) {
    // A line that is not UTF-8 is refused whole by the session and changes
    // nothing, so it is left out rather than written as something else.
    std::string text;
    try {
        text = Json{{"frame", frame}, {"command", command}}.dump();
    } catch (const Json::exception&) {
        return;
    }
    *out_ << text << '\n' << std::flush;
}

void ReplayRecorder::recordFrame(std::uint64_t frame, double seconds) {
    *out_ << Json{{"frame", frame}, {"seconds", seconds}}.dump() << '\n' << std::flush;
}

}  // namespace quibbix
