/*
 * Reads a folder of built web files into memory once, so that answering a request is a lookup in a
 * map. load() walks the folder and its subfolders and stores each regular file's bytes and content
 * type under its URL path; find() looks that path up. Nothing here locks the map, so load() has to
 * finish before other threads call find().
 */
#include "server/Page.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace quibbix::server {

namespace {

constexpr std::size_t kMostFiles = 256;
constexpr std::uintmax_t kLargestPage = 64U << 20U;

std::string typeOf(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    if (extension == ".html") {
        return "text/html; charset=utf-8";
    }
    if (extension == ".js") {
        return "text/javascript; charset=utf-8";
    }
    if (extension == ".wasm") {
        return "application/wasm";
    }
    if (extension == ".json") {
        return "application/json";
    }
    if (extension == ".css") {
        return "text/css; charset=utf-8";
    }
    if (extension == ".woff2") {
        return "font/woff2";
    }
    if (extension == ".png") {
        return "image/png";
    }
    return "application/octet-stream";
}

}  // namespace

bool Page::load(const std::filesystem::path& folder, std::string& error) {
    std::error_code failed;
    if (!std::filesystem::is_regular_file(folder / "index.html", failed)) {
        error = "the page folder " + folder.string() + " has no index.html (scripts/web.sh --build makes it)";
        return false;
    }
    std::uintmax_t total = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, failed);
         !failed && it != std::filesystem::recursive_directory_iterator(); it.increment(failed)) {
        if (!it->is_regular_file(failed)) {
            continue;
        }
        total += it->file_size(failed);
        // Checked before the file is read: with 256 files held the next one is refused, and total
        // already counts this file's size.
        if (files_.size() >= kMostFiles || total > kLargestPage) {
            error = "the page folder " + folder.string() + " is larger than a page";
            return false;
        }
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        // With the folder /srv/page, the file /srv/page/js/app.js is stored as /js/app.js, with
        // forward slashes as in a URL.
        const std::string name = "/" + std::filesystem::relative(it->path(), folder, failed).generic_string();
        files_[name] = File{typeOf(it->path()), content.str()};
    }
    if (failed) {
        error = "cannot read the page folder " + folder.string() + ": " + failed.message();
        return false;
    }
    return true;
}

const Page::File* Page::find(const std::string& path) const {
    // Only / itself stands for an index: /docs/ finds nothing even when /docs/index.html is held.
    const auto it = files_.find(path == "/" ? "/index.html" : path);
    return it == files_.end() ? nullptr : &it->second;
}

}  // namespace quibbix::server
