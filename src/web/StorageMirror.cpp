/*
 * Carries a file's text between the in-memory file system and localStorage. restore() has to run
 * before the file's user reads it; after that sync() compares the file with the last look, and
 * stores a changed one. A file that has vanished has its moved-aside copies stored first and its
 * key removed after. If a copy is refused, frozen_ ends all further syncing.
 */
#include "web/StorageMirror.h"

#include <cstdio>
#include <system_error>

#include "engine/JsonInput.h"

#include "web/Browser.h"

namespace quibbix {

namespace fs = std::filesystem;

StorageMirror::StorageMirror(fs::path file, std::string key, Log& log)
    : file_(std::move(file)), key_(std::move(key)), log_(log) {}

void StorageMirror::restore() {
    const std::optional<std::string> stored = browser::storageGet(key_);
    if (!stored) {
        return;
    }
    std::error_code error;
    fs::create_directories(file_.parent_path(), error);
    if (std::FILE* out = std::fopen(file_.c_str(), "wb")) {
        std::fwrite(stored->data(), 1, stored->size(), out);
        std::fclose(out);
    }
    // Lets the first sync() tell a restored file that was moved aside from one that never existed.
    known_ = true;
}

// With ".corrupt-1" and ".corrupt-2" taken, this gives ".corrupt-3". Nothing is reserved, so the
// caller must store under the key before asking again.
std::string StorageMirror::freeAsideKey() const {
    // Earlier runs' copies stay: the file system's names start afresh each load.
    for (int n = 1;; ++n) {
        std::string aside = key_ + ".corrupt-" + std::to_string(n);
        if (!browser::storageGet(aside)) {
            return aside;
        }
    }
}

bool StorageMirror::keepAside() {
    const std::string prefix = file_.filename().string() + ".corrupt-";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(file_.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        // Names stored earlier in this run are passed over, or each later loss of the file would
        // copy them again.
        if (name.rfind(prefix, 0) != 0 || keptAside_.count(name) != 0) {
            continue;
        }
        const std::optional<std::string> text = readFileText(entry.path());
        const std::string aside = freeAsideKey();
        if (!text || !browser::storageSet(aside, *text)) {
            log_.error("could not keep the stored value \"" + key_ + "\" aside as \"" + aside +
                       "\" (the browser refused the copy): it is left as it is, and " + quotedName(file_.string()) +
                       " lives in memory only this run");
            return false;
        }
        keptAside_.insert(name);
    }
    return true;
}

void StorageMirror::sync() {
    if (!written_ || frozen_) {
        return;
    }
    // Cleared before the look, so a refused store is tried again only after another markWritten().
    written_ = false;
    std::error_code error;
    const auto time = fs::last_write_time(file_, error);
    if (error) {
        if (!known_) {
            return;
        }
        // Gone: moved aside as unreadable, or removed.
        known_ = false;
        // Forgotten so that a new file is stored even if its time and size match the lost one's.
        seenTime_.reset();
        // The copies come before the removal: until they are stored, the key may hold the only
        // lasting copy.
        if (!keepAside()) {
            frozen_ = true;
            return;
        }
        browser::storageRemove(key_);
        return;
    }
    const std::uintmax_t size = fs::file_size(file_, error);
    if (seenTime_ && *seenTime_ == time && seenSize_ == size) {
        return;
    }
    const std::optional<std::string> text = readFileText(file_);
    if (!text) {
        return;
    }
    // On a refusal seenTime_ and seenSize_ keep their old values, so the next marked look doesn't
    // take this text for stored.
    if (!browser::storageSet(key_, *text)) {
        // Looked at again after the next change.
        if (!refused_) {
            log_.error("could not store " + quotedName(file_.string()) + " in localStorage \"" + key_ +
                       "\": the browser refused the write");
        }
        refused_ = true;
        return;
    }
    refused_ = false;
    seenTime_ = time;
    seenSize_ = size;
    known_ = true;
}

}  // namespace quibbix
