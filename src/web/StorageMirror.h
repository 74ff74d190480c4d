#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "engine/Log.h"

namespace quibbix {

// Keeps one file of the page's in-memory file system in a localStorage key,
// for code that keeps its data in a file (the local leaderboard): the
// stored text becomes the file before that code reads it, and each change of
// the file is stored again. What the code moves aside ("<file>.corrupt-N")
// is stored aside too, under the first "<key>.corrupt-N" not taken. When
// that copy cannot be stored (storage full), the stored value is left as it
// is and the key is never written again this run: the file lives on in
// memory only.
class StorageMirror {
public:
    StorageMirror(std::filesystem::path file, std::string key, Log& log);

    // Writes the stored text to the file; nothing stored, no file.
    void restore();
    // The code may have changed the file: the next sync() looks at it.
    void markWritten() { written_ = true; }
    // Stores the file's text if it was marked written and changed since the
    // last look; otherwise returns at once, without asking the file system,
    // since that look costs far more than the rest of a frame.
    void sync();

private:
    // Stores what was moved aside; false when the browser refused a copy.
    bool keepAside();
    std::string freeAsideKey() const;

    std::filesystem::path file_;
    std::string key_;
    Log& log_;
    std::optional<std::filesystem::file_time_type> seenTime_;
    std::uintmax_t seenSize_ = 0;
    // The file existed at the last look (or was restored).
    bool known_ = false;
    // Set until the first look: the code that reads the file may move it aside.
    bool written_ = true;
    // A bad stored value that could not be kept aside: never written over.
    bool frozen_ = false;
    // The last store was refused: said once per streak.
    bool refused_ = false;
    std::set<std::string> keptAside_;
};

}  // namespace quibbix
