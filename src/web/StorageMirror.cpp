/*
 * Copies a file's text to and from a browser storage key, judging by the file's time and size
 * whether to store it again. restore() belongs before the code that reads the file, sync() after
 * that code may have changed it. A file gone since the last look has its key removed, once its
 * set-aside copies have been looked for.
 */
#include "web/StorageMirror.h"

#include <cstdio>
#include <system_error>

#include "engine/JsonInput.h"

#include "web/Browser.h"

namespace quibbix {

namespace fs = std::filesystem;

StorageMirror::StorageMirror(fs::path file, std::string key) : file_(std::move(file)), key_(std::move(key)) {}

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
    known_ = true;
}

void StorageMirror::sync() {
    if (!written_) {
        return;
    }
    written_ = false;
    std::error_code error;
    const auto time = fs::last_write_time(file_, error);
    if (error) {
        if (!known_) {
            return;
        }
        // Gone: moved aside as unreadable, or removed.
        known_ = false;
        // Forgotten so that a file made anew is stored even if its time and size match the old
        // ones.
        seenTime_.reset();
        const std::string prefix = file_.filename().string() + ".corrupt-";
        for (const auto& entry : fs::directory_iterator(file_.parent_path(), error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && keptAside_.insert(name).second) {
                if (auto text = readFileText(entry.path())) {
                    // For a file a.json, the text of a.json.corrupt-2 goes under the key plus
                    // ".corrupt-2".
                    browser::storageSet(key_ + name.substr(file_.filename().string().size()), *text);
                }
            }
        }
        browser::storageRemove(key_);
        return;
    }
    const std::uintmax_t size = fs::file_size(file_, error);
    // restore() leaves seenTime_ empty, so the first look at a restored file stores it again.
    if (seenTime_ && *seenTime_ == time && seenSize_ == size) {
        return;
    }
    seenTime_ = time;
    seenSize_ = size;
    known_ = true;
    if (auto text = readFileText(file_)) {
        browser::storageSet(key_, *text);
    }
}

}  // namespace quibbix
