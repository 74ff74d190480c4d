#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quibbix::server {

// The built page, read whole at start, served from memory by name: no path
// from a request ever reaches the file system.
class Page {
public:
    bool load(const std::filesystem::path& folder, std::string& error);
    struct File {
        std::string type;
        std::string content;
    };
    // "/" is index.html; none for a name the page does not have.
    const File* find(const std::string& path) const;
    bool empty() const { return files_.empty(); }

private:
    std::map<std::string, File> files_;
};

}  // namespace quibbix::server
