/*
 * Turns raw player names and scores into a ranked board and carries each report through to disk. A
 * report enters through record(), which cleans the name, queues it in kept_ and calls save();
 * retryKept() and flush() lead to the same save(). With a path set, save() runs write(), which
 * locks, rereads the file, merges the queue into it and replaces it. kept_ is emptied only once
 * that succeeds, while entries_ is what callers see in either case. Names have one cleaned form,
 * and parse(), merged() and placeOf() all match players by it.
 */
#include "services/LocalLeaderboard.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/JsonInput.h"
#include "services/AtomicFile.h"

namespace quibbix {

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& path) {
    return quotedName(path.string(), 4096);
}

// Characters that would reorder, split or hide what follows them on a row.
bool isInvisibleControl(char32_t c) {
    // U+0080 to U+009F are control codes, and U+202E, for example, makes the text after it run
    // right to left. ASCII controls are not listed here because keptForm() tests for them itself.
    return (c >= 0x80 && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029 || c == 0xFEFF;
}

// The code point at `i` and its length, or nothing for a byte that does not
// start a well-formed UTF-8 sequence.
std::optional<char32_t> decodeAt(std::string_view text, std::size_t i, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A stray continuation byte (0x80 to 0xBF) is also given length 2 here; the validity check
    // below then rejects it and sets the length back to 1, so the caller steps over just that
    // byte.
    length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (i + length > text.size() || firstInvalidUtf8(text.substr(i, length)) != std::string_view::npos) {
        length = 1;
        return std::nullopt;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For E2 80 AE, 0xE2 gives 2, the next byte makes it 0x80 and the last 0x202E.
    char32_t c = length == 1 ? lead : lead & (0x7FU >> length);
    for (std::size_t k = 1; k < length; ++k) {
        c = (c << 6U) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
    }
    return c;
}

// One character as it is kept: itself, or an escape that shows what it was.
std::string keptForm(std::string_view text, std::size_t i, std::size_t& length) {
    const std::optional<char32_t> c = decodeAt(text, i, length);
    char buffer[12];
    if (!c) {
        // Going through unsigned char first keeps a byte such as 0xFF from being sign-extended,
        // which would print as FFFFFFFF where char is signed.
        std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
        return buffer;
    }
    switch (*c) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        break;
    }
    // A backslash is not escaped, so text that already holds an escape comes through unchanged.
    // Cleaning a clean name therefore gives the same name, which parse() relies on.
    if (*c < 0x20 || *c == 0x7F || isInvisibleControl(*c)) {
        std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(*c));
        return buffer;
    }
    return std::string(text.substr(i, length));
}

// Only the space counts: a tab at either end of a name is not trimmed but kept as \t.
bool isBlank(char c) {
    return c == ' ';
}

// Held for one read-merge-write; the kernel drops it if the game dies.
class HeldLock {
public:
    HeldLock(const fs::path& file, std::chrono::milliseconds wait) : attempt_(atomic_file::lockBeside(file, wait)) {}
    ~HeldLock() {
        // A negative descriptor means the lock was not obtained, so there is nothing to close.
        if (attempt_.fd >= 0) {
            ::close(attempt_.fd);
        }
    }
    // A copy would close the same descriptor a second time, by when the number might belong to
    // another file.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool held() const { return attempt_.fd >= 0; }
    const std::string& problem() const { return attempt_.problem; }

private:
    atomic_file::LockAttempt attempt_;
};

void sortBestFirst(std::vector<LocalLeaderboard::Entry>& entries) {
    // Names are unique on a board, so breaking ties by name gives one fixed order; write() needs
    // that to compare two boards entry by entry.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.score != b.score ? a.score > b.score : a.name < b.name; });
}

// Each player's best of `entries` and `reports`, best first.
std::vector<LocalLeaderboard::Entry> merged(std::vector<LocalLeaderboard::Entry> entries,
                                            const std::vector<LocalLeaderboard::Entry>& reports) {
    for (const auto& report : reports) {
        // A report added earlier in this loop is found too, so Ann with 10 and then 30 ends as one
        // entry of 30.
        auto kept = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == report.name; });
        if (kept == entries.end()) {
            entries.push_back(report);
        } else {
            kept->score = std::max(kept->score, report.score);
        }
    }
    sortBestFirst(entries);
    // Cut after sorting, so the lowest ranks drop out and the file written stays within the count
    // parse() accepts.
    if (entries.size() > LocalLeaderboard::kMostPlayers) {
        entries.resize(LocalLeaderboard::kMostPlayers);
    }
    return entries;
}

}  // namespace

LocalLeaderboard::LocalLeaderboard(fs::path file, Log& log, std::chrono::milliseconds lockWait)
    : file_(std::move(file)), log_(log), lockWait_(lockWait) {
    if (file_.empty()) {
        return;
    }
    // The overload with an error code does not throw; a folder that cannot be examined is treated
    // like one that does not exist.
    std::error_code error;
    // No folder yet: nothing to read, and the first report makes it.
    if (!fs::is_directory(file_.parent_path().empty() ? fs::path(".") : file_.parent_path(), error)) {
        return;
    }
    // Held until the constructor returns, so it covers the read below. If the wait runs out the
    // file is still read, but a bad one is not moved.
    HeldLock lock(file_, lockWait_);
    if (lock.held()) {
        // A write killed between creating its temporary file and renaming it
        // leaves the file behind; every write holds the lock.
        if (const int removed = atomic_file::removeTemporaries(file_); removed > 0) {
            log_.info("removed " + std::to_string(removed) + " unfinished leaderboard write(s) beside " +
                      quoted(file_));
        }
    }
    std::string problem;
    if (auto entries = readFile(lock.held(), problem)) {
        entries_ = std::move(*entries);
    } else {
        log_.error("leaderboard " + quoted(file_) + ": " + problem);
    }
}

LocalLeaderboard::~LocalLeaderboard() {
    // May write the file and log, so the Log passed in must outlive the board.
    flush();
}

std::string LocalLeaderboard::cleanName(std::string_view name) {
    // Past this nothing is kept anyway; a huge name costs no more than a long one.
    constexpr std::size_t kLongestInput = 1024;
    name = name.substr(0, kLongestInput);
    while (!name.empty() && isBlank(name.front())) {
        name.remove_prefix(1);
    }
    while (!name.empty() && isBlank(name.back())) {
        name.remove_suffix(1);
    }
    std::string out;
    std::size_t characters = 0;
    // Where the name is cut if it turns out too long: room is left for the "…".
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = 1;
        const std::string piece = keptForm(name, i, length);
        // An escape is drawn as wide as its characters.
        const std::size_t width = piece.size() == length ? 1 : piece.size();
        // The cut is a byte offset taken between whole pieces, so neither a UTF-8 sequence nor an
        // escape is split. With 24 letters it is set to 23 but not used; a 25th letter cuts back
        // to 23 plus the "…", 24 in all. Long names that share their first 23 letters thus become
        // one player.
        if (cut == std::string::npos && characters + width > kLongestName - 1) {
            cut = out.size();
        }
        characters += width;
        if (characters > kLongestName) {
            out.resize(cut);
            return out + "…";
        }
        out += piece;
        i += length;
    }
    return out;
}

std::optional<std::vector<LocalLeaderboard::Entry>> LocalLeaderboard::parse(const std::string& text,
                                                                            std::string& problem) {
    if (text.size() > kLargestFile) {
        problem = "larger than " + std::to_string(kLargestFile) + " bytes";
        return std::nullopt;
    }
    auto parsed = parseJson(text, problem);
    if (!parsed) {
        return std::nullopt;
    }
    const nlohmann::json& document = *parsed;
    // The order matters: operator[] on a const object is undefined for a key that is not there, so
    // contains() has to come first.
    if (!document.is_object() || document.size() != 1 || !document.contains("players") ||
        !document["players"].is_array()) {
        problem = "expected {\"players\": [...]}, got " + jsonPreview(document);
        return std::nullopt;
    }
    const nlohmann::json& players = document["players"];
    if (players.size() > kMostPlayers) {
        problem = "more than " + std::to_string(kMostPlayers) + " players";
        return std::nullopt;
    }
    std::vector<Entry> entries;
    std::set<std::string> seen;
    for (const auto& player : players) {
        // The JSON library holds non-negative integers as unsigned, so 9223372036854775808 passes
        // as an integer yet would turn negative as an int64_t; the last test refuses it. A score
        // of 42.0 is a float and is refused too.
        const bool shaped = player.is_object() && player.size() == 2 && player.contains("name") &&
                            player["name"].is_string() && player.contains("score") &&
                            player["score"].is_number_integer() &&
                            !(player["score"].is_number_unsigned() &&
                              player["score"].get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX));
        if (!shaped) {
            problem = "expected {\"name\": TEXT, \"score\": WHOLE NUMBER}, got " + jsonPreview(player);
            return std::nullopt;
        }
        std::string name = player["name"].get<std::string>();
        // Reports are matched by cleaned name, so an entry such as "Ann " could not be found again
        // and would stand beside a second "Ann".
        if (name.empty() || cleanName(name) != name) {
            problem = "the name " + quotedName(name) + " is not one the game writes";
            return std::nullopt;
        }
        // merged() updates the first match only, so a second entry would keep a stale score.
        if (!seen.insert(name).second) {
            problem = "the name " + quotedName(name) + " is there twice";
            return std::nullopt;
        }
        entries.push_back(Entry{std::move(name), player["score"].get<std::int64_t>()});
    }
    sortBestFirst(entries);
    return entries;
}

std::string LocalLeaderboard::serialise(const std::vector<Entry>& entries) {
    nlohmann::json players = nlohmann::json::array();
    for (const Entry& entry : entries) {
        players.push_back({{"name", entry.name}, {"score", entry.score}});
    }
    // dump() throws on invalid UTF-8, so the entries must hold cleaned names, in which stray bytes
    // are already escaped.
    return nlohmann::json{{"players", std::move(players)}}.dump(2) + "\n";
}

std::optional<std::vector<LocalLeaderboard::Entry>> LocalLeaderboard::readFile(bool locked, std::string& problem) {
    const atomic_file::ReadResult read = atomic_file::readWhole(file_, kLargestFile);
    // A missing file is an empty board, not a failure, so the first write can create it.
    if (read.missing) {
        return std::vector<Entry>{};
    }
    if (read.unreadable) {
        problem = "the file cannot be read (" + read.problem + "); it is left as it is";
        return std::nullopt;
    }
    std::string reason = read.problem;
    // A problem reported by the read itself skips parsing and goes straight to the unusable-file
    // handling below.
    if (reason.empty()) {
        if (auto entries = parse(read.text, reason)) {
            return entries;
        }
    }
    if (!locked) {
        // Another game may be moving it aside this moment.
        problem = "the file is unusable (" + reason + "); it is left as it is until a write can lock it";
        return std::nullopt;
    }
    std::string asideProblem;
    if (const auto aside = atomic_file::freeAsideName(file_, asideProblem)) {
        std::error_code error;
        fs::rename(file_, *aside, error);
        if (!error) {
            log_.error("leaderboard file " + quoted(file_) + " is unusable (" + reason + "); moved it aside to " +
                       quoted(*aside) + ", starting an empty board");
            // The old file now has another name, so an empty result lets the caller write a new
            // one without losing it.
            return std::vector<Entry>{};
        }
        asideProblem = "cannot rename it to " + quoted(*aside) + ": " + error.message();
    }
    // Left where it is, so it is not written over either.
    problem = "the file is unusable (" + reason + "); " + asideProblem;
    return std::nullopt;
}

std::optional<std::string> LocalLeaderboard::write() {
    if (!file_.parent_path().empty()) {
        std::error_code error;
        // Done before locking, since the lock file lies in this same folder. A folder that exists
        // already is no error.
        fs::create_directories(file_.parent_path(), error);
        if (error) {
            return "creating folder " + quoted(file_.parent_path()) + ": " + error.message();
        }
    }
    // Stays in scope through the read, the merge and the replacement; releasing it sooner would
    // let another game's scores be overwritten.
    const HeldLock lock(file_, lockWait_);
    if (!lock.held()) {
        return lock.problem();
    }
    // Another game on this folder may have written since.
    std::string problem;
    auto current = readFile(true, problem);
    if (!current) {
        return problem;
    }
    std::vector<Entry> entries = merged(*current, kept_);
    // With Ann at 50 in the file and a report of 42 the merge changes nothing, so the disk is left
    // alone and the report still counts as done.
    if (entries != *current) {
        if (auto failure = atomic_file::replaceFile(file_, serialise(entries))) {
            return failure;
        }
    }
    // Reached only when the file holds the merged board, so any earlier return leaves the reports
    // queued. Scores another game has written show up here as well.
    entries_ = std::move(entries);
    kept_.clear();
    return std::nullopt;
}

bool LocalLeaderboard::save(double now) {
    if (file_.empty()) {
        entries_ = merged(std::move(entries_), kept_);
        kept_.clear();
        return true;
    }
    const auto problem = write();
    if (!problem) {
        if (failures_ > 0) {
            log_.info("saved the leaderboard to " + quoted(file_) + " at last");
        }
        failures_ = 0;
        return true;
    }
    if (failures_ == 0) {
        log_.error("could not save the leaderboard to " + quoted(file_) + ": " + *problem +
                   "; the report is kept and tried again");
    }
    ++failures_;
    // Successive failures wait 1, 2, 4, 8, 16 and then 30 s, where doubling would give 32.
    backOff_ = failures_ == 1 ? kFirstRetry : std::min(backOff_ * 2.0, kLongestRetry);
    retryAt_ = now + backOff_;
    // Shown meanwhile, as if written.
    entries_ = merged(std::move(entries_), kept_);
    // kept_ is left filled for the next try. Merging the same reports again later does no harm,
    // because the merge takes the higher score.
    return false;
}

LocalLeaderboard::Report LocalLeaderboard::record(std::string_view player, std::int64_t score, double now) {
    std::string name = cleanName(player);
    if (name.empty()) {
        log_.error("leaderboard: a score of " + std::to_string(score) + " came without a player name");
        return Report::Refused;
    }
    // Queued before saving, so a failed try loses nothing. The save does not look at retryAt_: a
    // new report brings an immediate try that also carries the older ones, and a failure then
    // lengthens the wait.
    kept_.push_back(Entry{std::move(name), score});
    return save(now) ? Report::Saved : Report::Kept;
}

bool LocalLeaderboard::retryKept(double now) {
    return !kept_.empty() && now >= retryAt_ && save(now);
}

bool LocalLeaderboard::flush() {
    // No frame time is passed in, so retryAt_ stands in for it; save() uses the time only to
    // schedule the try after a failure.
    if (kept_.empty() || save(retryAt_)) {
        return true;
    }
    log_.error("the leaderboard's last " + std::to_string(kept_.size()) + " report(s) were never saved to " +
               quoted(file_));
    return false;
}

double LocalLeaderboard::idleSeconds(double now) const {
    // Clamped because a try can be overdue: due at 12 and asked at 10.5 gives 1.5, asked at 13
    // gives 0.
    return kept_.empty() ? std::numeric_limits<double>::infinity() : std::max(0.0, retryAt_ - now);
}

std::size_t LocalLeaderboard::placeOf(std::string_view player) const {
    // Cleaned as in record(), so a caller can pass the raw name. A blank one matches no entry and
    // gives 0.
    const std::string name = cleanName(player);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name == name) {
            return i + 1;
        }
    }
    return 0;
}

}  // namespace quibbix
